#include "quick_responses/arrangement.h"

#include <QSet>
#include <algorithm>

namespace qr {

namespace {

const QString kSeparator = QStringLiteral(" > ");

// The first index of every id in one list.
QHash<qint64, int> firstIndexes(const QList<QuickResponseDetailedData>& responses) {
    QHash<qint64, int> first;
    first.reserve(responses.size());
    for (int i = 0; i < responses.size(); ++i) if (!first.contains(responses[i].id)) first.insert(responses[i].id, i);
    return first;
}

}  // namespace

QString listLabel(const QuickResponseCategoryData& list) {
    return list.name ? *list.name : QStringLiteral("Unknown");
}

std::optional<qint64> ancestorId(const QuickResponseDetailedData& response) {
    if (response.parent) return response.parent->id;
    return response.parentId;
}

// Where the arrangement put each response of a list, by its index in the list.
struct ArrangementPlacement {
    std::vector<int> parent;       // index of the section it sits in; -1: top level; -2: not placed
    std::vector<int> at;           // its index among its siblings
    std::vector<char> holdsGroup;  // its children were placed under it
};

namespace {

QuickResponseCategoryData arrangeImpl(const QuickResponseCategoryData& list, ArrangementPlacement* placement) {
    QuickResponseCategoryData out = list;
    if (!list.children || list.children->isEmpty()) {
        out.children.reset();
        return out;
    }
    const QList<QuickResponseDetailedData>& rs = *list.children;
    const int n = int(rs.size());
    if (placement) {
        placement->parent.assign(size_t(n), -2);
        placement->at.assign(size_t(n), 0);
        placement->holdsGroup.assign(size_t(n), 0);
    }

    // Responses that name a parent, grouped by that parent id, in list order.
    // A section takes its whole group the first time a response with its id
    // is placed; a later response with the same id finds the group used up.
    QHash<qint64, int> groupOf;
    groupOf.reserve(n);
    std::vector<int> groupOfResponse(n, -1);
    std::vector<int> top;
    std::vector<int> groupSize;
    for (int i = 0; i < n; ++i) {
        if (!rs[i].parentId) {
            top.push_back(i);
            continue;
        }
        auto it = groupOf.find(*rs[i].parentId);
        if (it == groupOf.end()) {
            it = groupOf.insert(*rs[i].parentId, int(groupSize.size()));
            groupSize.push_back(0);
        }
        groupOfResponse[i] = *it;
        ++groupSize[*it];
    }
    std::vector<int> groupStart(groupSize.size() + 1, 0);
    for (size_t g = 0; g < groupSize.size(); ++g) groupStart[g + 1] = groupStart[g] + groupSize[g];
    std::vector<int> members(groupStart.back());
    {
        std::vector<int> fill(groupStart.begin(), groupStart.end() - 1);
        for (int i = 0; i < n; ++i)
            if (groupOfResponse[i] >= 0) members[fill[groupOfResponse[i]]++] = i;
    }
    std::vector<char> used(groupSize.size(), 0);

    // Depth-first with an explicit stack: nesting depth costs no call stack.
    struct Frame {
        QuickResponseDetailedData section;
        int self;  // the section's index in the list; -1 for the list itself
        const int* kids;
        int kidCount;
        int next;
        QString childPath;
        QList<QuickResponseDetailedData> placed;
        std::vector<int> placedIndex;  // the list index of each placed response
    };
    // Siblings sorted by id (stable), their final positions noted.
    const auto finish = [&](Frame& f) {
        const auto byId = [&](int a, int b) { return f.placed[a].id < f.placed[b].id; };
        std::vector<int> order(f.placed.size());
        for (size_t j = 0; j < order.size(); ++j) order[j] = int(j);
        if (!std::is_sorted(order.begin(), order.end(), byId)) {
            std::stable_sort(order.begin(), order.end(), byId);
            QList<QuickResponseDetailedData> sorted;
            sorted.reserve(f.placed.size());
            for (const int j : order) sorted.push_back(std::move(f.placed[j]));
            f.placed = std::move(sorted);
        }
        if (placement)
            for (size_t q = 0; q < order.size(); ++q) {
                const int k = f.placedIndex[size_t(order[q])];
                placement->parent[size_t(k)] = f.self;
                placement->at[size_t(k)] = int(q);
            }
    };
    std::vector<Frame> stack;
    stack.push_back(Frame{{}, -1, top.data(), int(top.size()), 0, listLabel(list), {}, {}});
    while (true) {
        Frame& f = stack.back();
        if (f.next < f.kidCount) {
            const int k = f.kids[f.next++];
            QuickResponseDetailedData copy = rs[k];
            copy.path = f.childPath;
            const auto g = groupOf.constFind(copy.id);
            if (g == groupOf.constEnd() || used[*g]) {
                f.placed.push_back(std::move(copy));
                f.placedIndex.push_back(k);
                continue;
            }
            used[*g] = 1;
            if (placement) placement->holdsGroup[size_t(k)] = 1;
            QString childPath = *copy.path + kSeparator + copy.name;
            f.placed.reserve(f.kidCount);
            stack.push_back(Frame{std::move(copy), k, members.data() + groupStart[*g], groupSize[*g], 0,
                                  std::move(childPath), {}, {}});
            continue;
        }
        finish(f);
        if (stack.size() == 1) {
            out.children = std::move(f.placed);
            return out;
        }
        QuickResponseDetailedData done = std::move(f.section);
        done.children = std::move(f.placed);
        const int self = f.self;
        stack.pop_back();
        stack.back().placed.push_back(std::move(done));
        stack.back().placedIndex.push_back(self);
    }
}

}  // namespace

QuickResponseCategoryData arrangeCategory(const QuickResponseCategoryData& list) { return arrangeImpl(list, nullptr); }

QuickResponseTreeData arrangeTree(const QList<QuickResponseCategoryData>& lists) {
    QuickResponseTreeData tree;
    tree.categories.reserve(lists.size());
    for (const auto& list : lists) tree.categories.push_back(arrangeCategory(list));
    return tree;
}

QString pathToResponse(const QList<QuickResponseCategoryData>& lists, qint64 responseId) {
    for (const auto& list : lists) {
        if (!list.children) continue;
        const auto& rs = *list.children;
        const auto found = std::find_if(rs.begin(), rs.end(), [&](const auto& r) { return r.id == responseId; });
        if (found == rs.end()) continue;
        const QHash<qint64, int> first = firstIndexes(rs);
        QStringList names;
        QSet<qint64> passed{responseId};
        for (auto ancestor = ancestorId(*found); ancestor && !passed.contains(*ancestor);) {
            const auto it = first.constFind(*ancestor);
            if (it == first.constEnd()) break;
            passed.insert(*ancestor);
            names.push_back(rs[*it].name);
            ancestor = ancestorId(rs[*it]);
        }
        names.push_back(listLabel(list));
        std::reverse(names.begin(), names.end());
        return names.join(kSeparator);
    }
    return QString();
}

ListPaths ListPaths::of(const QuickResponseCategoryData& list) {
    ListPaths out;
    if (!list.children) return out;
    const auto& rs = *list.children;
    const int n = int(rs.size());
    out.first.reserve(n);
    out.nodeOf.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        const auto it = out.first.constFind(rs[i].id);
        if (it != out.first.constEnd()) {
            out.nodeOf[size_t(i)] = *it;
            continue;
        }
        out.first.insert(rs[i].id, i);
        out.firstIds.push_back(rs[i].id);
        out.nodeOf[size_t(i)] = i;
    }

