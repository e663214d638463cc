#include "quick_responses/flat_responses.h"

#include "app/interfaces/quick_responses.h"

#include <QHash>
#include <algorithm>

namespace qr {

FlatResponses::FlatResponses(QList<QuickResponseDetailedData> responses)
    : FlatResponses(std::vector<Piece>{std::make_shared<const QList<QuickResponseDetailedData>>(std::move(responses))}) {}

FlatResponses::FlatResponses(std::vector<Piece> pieces) {
    pieces_.reserve(pieces.size());
    starts_.reserve(pieces.size());
    for (auto& piece : pieces) {
        if (!piece || piece->isEmpty()) continue;
        starts_.push_back(size_);
        size_ += piece->size();
        pieces_.push_back(std::move(piece));
    }
}

const QuickResponseDetailedData& FlatResponses::at(qsizetype i) const {
    Q_ASSERT(i >= 0 && i < size_);
    const size_t piece = size_t(std::upper_bound(starts_.begin(), starts_.end(), i) - starts_.begin()) - 1;
    return (*pieces_[piece])[i - starts_[piece]];
}

QList<QuickResponseDetailedData> FlatResponses::toList() const {
    if (pieces_.size() == 1) return *pieces_.front();
    QList<QuickResponseDetailedData> out;
    out.reserve(size_);
    for (const auto& piece : pieces_) out.append(*piece);
    return out;
}

bool operator==(const FlatResponses& a, const FlatResponses& b) {
    if (a.size_ != b.size_) return false;
    if (a.pieces_ == b.pieces_) return true;
    return std::equal(a.begin(), a.end(), b.begin());
}

bool operator==(const FlatResponses& a, const QList<QuickResponseDetailedData>& b) {
    return a.size_ == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

namespace {

template <class T>
void share(T& value, const T& held) {
    if (value == held) value = held;
}

}  // namespace

QList<QuickResponseDetailedData> sharingWith(QList<QuickResponseDetailedData> flat,
                                             const QList<QuickResponseCategoryData>& lists) {
    // A list holds its responses side by side (the nesting is the tree's);
    // a flat record is one of them with its path.
    QHash<qint64, const QuickResponseDetailedData*> held;
    for (const auto& list : lists)
        if (list.children)
            for (const auto& r : *list.children)
                if (!held.contains(r.id)) held.insert(r.id, &r);  // a repeated id: its first record
    for (auto& r : flat) {
        const QuickResponseDetailedData* same = held.value(r.id);
        if (!same) continue;
        share(r.name, same->name);
        share(r.text, same->text);
        share(r.keywords, same->keywords);
        share(r.path, same->path);
        share(r.children, same->children);
    }
    return flat;
}

}  // namespace qr

QCoro::Task<> app::IQuickResponseStore::writeFlat(qint64 key, std::shared_ptr<const qr::FlatResponses> responses) {
    return write(key, responses->toList());
}
