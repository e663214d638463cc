#pragma once
// Search over the flat list: the names and texts are lower-cased once, when a
// new flat list is set, not on every keystroke. A piece of the flat list that
// the previous list held too keeps its texts; in a new piece, texts of
// responses whose id, name and text did not change are taken over, so a
// realtime change does not lower-case everything again.

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <compare>
#include <coroutine>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "quick_responses/flat_responses.h"
#include "quick_responses/records.h"

namespace qr {

// The responses a search found: the searched flat list, kept alive, and the
// matching records in it, so a search that matches nearly everything copies
// no record.
class SearchResults {
public:
    using Flat = std::shared_ptr<const FlatResponses>;

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = QuickResponseDetailedData;
        using difference_type = std::ptrdiff_t;
        using pointer = const QuickResponseDetailedData*;
        using reference = const QuickResponseDetailedData&;

        const_iterator() = default;
        explicit const_iterator(const pointer* at) : at_(at) {}
        reference operator*() const { return **at_; }
        pointer operator->() const { return *at_; }
        reference operator[](difference_type n) const { return *at_[n]; }
        const_iterator& operator++() { ++at_; return *this; }
        const_iterator operator++(int) { return const_iterator(at_++); }
        const_iterator& operator--() { --at_; return *this; }
        const_iterator operator--(int) { return const_iterator(at_--); }
        const_iterator& operator+=(difference_type n) { at_ += n; return *this; }
        const_iterator& operator-=(difference_type n) { at_ -= n; return *this; }
        friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
        friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
        friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
        friend difference_type operator-(const_iterator a, const_iterator b) { return a.at_ - b.at_; }
        friend bool operator==(const_iterator a, const_iterator b) { return a.at_ == b.at_; }
        friend auto operator<=>(const_iterator a, const_iterator b) { return a.at_ <=> b.at_; }

    private:
        const pointer* at_ = nullptr;
    };
    using iterator = const_iterator;
    using value_type = QuickResponseDetailedData;

    SearchResults() = default;
    // Every record of the list, in order.
    SearchResults(QList<QuickResponseDetailedData> responses);  // NOLINT: implicit on purpose
    // `rows` point into `searched`.
    SearchResults(Flat searched, std::vector<const QuickResponseDetailedData*> rows);

    qsizetype size() const { return rows_ ? qsizetype(rows_->size()) : 0; }
    qsizetype count() const { return size(); }
    bool isEmpty() const { return size() == 0; }
    const QuickResponseDetailedData& at(qsizetype i) const { return *(*rows_)[size_t(i)]; }
    const QuickResponseDetailedData& operator[](qsizetype i) const { return at(i); }
    const_iterator begin() const { return const_iterator(rows_ ? rows_->data() : nullptr); }
    const_iterator end() const { return const_iterator(rows_ ? rows_->data() + rows_->size() : nullptr); }
    QList<QuickResponseDetailedData> toList() const { return QList<QuickResponseDetailedData>(begin(), end()); }

    friend bool operator==(const SearchResults& a, const SearchResults& b) {
        return a.size() == b.size() && (a.rows_ == b.rows_ || std::equal(a.begin(), a.end(), b.begin()));
    }
    friend bool operator==(const SearchResults& a, const QList<QuickResponseDetailedData>& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    Flat searched_;
    std::shared_ptr<const std::vector<const QuickResponseDetailedData*>> rows_;
};

class SearchIndex {
public:
    using Responses = std::shared_ptr<const FlatResponses>;

    SearchIndex();

    // Makes `responses` the searched list (null: nothing to search).
    void set(Responses responses);
    // The same, with the lower-casing done on a worker: the window's thread
    // only hands the list over. findLatest waits for it. A first list (the
    // index held none) is lower-cased the first-build delay later (150 ms), unless a
    // search asks for it sooner: it comes with the screen that shows it, and
    // that screen's first paint needs the cores.
    void setInBackground(Responses responses);
    void setFirstBuildDelay(int ms) { firstBuildDelayMs_ = ms; }
    const Responses& responses() const { return state_->responses; }

    // Every response, in list order, whose lower-cased text (when it has one)
    // or lower-cased name contains the lower-cased query.
    SearchResults find(const QString& query) const;
    // find over the list given last, once it is ready.
    QCoro::Task<SearchResults> findLatest(QString query) const;

    // Whether `haystack` contains `needle` (exact code units); exposed for tests.
    static bool contains(QStringView haystack, QStringView needle);

private:
    struct Entry {
        QString lowerName;
        std::optional<QString> lowerText;
    };
    using Entries = std::shared_ptr<const std::vector<Entry>>;
    // Shared with a build under way, which may end after the index is gone.
    struct State {
        Responses responses;
        std::vector<Entries> entries;  // by piece of responses
        Responses wanted;              // the list given last
        bool building = false;
        bool deferred = false;  // a first build waits for its timer
        std::vector<std::coroutine_handle<>> waiting;
    };
    struct ReadyAwaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return !state->building; }
        void await_suspend(std::coroutine_handle<> h) { state->waiting.push_back(h); }
        void await_resume() const noexcept {}
    };

    // The entries of `responses`, reusing those of `old` where nothing changed.
    // Reads only what never changes, so it may run on a worker.
    static std::vector<Entries> build(const Responses& responses, const Responses& old,
                                      const std::vector<Entries>& oldEntries);
    static SearchResults find(const State& state, const QString& query);
    static QCoro::Task<> buildInBackground(std::shared_ptr<State> state);
    static void startBuilding(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
    int firstBuildDelayMs_ = 150;
};

}  // namespace qr
