#include "quick_responses/arrangement.h"

#include <QSet>
#include <algorithm>

namespace qr {

namespace {

const QString kSeparator = QStringLiteral(" > ");

void sortById(QList<QuickResponseDetailedData>& responses) {
    const auto byId = [](const QuickResponseDetailedData& a, const QuickResponseDetailedData& b) { return a.id < b.id; };
    if (!std::is_sorted(responses.begin(), responses.end(), byId))
        std::stable_sort(responses.begin(), responses.end(), byId);
}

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

QuickResponseCategoryData arrangeCategory(const QuickResponseCategoryData& list) {
    QuickResponseCategoryData out = list;
    if (!list.children || list.children->isEmpty()) {
        out.children.reset();
        return out;
    }
    const QList<QuickResponseDetailedData>& rs = *list.children;
    const int n = int(rs.size());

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
        const int* kids;
        int kidCount;
        int next;
        QString childPath;
        QList<QuickResponseDetailedData> placed;
    };
    std::vector<Frame> stack;
    stack.push_back(Frame{{}, top.data(), int(top.size()), 0, listLabel(list), {}});
    while (true) {
        Frame& f = stack.back();
        if (f.next < f.kidCount) {
            QuickResponseDetailedData copy = rs[f.kids[f.next++]];
            copy.path = f.childPath;
            const auto g = groupOf.constFind(copy.id);
            if (g == groupOf.constEnd() || used[*g]) {
                f.placed.push_back(std::move(copy));
                continue;
            }
            used[*g] = 1;
            QString childPath = *copy.path + kSeparator + copy.name;
            f.placed.reserve(f.kidCount);
            stack.push_back(Frame{std::move(copy), members.data() + groupStart[*g], groupSize[*g], 0,
                                  std::move(childPath), {}});
            continue;
        }
        sortById(f.placed);
        if (stack.size() == 1) {
            out.children = std::move(f.placed);
            return out;
        }
        QuickResponseDetailedData done = std::move(f.section);
        done.children = std::move(f.placed);
        stack.pop_back();
        stack.back().placed.push_back(std::move(done));
    }
}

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

PathTable::PathTable(const QList<QuickResponseCategoryData>& lists) {
    paths_.resize(lists.size());
    for (int l = 0; l < lists.size(); ++l) {
        const auto& list = lists[l];
        if (!list.children) continue;
        const auto& rs = *list.children;
        const int n = int(rs.size());
        const QHash<qint64, int> first = firstIndexes(rs);
        for (auto it = first.constBegin(); it != first.constEnd(); ++it) if (!homes_.contains(it.key())) homes_.insert(it.key(), Home{l, *it});

        // Each id's first response is a node; next is the node of its ancestor.
        std::vector<int> next(n, -1);
        for (auto it = first.constBegin(); it != first.constEnd(); ++it)
            if (const auto a = ancestorId(rs[*it]))
                next[*it] = first.value(*a, -1);

        const QString label = listLabel(list);
        std::vector<QString>& path = paths_[l];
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
        for (auto it = first.constBegin(); it != first.constEnd(); ++it) {
            int v = *it;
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
                for (auto m = from; m != stack.end(); ++m) state[*m] = Done;
                stack.erase(from, stack.end());
            }
            while (!stack.empty()) {
                const int w = stack.back();
                stack.pop_back();
                path[w] = next[w] < 0 ? label : pathBelow(next[w]);
                state[w] = Done;
            }
        }
    }
}

QString PathTable::path(qint64 responseId) const {
    const auto it = homes_.constFind(responseId);
    if (it == homes_.constEnd()) return QString();
    return paths_[it->list][it->node];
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
        QSet<qint64> sections;
        if (leaveOutSections)
            for (const auto& r : *list.children)
                if (r.parentId) sections.insert(*r.parentId);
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
