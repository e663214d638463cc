#pragma once
// The arrangement, path and flat-list algorithms written out step by step, as
// plainly as they are described, without indexes. Tests only: the program's
// indexed versions must give exactly the same results.
//
// Two points the description leaves open are settled the same way as in the
// program: a list without a name reads as "Unknown", and the walk up to the
// list stops at an id it has already passed (the response's own included).

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <algorithm>

#include "quick_responses/records.h"

namespace reference {

using qr::QuickResponseCategoryData;
using qr::QuickResponseDetailedData;

inline void sortById(QList<QuickResponseDetailedData>& l) {
    std::stable_sort(l.begin(), l.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
}

inline QString listName(const QuickResponseCategoryData& list) {
    return list.name ? *list.name : QStringLiteral("Unknown");
}

inline QuickResponseDetailedData initTreeSection(const QuickResponseDetailedData& section,
                                                 QList<QuickResponseDetailedData>& unplaced) {
    // 1. The direct children, in their order.
    QList<QuickResponseDetailedData> direct;
    for (const auto& r : unplaced)
        if (r.parentId == section.id) direct.push_back(r);
    if (direct.isEmpty()) return section;
    // 2. Remove them from the unplaced responses.
    unplaced.removeIf([&](const QuickResponseDetailedData& r) { return r.parentId == section.id; });
    // 3. Place each, recursing where some remaining response names it.
    QList<QuickResponseDetailedData> added;
    for (const auto& child : direct) {
        QuickResponseDetailedData copy = child;
        copy.path = *section.path + QStringLiteral(" > ") + section.name;
        const bool hasChildren = std::any_of(unplaced.begin(), unplaced.end(),
                                             [&](const QuickResponseDetailedData& r) { return r.parentId == copy.id; });
        added.push_back(hasChildren ? initTreeSection(copy, unplaced) : copy);
    }
    // 4. Sort by id.
    sortById(added);
    QuickResponseDetailedData out = section;
    out.children = added;
    return out;
}

inline QuickResponseCategoryData initializeTreeCategory(const QuickResponseCategoryData& list) {
    if (!list.children || list.children->isEmpty()) {
        QuickResponseCategoryData out = list;
        out.children.reset();
        return out;
    }
    QList<QuickResponseDetailedData> top;
    QList<QuickResponseDetailedData> unplaced;
    for (const auto& r : *list.children) (r.parentId ? unplaced : top).push_back(r);
    QList<QuickResponseDetailedData> added;
    for (const auto& t : top) {
        QuickResponseDetailedData copy = t;
        copy.path = listName(list);
        added.push_back(unplaced.isEmpty() ? copy : initTreeSection(copy, unplaced));
    }
    sortById(added);
    QuickResponseCategoryData out = list;
    out.children = added;
    return out;
}

inline qr::QuickResponseTreeData rebuildQuickResponseTree(const QList<QuickResponseCategoryData>& lists) {
    qr::QuickResponseTreeData tree;
    for (const auto& l : lists) tree.categories.push_back(initializeTreeCategory(l));
    return tree;
}

inline std::optional<qint64> ancestorOf(const QuickResponseDetailedData& r) {
    return r.parent ? std::optional<qint64>(r.parent->id) : r.parentId;
}

inline QString getPathToQuickResp(const QList<QuickResponseCategoryData>& lists, qint64 id) {
    // 1. The first list holding the id, and the first response there with it.
    const QuickResponseCategoryData* list = nullptr;
    const QuickResponseDetailedData* response = nullptr;
    for (const auto& l : lists) {
        if (!l.children) continue;
        for (const auto& r : *l.children)
            if (r.id == id) {
                response = &r;
                break;
            }
        if (response) {
            list = &l;
            break;
        }
    }
    if (!response) return QString();
    // 2, 3. Walk up through the same list.
    QStringList names;
    QSet<qint64> passed{id};
    std::optional<qint64> ancestor = ancestorOf(*response);
    while (ancestor) {
        if (passed.contains(*ancestor)) break;
        const QuickResponseDetailedData* found = nullptr;
        for (const auto& r : *list->children)
            if (r.id == *ancestor) {
                found = &r;
                break;
            }
        if (!found) break;
        passed.insert(*ancestor);
        names.push_back(found->name);
        ancestor = ancestorOf(*found);
    }
    // 4, 5.
    names.push_back(listName(*list));
    std::reverse(names.begin(), names.end());
    return names.join(QStringLiteral(" > "));
}

// The flat list of a full download (sections left out) or of a change (all).
inline QList<QuickResponseDetailedData> flatList(const QList<QuickResponseCategoryData>& lists, bool leaveOutSections) {
    QList<QuickResponseDetailedData> flat;
    for (const auto& l : lists) {
        if (!l.children) continue;
        for (const auto& r : *l.children) {
            if (leaveOutSections && std::any_of(l.children->begin(), l.children->end(),
                                                [&](const auto& other) { return other.parentId == r.id; }))
                continue;
            flat.push_back(r);
        }
    }
    for (auto& r : flat) r.path = getPathToQuickResp(lists, r.id);
    return flat;
}

// The search rule: the lower-cased query in the lower-cased text or name.
inline QList<QuickResponseDetailedData> search(const QList<QuickResponseDetailedData>& responses, const QString& query) {
    QList<QuickResponseDetailedData> out;
    for (const auto& r : responses)
        if ((r.text && r.text->toLower().contains(query.toLower())) || r.name.toLower().contains(query.toLower()))
            out.push_back(r);
    return out;
}

}  // namespace reference
