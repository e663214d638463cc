#include "quick_responses/search_index.h"

#include <QCoro/QCoroFuture>
#include <QTimer>
#include <cstring>

#include "app/async.h"
#include "core/worker_priority.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace qr {

namespace {

bool sameString(const QString& a, const QString& b) {
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

bool sameTexts(const QuickResponseDetailedData& a, const QuickResponseDetailedData& b) {
    if (a.id != b.id || !sameString(a.name, b.name) || a.text.has_value() != b.text.has_value()) return false;
    return !a.text || sameString(*a.text, *b.text);
}

}  // namespace

SearchResults::SearchResults(QList<QuickResponseDetailedData> responses) {
    auto flat = std::make_shared<const FlatResponses>(std::move(responses));
    std::vector<const QuickResponseDetailedData*> rows;
    rows.reserve(size_t(flat->size()));
    for (const auto& r : *flat) rows.push_back(&r);
    searched_ = std::move(flat);
    rows_ = std::make_shared<const std::vector<const QuickResponseDetailedData*>>(std::move(rows));
}

SearchResults::SearchResults(Flat searched, std::vector<const QuickResponseDetailedData*> rows)
    : searched_(std::move(searched)),
      rows_(std::make_shared<const std::vector<const QuickResponseDetailedData*>>(std::move(rows))) {}

SearchIndex::SearchIndex() : state_(std::make_shared<State>()) {}

void SearchIndex::set(Responses responses) {
    State& s = *state_;
    s.wanted = responses;
    if (responses == s.responses) return;
    s.entries = build(responses, s.responses, s.entries);
    s.responses = std::move(responses);
}

void SearchIndex::setInBackground(Responses responses) {
    State& s = *state_;
    s.wanted = std::move(responses);
    if (s.deferred) return;
    if (!s.responses && s.wanted && firstBuildDelayMs_ > 0) {
        s.deferred = true;
        QTimer::singleShot(firstBuildDelayMs_, [weak = std::weak_ptr<State>(state_)] {
            if (const auto state = weak.lock()) startBuilding(state);
        });
        return;
    }
    startBuilding(state_);
}

void SearchIndex::startBuilding(const std::shared_ptr<State>& state) {
    state->deferred = false;
    if (!state->building && state->wanted != state->responses) app::spawn(buildInBackground(state));
}

QCoro::Task<> SearchIndex::buildInBackground(std::shared_ptr<State> state) {
    state->building = true;
    while (state->wanted != state->responses) {
        const Responses target = state->wanted;
        Responses base = state->responses;
        std::vector<Entries> baseEntries = state->entries;
        QFuture<std::vector<Entries>> made =
            core::onWorker([target, base, baseEntries] { return build(target, base, baseEntries); });
        std::vector<Entries> entries = co_await made;
        // A list set directly meanwhile is newer than this one.
        if (state->responses == base) {
            state->responses = target;
            std::swap(state->entries, entries);
        }
        // The list replaced and its lower-cased texts go on a worker: at team
        // scale that is a hundred thousand strings, milliseconds of freeing.
        core::letGoOnWorker(std::make_tuple(std::move(base), std::move(baseEntries), std::move(entries)));
    }
    state->building = false;
    for (const auto h : std::exchange(state->waiting, {})) h.resume();
}

std::vector<SearchIndex::Entries> SearchIndex::build(const Responses& responses, const Responses& previous,
                                                     const std::vector<Entries>& previousEntries) {
    std::vector<Entries> entries;
    if (responses) {
        const auto& pieces = responses->pieces();
        static const std::vector<FlatResponses::Piece> none;
        const auto& oldPieces = previous ? previous->pieces() : none;
        QHash<const void*, size_t> oldPiece;
        oldPiece.reserve(qsizetype(oldPieces.size()));
        for (size_t p = 0; p < oldPieces.size(); ++p) oldPiece.insert(oldPieces[p].get(), p);
        // Where each id sat in the previous list; made only when many responses moved.
        std::optional<QHash<qint64, std::pair<size_t, qsizetype>>> oldById;
        int misses = 0;
        entries.reserve(pieces.size());
        for (size_t p = 0; p < pieces.size(); ++p) {
            if (const auto kept = oldPiece.constFind(pieces[p].get()); kept != oldPiece.constEnd()) {
                entries.push_back(previousEntries[*kept]);
                continue;
            }
            // A new piece most likely replaces the one at the same place, its
            // responses at the same rows or shifted by one around an added or removed one.
            const QList<QuickResponseDetailedData>* old = p < oldPieces.size() ? oldPieces[p].get() : nullptr;
            const std::vector<Entry>* oldEntries = old ? previousEntries[p].get() : nullptr;
            const qsizetype oldSize = old ? old->size() : 0;
            const auto& rs = *pieces[p];
            std::vector<Entry> made;
            made.reserve(size_t(rs.size()));
            for (qsizetype i = 0; i < rs.size(); ++i) {
                const auto& r = rs[i];
                const Entry* from = nullptr;
                bool seen = false;
                for (const qsizetype at : {i, i + 1, i - 1})
                    if (at >= 0 && at < oldSize && (*old)[at].id == r.id) {
                        seen = true;
                        if (sameTexts((*old)[at], r)) from = &(*oldEntries)[size_t(at)];
                        break;
                    }
                if (!seen && ++misses > 16 && !oldPieces.empty()) {
                    if (!oldById) {
                        oldById.emplace();
                        for (size_t q = oldPieces.size(); q-- > 0;)
                            for (qsizetype j = oldPieces[q]->size() - 1; j >= 0; --j)
                                oldById->insert((*oldPieces[q])[j].id, {q, j});
                    }
                    if (const auto it = oldById->constFind(r.id); it != oldById->constEnd()) {
                        const auto [q, j] = *it;
                        if (sameTexts((*oldPieces[q])[j], r)) from = &(*previousEntries[q])[size_t(j)];
                    }
                }
                if (from) made.push_back(*from);
                else made.push_back(Entry{r.name.toLower(), r.text ? std::optional<QString>(r.text->toLower()) : std::nullopt});
            }
            entries.push_back(std::make_shared<const std::vector<Entry>>(std::move(made)));
        }
    }
    return entries;
}

namespace {

// A query prepared once for many haystacks.
struct Needle {
    const char16_t* p;
    qsizetype m;
    char16_t first;
    char16_t last;
};

inline bool middleMatches(const char16_t* at, const Needle& n) {
    return std::memcmp(at + 1, n.p + 1, size_t(n.m - 2) * sizeof(char16_t)) == 0;
}

// Positions whose first and last code units match the needle's are checked in
// full; the vector loops test 8 or 16 positions at once. The last block is
// placed to end exactly at the haystack's end, so no position is left to a
// scalar tail.
bool scalarFind(const char16_t* h, qsizetype n, const Needle& nd) {
    for (qsizetype i = 0; i + nd.m <= n; ++i)
        if (h[i] == nd.first && h[i + nd.m - 1] == nd.last && middleMatches(h + i, nd)) return true;
    return false;
}

#if defined(__SSE2__)
bool sse2Find(const char16_t* h, qsizetype n, const Needle& nd) {
    const qsizetype positions = n - nd.m + 1;
    if (positions < 8) return scalarFind(h, n, nd);
    const __m128i vFirst = _mm_set1_epi16(short(nd.first));
    const __m128i vLast = _mm_set1_epi16(short(nd.last));
    for (qsizetype i = 0;; i += 8) {
        if (i > positions - 8) i = positions - 8;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i + nd.m - 1));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(a, vFirst), _mm_cmpeq_epi16(b, vLast))));
        while (mask) {
            const int bit = __builtin_ctz(mask);
            if (middleMatches(h + i + bit / 2, nd)) return true;
            mask &= ~(3u << bit);
        }
        if (i == positions - 8) return false;
    }
}