    // Each id's first response is a node; next is the node of its ancestor.
    out.next.assign(size_t(n), -1);
    out.onCycle.assign(size_t(n), 0);
    std::vector<int>& next = out.next;
    out.isAncestor.assign(size_t(n), 0);
    for (const qint64 id : std::as_const(out.firstIds)) {
        const int node = out.first.value(id);
        if (const auto a = ancestorId(rs[node])) next[node] = out.first.value(*a, -1);
        if (next[node] >= 0) out.isAncestor[size_t(next[node])] = 1;
    }

    const QString label = listLabel(list);
    std::vector<QString>& path = out.paths;
    path.assign(n, QString());
    // A node's path followed by its own name: what its children's paths are.
    std::vector<QString> below(n);
    std::vector<char> hasBelow(n, 0);
    const auto pathBelow = [&](int node) -> const QString& {
        if (!hasBelow[node]) {
            below[node] = path[node] + kSeparator + rs[node].name;
            hasBelow[node] = 1;
        }
        return below[node];
    };

    enum : char { Unvisited, OnStack, Done };
    std::vector<char> state(n, Unvisited);
    std::vector<int> stack;
    for (const qint64 id : std::as_const(out.firstIds)) {
        int v = out.first.value(id);
        while (v >= 0 && state[v] == Unvisited) {
            state[v] = OnStack;
            stack.push_back(v);
            v = next[v];
        }
        if (v >= 0 && state[v] == OnStack) {
            // A cycle: each member's walk passes the others once, then stops.
            const auto from = std::find(stack.begin(), stack.end(), v);
            for (auto m = from; m != stack.end(); ++m) {
                QStringList names{label};
                QStringList up;
                for (int x = next[*m]; x != *m; x = next[x]) up.push_back(rs[x].name);
                std::reverse(up.begin(), up.end());
                names += up;
                path[*m] = names.join(kSeparator);
            }
            for (auto m = from; m != stack.end(); ++m) {
                state[*m] = Done;
                out.onCycle[size_t(*m)] = 1;
            }
            stack.erase(from, stack.end());
        }
        while (!stack.empty()) {
            const int w = stack.back();
            stack.pop_back();
            path[w] = next[w] < 0 ? label : pathBelow(next[w]);
            state[w] = Done;
        }
    }
    return out;
}

