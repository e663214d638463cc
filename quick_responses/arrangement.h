#pragma once
// Arranging the flat lists into the tree, the display paths of responses and
// the flat list that search runs on. Everything is built from indexes
// (id -> record per list) in one pass, so a full rebuild stays close to linear
// even for ten thousand responses. Cycles in parent references end every walk.

#include <QHash>
#include <QList>
#include <QString>
#include <vector>

#include "quick_responses/records.h"

namespace qr {

// The list's name, or "Unknown" for a list without one.
QString listLabel(const QuickResponseCategoryData& list);

// The id a response names as its container: its parent's id, else parentId.
std::optional<qint64> ancestorId(const QuickResponseDetailedData& response);

// The list with its responses arranged into sections: top-level responses
// carry the list's label as path, each placed response its section's path,
// " > " and the section's name; siblings sorted by id (stable). A response
// whose parent is not placed is left out. A list without responses comes back
// with no children.
QuickResponseCategoryData arrangeCategory(const QuickResponseCategoryData& list);
QuickResponseTreeData arrangeTree(const QList<QuickResponseCategoryData>& lists);

// The display path of a response found by id: its home is the first list
// holding the id, and the first response there with it. The walk up follows
// ancestorId within that list and stops at a missing ancestor or at an id it
// has already passed (the response's own included). "" for an unknown id.
QString pathToResponse(const QList<QuickResponseCategoryData>& lists, qint64 responseId);

// The paths of every id in the lists, computed once.
class PathTable {
public:
    explicit PathTable(const QList<QuickResponseCategoryData>& lists);
    QString path(qint64 responseId) const;

private:
    struct Home {
        int list;
        int node;
    };
    QHash<qint64, Home> homes_;
    std::vector<std::vector<QString>> paths_;  // per list, per node (first occurrence of an id)
};

// Every response of every list that has children, lists and responses in
// order, each with its path. With `leaveOutSections`, a response that another
// response of its list names by parentId is left out.
QList<QuickResponseDetailedData> flatResponses(const QList<QuickResponseCategoryData>& lists,
                                               bool leaveOutSections);

}  // namespace qr