__attribute__((target("avx2"))) bool avx2Find(const char16_t* h, qsizetype n, const Needle& nd) {
    const qsizetype positions = n - nd.m + 1;
    if (positions < 16) return sse2Find(h, n, nd);
    const __m256i vFirst = _mm256_set1_epi16(short(nd.first));
    const __m256i vLast = _mm256_set1_epi16(short(nd.last));
    for (qsizetype i = 0;; i += 16) {
        if (i > positions - 16) i = positions - 16;
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + i + nd.m - 1));
        unsigned mask =
            unsigned(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi16(a, vFirst), _mm256_cmpeq_epi16(b, vLast))));
        while (mask) {
            const int bit = __builtin_ctz(mask);
            if (middleMatches(h + i + bit / 2, nd)) return true;
            mask &= ~(3u << bit);
        }
        if (i == positions - 16) return false;
    }
}

using FindFn = bool (*)(const char16_t*, qsizetype, const Needle&);
const FindFn vectorFind = __builtin_cpu_supports("avx2") ? avx2Find : sse2Find;
#else
const auto vectorFind = scalarFind;
#endif

bool findIn(QStringView haystack, const Needle& nd, QStringView needle) {
    if (nd.m == 0) return true;
    if (nd.m > haystack.size()) return false;
    if (nd.m == 1) return haystack.contains(needle.front());
    return vectorFind(haystack.utf16(), haystack.size(), nd);
}

}  // namespace

bool SearchIndex::contains(QStringView haystack, QStringView needle) {
    const Needle nd{needle.utf16(), needle.size(), needle.isEmpty() ? u'\0' : needle.front().unicode(),
                    needle.isEmpty() ? u'\0' : needle.back().unicode()};
    return findIn(haystack, nd, needle);
}

SearchResults SearchIndex::find(const QString& query) const { return find(*state_, query); }

QCoro::Task<SearchResults> SearchIndex::findLatest(QString query) const {
    const auto state = state_;
    if (state->deferred) startBuilding(state);
    while (state->building) {
        ReadyAwaiter ready{state};
        co_await ready;
    }
    co_return find(*state, query);
}

SearchResults SearchIndex::find(const State& state, const QString& query) {
    const Responses& responses = state.responses;
    if (!responses) return {};
    const QString q = query.toLower();
    const Needle nd{reinterpret_cast<const char16_t*>(q.utf16()), q.size(), q.isEmpty() ? u'\0' : q.front().unicode(), q.isEmpty() ? u'\0' : q.back().unicode()};
    std::vector<const QuickResponseDetailedData*> matches;
    const auto& pieces = responses->pieces();
    for (size_t p = 0; p < pieces.size(); ++p) {
        const auto& rs = *pieces[p];
        const auto& es = *state.entries[p];
        for (size_t i = 0; i < es.size(); ++i) {
            const Entry& e = es[i];
            if ((e.lowerText && findIn(*e.lowerText, nd, q)) || findIn(e.lowerName, nd, q)) matches.push_back(&rs[qsizetype(i)]);
        }
    }
    return SearchResults(responses, std::move(matches));
}

}  // namespace qr