std::optional<ListPaths> ListPaths::withRenamed(const ListPaths& old, const QuickResponseCategoryData& list,
                                                const std::vector<int>& renamed, std::vector<char>& changed) {
    for (const int k : renamed)
        if (old.onCycle[size_t(k)]) return std::nullopt;
    const auto& rs = *list.children;
    const int n = int(rs.size());
    // The walks as a forest (no renamed node is on a cycle, so neither is
    // anything below it): children of each node, grouped.
    std::vector<int> start(size_t(n) + 1, 0);
    for (int v = 0; v < n; ++v)
        if (old.nodeOf[size_t(v)] == v && old.next[size_t(v)] >= 0) ++start[size_t(old.next[size_t(v)]) + 1];
    for (int v = 0; v < n; ++v) start[size_t(v) + 1] += start[size_t(v)];
    std::vector<int> below(static_cast<size_t>(start[size_t(n)]));
    {
        std::vector<int> fill(start.begin(), start.end() - 1);
        for (int v = 0; v < n; ++v)
            if (old.nodeOf[size_t(v)] == v && old.next[size_t(v)] >= 0) below[size_t(fill[size_t(old.next[size_t(v)])]++)] = v;
    }
    ListPaths out = old;
    changed.assign(size_t(n), 0);
    std::vector<int> todo(renamed.begin(), renamed.end());
    while (!todo.empty()) {
        const int v = todo.back();
        todo.pop_back();
        const QString childPath = out.paths[size_t(v)] + kSeparator + rs[v].name;
        for (int c = start[size_t(v)]; c < start[size_t(v) + 1]; ++c) {
            const int w = below[size_t(c)];
            out.paths[size_t(w)] = childPath;
            changed[size_t(w)] = 1;
            todo.push_back(w);
        }
    }
    return out;
}

PathTable::PathTable(const QList<QuickResponseCategoryData>& lists) {
    lists_.reserve(lists.size());
    for (int l = 0; l < lists.size(); ++l) {
        lists_.push_back(ListPaths::of(lists[l]));
        for (const qint64 id : std::as_const(lists_.back().firstIds))
            if (!homes_.contains(id)) homes_.insert(id, Home{l, lists_.back().first.value(id)});
    }
}

QString PathTable::path(qint64 responseId) const {
    const auto it = homes_.constFind(responseId);
    if (it == homes_.constEnd()) return QString();
    return lists_[it->list].paths[it->node];
}

