#pragma once
// The flat list of every response, held in pieces that are never changed
// once made. A change makes new pieces only where its responses sit and
// shares the rest with the previous list, so it costs what it touches, not
// the ten thousand records around it.

#include <QList>
#include <iterator>
#include <memory>
#include <vector>

#include "quick_responses/records.h"

namespace qr {

class FlatResponses {
public:
    using Piece = std::shared_ptr<const QList<QuickResponseDetailedData>>;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = QuickResponseDetailedData;
        using difference_type = std::ptrdiff_t;
        using pointer = const QuickResponseDetailedData*;
        using reference = const QuickResponseDetailedData&;

        const_iterator() = default;
        reference operator*() const { return (*(*pieces_)[piece_])[row_]; }
        pointer operator->() const { return &**this; }
        const_iterator& operator++() {
            if (++row_ == (*pieces_)[piece_]->size()) {
                ++piece_;
                row_ = 0;
            }
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.piece_ == b.piece_ && a.row_ == b.row_;
        }

    private:
        friend class FlatResponses;
        const_iterator(const std::vector<Piece>* pieces, size_t piece) : pieces_(pieces), piece_(piece) {}
        const std::vector<Piece>* pieces_ = nullptr;
        size_t piece_ = 0;
        qsizetype row_ = 0;
    };
    using iterator = const_iterator;
    using value_type = QuickResponseDetailedData;

    FlatResponses() = default;
    // One piece holding the whole list.
    FlatResponses(QList<QuickResponseDetailedData> responses);  // NOLINT: implicit on purpose
    // Empty pieces are dropped.
    explicit FlatResponses(std::vector<Piece> pieces);

    qsizetype size() const { return size_; }
    qsizetype count() const { return size_; }
    bool isEmpty() const { return size_ == 0; }
    const QuickResponseDetailedData& at(qsizetype i) const;
    const QuickResponseDetailedData& operator[](qsizetype i) const { return at(i); }
    const_iterator begin() const { return const_iterator(&pieces_, 0); }
    const_iterator end() const { return const_iterator(&pieces_, pieces_.size()); }

    const std::vector<Piece>& pieces() const { return pieces_; }
    // One list of copies of every record, for the cache and for callers that want a QList.
    QList<QuickResponseDetailedData> toList() const;

    friend bool operator==(const FlatResponses& a, const FlatResponses& b);
    friend bool operator==(const FlatResponses& a, const QList<QuickResponseDetailedData>& b);

private:
    std::vector<Piece> pieces_;
    std::vector<qsizetype> starts_;  // by piece: the index of its first record
    qsizetype size_ = 0;
};

// `flat` with the texts it holds in common with the responses of `lists`
// shared with them. The flat list and the lists read from the cache are two
// copies of the same texts.
QList<QuickResponseDetailedData> sharingWith(QList<QuickResponseDetailedData> flat,
                                             const QList<QuickResponseCategoryData>& lists);

}  // namespace qr
