#include "quick_responses/flat_responses.h"

#include "app/interfaces/quick_responses.h"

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

}  // namespace qr

QCoro::Task<> app::IQuickResponseStore::writeFlat(qint64 key, std::shared_ptr<const qr::FlatResponses> responses) {
    return write(key, responses->toList());
}