namespace {

bool sameChildren(const std::optional<QList<QuickResponseDetailedData>>& a,
                  const std::optional<QList<QuickResponseDetailedData>>& b) {
    if (a.has_value() != b.has_value()) return false;
    // The same shared array holds the same records: neither side can change it without detaching.
    return !a || (a->size() == b->size() && a->constData() == b->constData());
}

bool sameInput(const QuickResponseCategoryData& a, const QuickResponseCategoryData& b) {
    return a.id == b.id && a.name == b.name && a.sort == b.sort && a.permission == b.permission &&
           sameChildren(a.children, b.children);
}

QSet<qint64> sectionIds(const QuickResponseCategoryData& list) {
    QSet<qint64> sections;
    if (list.children)
        for (const auto& r : *list.children)
            if (r.parentId) sections.insert(*r.parentId);
    return sections;
}

}  // namespace

namespace {

bool sameText(const QString& a, const QString& b) {
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

bool sameText(const std::optional<QString>& a, const std::optional<QString>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || sameText(*a, *b);
}

// Record equality that settles copies sharing their texts without comparing characters.
bool sameRecord(const QuickResponseDetailedData& a, const QuickResponseDetailedData& b) {
    if (a.id != b.id || a.sort != b.sort || a.parentId != b.parentId || a.enableAI != b.enableAI ||
        a.parentCategoryId != b.parentCategoryId || a.parent.has_value() != b.parent.has_value() ||
        a.children.has_value() != b.children.has_value())
        return false;
    if (a.parent && (a.parent->id != b.parent->id || !sameText(a.parent->name, b.parent->name))) return false;
    if (!sameText(a.name, b.name) || !sameText(a.text, b.text) || !sameText(a.keywords, b.keywords) ||
        !sameText(a.path, b.path))
        return false;
    return !a.children || a.children->constData() == b.children->constData() || *a.children == *b.children;
}

// Same ids, parents and list label: the arrangement's shape and the walks up are those of `b`.
bool sameStructure(const QuickResponseCategoryData& a, const QuickResponseCategoryData& b) {
    if (a.id != b.id || a.name != b.name || a.children.has_value() != b.children.has_value()) return false;
    if (!a.children) return true;
    const auto& x = *a.children;
    const auto& y = *b.children;
    if (x.size() != y.size()) return false;
    for (qsizetype k = 0; k < x.size(); ++k)
        if (x[k].id != y[k].id || x[k].parentId != y[k].parentId || ancestorId(x[k]) != ancestorId(y[k])) return false;
    return true;
}

// The arranged record of response `k`, copying the levels above it that are still shared with the old tree.
QuickResponseDetailedData& placedNode(QuickResponseCategoryData& arranged, const ArrangementPlacement& placement, int k) {
    std::vector<int> chain;  // k, its section, that one's section … up to the top level
    for (int x = k; x >= 0; x = placement.parent[size_t(x)]) chain.push_back(x);
    QList<QuickResponseDetailedData>* level = &*arranged.children;
    QuickResponseDetailedData* node = nullptr;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        node = &(*level)[placement.at[size_t(*it)]];
        if (std::next(it) != chain.rend()) level = &*node->children;
    }
    return *node;
}

// Puts the new record of response `k` where the arrangement placed it.
void patchPlaced(QuickResponseCategoryData& arranged, const ArrangementPlacement& placement, int k,
                 const QuickResponseDetailedData& now) {
    QuickResponseDetailedData& node = placedNode(arranged, placement, k);
    QuickResponseDetailedData updated = now;
    updated.path = node.path;
    if (placement.holdsGroup[size_t(k)]) updated.children = node.children;
    node = std::move(updated);
}

// Sets every path below the placed sections `sections` again from their paths and names.
void repathPlaced(QuickResponseCategoryData& arranged, const ArrangementPlacement& placement,
                  const std::vector<int>& sections) {
    const int n = int(placement.parent.size());
    std::vector<int> start(size_t(n) + 1, 0);
    for (int j = 0; j < n; ++j)
        if (placement.parent[size_t(j)] >= 0) ++start[size_t(placement.parent[size_t(j)]) + 1];
    for (int j = 0; j < n; ++j) start[size_t(j) + 1] += start[size_t(j)];
    std::vector<int> kids(static_cast<size_t>(start[size_t(n)]));
    {
        std::vector<int> fill(start.begin(), start.end() - 1);
        for (int j = 0; j < n; ++j)
            if (placement.parent[size_t(j)] >= 0) kids[size_t(fill[size_t(placement.parent[size_t(j)])]++)] = j;
    }
    for (const int k : sections) {
        std::vector<std::pair<QuickResponseDetailedData*, int>> todo{{&placedNode(arranged, placement, k), k}};
        while (!todo.empty()) {
            const auto [node, index] = todo.back();
            todo.pop_back();
            const QString childPath = *node->path + kSeparator + node->name;
            auto& level = *node->children;
            for (int c = start[size_t(index)]; c < start[size_t(index) + 1]; ++c) {
                const int j = kids[size_t(c)];
                QuickResponseDetailedData& child = level[placement.at[size_t(j)]];
                child.path = childPath;
                if (placement.holdsGroup[size_t(j)]) todo.push_back({&child, j});
            }
        }
    }
}

}  // namespace

std::optional<ListsIndex::ListState> ListsIndex::derive(const ListState& old, const QuickResponseCategoryData& list) {
    if (!sameStructure(old.input, list)) return std::nullopt;
    std::vector<int> changed, renamed;
    if (list.children)
        for (int k = 0; k < int(list.children->size()); ++k) {
            const auto& before = (*old.input.children)[k];
            const auto& now = (*list.children)[k];
            if (sameRecord(before, now)) continue;
            changed.push_back(k);
            if (before.name != now.name) renamed.push_back(k);
        }
    return carry(old, list, changed, renamed);
}

ListsIndex::ListState ListsIndex::carry(const ListState& old, const QuickResponseCategoryData& list,
                                        const std::vector<int>& changed, const std::vector<int>& renamed) {
    ListState state{list, std::nullopt, nullptr, nullptr, old.sections, {}, -1, {}};

    // Paths: only the names of responses that walks pass through enter them,
    // and those change the paths below them alone.
    std::vector<int> renamedNodes;
    if (old.paths)
        for (const int k : renamed)
            if (old.paths->nodeOf[size_t(k)] == k && old.paths->isAncestor[size_t(k)]) renamedNodes.push_back(k);
    std::vector<int> moved;  // responses whose path changed
    if (old.paths && renamedNodes.empty()) {
        state.paths = old.paths;
    } else if (old.paths) {
        std::vector<char> changedNodes;
        if (auto paths = ListPaths::withRenamed(*old.paths, list, renamedNodes, changedNodes)) {
            state.paths = std::make_shared<const ListPaths>(std::move(*paths));
            for (int k = 0; k < int(changedNodes.size()); ++k)
                if (changedNodes[size_t(state.paths->nodeOf[size_t(k)])]) moved.push_back(k);
        }
    }
    // The flat pieces stay right but for the edited responses and those whose path changed.
    if (state.paths && old.piecesLeaveOut >= 0) {
        state.pieces = old.pieces;
        state.piecesLeaveOut = old.piecesLeaveOut;
        state.changedRows = old.changedRows;
        state.changedRows.insert(state.changedRows.end(), changed.begin(), changed.end());
        state.changedRows.insert(state.changedRows.end(), moved.begin(), moved.end());
    }

    // The tree: same shape; below a renamed section the paths are set again.
    if (old.arranged && old.placement) {
        QuickResponseCategoryData arranged = *old.arranged;
        arranged.sort = list.sort;
        arranged.permission = list.permission;
        std::vector<int> sections;
        for (const int k : changed)
            if (old.placement->parent[size_t(k)] != -2) patchPlaced(arranged, *old.placement, k, (*list.children)[k]);
        for (const int k : renamed)
            if (old.placement->holdsGroup[size_t(k)]) sections.push_back(k);
        if (!sections.empty()) repathPlaced(arranged, *old.placement, sections);
        state.arranged = std::move(arranged);
        state.placement = old.placement;
    }
    return state;
}

void ListsIndex::match(const QList<QuickResponseCategoryData>& lists) {
    std::vector<ListState> old = std::move(states_);
    states_.clear();
    states_.reserve(lists.size());
    QMultiHash<qint64, int> oldById;
    for (int i = 0; i < int(old.size()); ++i) oldById.insert(old[i].input.id, i);
    std::vector<char> taken(old.size(), 0);
    for (int i = 0; i < lists.size(); ++i) {
        const auto& list = lists[i];
        // The state of the same list: unchanged, or a candidate to derive from.
        int same = -1, candidate = -1;
        if (i < int(old.size()) && !taken[size_t(i)] && old[size_t(i)].input.id == list.id) {
            if (sameInput(old[size_t(i)].input, list)) same = i;
            else candidate = i;
        }
        if (same < 0)
            for (auto it = oldById.constFind(list.id); it != oldById.constEnd() && it.key() == list.id; ++it) {
                if (taken[size_t(*it)]) continue;
                if (sameInput(old[size_t(*it)].input, list)) {
                    same = *it;
                    break;
                }
                if (candidate < 0) candidate = *it;
            }
        if (same >= 0) {
            taken[size_t(same)] = 1;
            states_.push_back(std::move(old[size_t(same)]));
            continue;
        }
        std::optional<ListState> derived;
        if (candidate >= 0) derived = derive(old[size_t(candidate)], list);
        if (derived) {
            taken[size_t(candidate)] = 1;
            states_.push_back(std::move(*derived));
        } else {
            states_.push_back(ListState{list, std::nullopt, nullptr, nullptr, nullptr, {}, -1, {}});
        }
    }
}

bool ListsIndex::lend(const QList<QuickResponseCategoryData>& lists, int at) {
    if (states_.size() != size_t(lists.size()) || at < 0 || at >= lists.size()) return false;
    ListState& state = states_[size_t(at)];
    if (!sameInput(state.input, lists[at])) return false;
    // Without its responses the state matches no list until edited() completes it.
    state.input.children.reset();
    return true;
}

void ListsIndex::edited(const QList<QuickResponseCategoryData>& lists, int at, const std::vector<int>& rows,
                        const std::vector<int>& renamed) {
    ListState state = carry(states_[size_t(at)], lists[at], rows, renamed);
    states_[size_t(at)] = std::move(state);
}

qsizetype ListsIndex::coldResponses(bool leaveOutSections) const {
    const int leaveOut = leaveOutSections ? 1 : 0;
    qsizetype cold = 0;
    for (const auto& state : states_)
        if (state.input.children && (!state.paths || state.piecesLeaveOut != leaveOut))
            cold += state.input.children->size();
    return cold;
}

const ListPaths& ListsIndex::pathsOf(ListState& state) {
    if (!state.paths) state.paths = std::make_shared<const ListPaths>(ListPaths::of(state.input));
    return *state.paths;
}

QuickResponseTreeData ListsIndex::tree(const QList<QuickResponseCategoryData>& lists) {
    match(lists);
    QuickResponseTreeData tree;
    tree.categories.reserve(lists.size());
    for (auto& state : states_) {
        if (!state.arranged) {
            auto placement = std::make_shared<ArrangementPlacement>();
            state.arranged = arrangeImpl(state.input, placement.get());
            state.placement = std::move(placement);
        }
        tree.categories.push_back(*state.arranged);
    }
    return tree;
}

FlatResponses ListsIndex::flat(const QList<QuickResponseCategoryData>& lists, bool leaveOutSections) {
    match(lists);
    // Where each id's path comes from: the first list holding it. Kept while
    // every list's ids, in order, stay the same.
    bool homesHold = homesValid_ && homeIds_.size() == qsizetype(states_.size());
    for (size_t l = 0; homesHold && l < states_.size(); ++l)
        homesHold = pathsOf(states_[l]).firstIds == homeIds_[qsizetype(l)];
    qsizetype total = 0;
    for (const auto& state : states_)
        if (state.input.children) total += state.input.children->size();
    if (!homesHold) {
        homes_.clear();
        homes_.reserve(total);
        homeIds_.clear();
        allHome_.assign(states_.size(), 1);
        for (int l = 0; l < int(states_.size()); ++l) {
            const ListPaths& paths = pathsOf(states_[l]);
            homeIds_.push_back(paths.firstIds);
            for (const qint64 id : paths.firstIds) {
                const auto it = homes_.constFind(id);
                if (it == homes_.constEnd()) homes_.insert(id, l);
                else allHome_[size_t(l)] = 0;
            }
        }
        homesValid_ = true;
    }

    std::vector<FlatResponses::Piece> pieces;
    for (int l = 0; l < int(states_.size()); ++l) {
        ListState& state = states_[l];
        if (!state.input.children) continue;
        const ListPaths& own = *state.paths;
        const auto& rs = *state.input.children;
        const auto record = [&](int i) {
            QuickResponseDetailedData copy = rs[i];
            const int home = allHome_[size_t(l)] ? l : homes_.value(rs[i].id);
            if (home == l) {
                copy.path = own.paths[size_t(own.nodeOf[size_t(i)])];
            } else {
                const ListPaths& other = *states_[size_t(home)].paths;
                copy.path = other.paths[size_t(other.first.value(rs[i].id))];
            }
            return copy;
        };
        // Pieces made from this list's own paths hold while those do; with
        // every response there, rows and records line up, so an edit remakes
        // only the pieces its responses sit in.
        const int leaveOut = leaveOutSections ? 1 : 0;
        const bool kept = state.piecesLeaveOut == leaveOut && allHome_[size_t(l)] &&
                          (state.changedRows.empty() || !leaveOutSections);
        if (kept) {
            std::sort(state.changedRows.begin(), state.changedRows.end());
            for (auto it = state.changedRows.begin(); it != state.changedRows.end();) {
                const int p = *it / kPieceSize;
                QList<QuickResponseDetailedData> piece = *state.pieces[size_t(p)];
                for (; it != state.changedRows.end() && *it / kPieceSize == p; ++it)
                    piece[*it - p * kPieceSize] = record(*it);
                state.pieces[size_t(p)] = std::make_shared<const QList<QuickResponseDetailedData>>(std::move(piece));
            }
        } else {
            if (leaveOutSections && !state.sections)
                state.sections = std::make_shared<const QSet<qint64>>(sectionIds(state.input));
            state.pieces.clear();
            QList<QuickResponseDetailedData> piece;
            for (int i = 0; i < rs.size(); ++i) {
                if (leaveOutSections && state.sections->contains(rs[i].id)) continue;
                if (piece.isEmpty()) piece.reserve(std::min<qsizetype>(kPieceSize, rs.size() - i));
                piece.push_back(record(i));
                if (piece.size() == kPieceSize)
                    state.pieces.push_back(std::make_shared<const QList<QuickResponseDetailedData>>(std::exchange(piece, {})));
            }
            if (!piece.isEmpty()) state.pieces.push_back(std::make_shared<const QList<QuickResponseDetailedData>>(std::move(piece)));
        }
        state.changedRows.clear();
        pieces.insert(pieces.end(), state.pieces.begin(), state.pieces.end());
        // Pieces that took paths from other lists are not kept: those may change alone.
        if (!allHome_[size_t(l)]) {
            state.pieces.clear();
            state.piecesLeaveOut = -1;
        } else {
            state.piecesLeaveOut = leaveOut;
        }
    }
    return FlatResponses(std::move(pieces));
}

QList<QuickResponseDetailedData> flatResponses(const QList<QuickResponseCategoryData>& lists, bool leaveOutSections) {
    const PathTable paths(lists);
    QList<QuickResponseDetailedData> flat;
    qsizetype total = 0;
    for (const auto& list : lists)
        if (list.children) total += list.children->size();
    flat.reserve(total);
    for (const auto& list : lists) {
        if (!list.children) continue;
        const QSet<qint64> sections = leaveOutSections ? sectionIds(list) : QSet<qint64>();
        for (const auto& r : *list.children) {
            if (leaveOutSections && sections.contains(r.id)) continue;
            QuickResponseDetailedData copy = r;
            copy.path = paths.path(r.id);
            flat.push_back(std::move(copy));
        }
    }
    return flat;
}

}  // namespace qr
