#pragma once
// Arranging the flat lists into the tree, the display paths of responses and
// the flat list that search runs on. Everything is built from indexes
// (id -> record per list) in one pass, so a full rebuild stays close to linear
// even for ten thousand responses. Cycles in parent references end every walk.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <vector>

#include "quick_responses/flat_responses.h"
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

// The display paths within one list: for the first response of each id, the
// path its walk up through this list gives.
struct ListPaths {
    QHash<qint64, int> first;   // id -> index of its first response
    QList<qint64> firstIds;     // ids in the order of their first response
    std::vector<int> nodeOf;    // by response index: the index of the first response with its id
    std::vector<QString> paths; // by response index; set for first responses only
    std::vector<char> isAncestor;  // by response index: some walk passes through it
    std::vector<int> next;         // by first response: the first response of its ancestor, or -1
    std::vector<char> onCycle;     // by first response: its walk comes back to it

    static ListPaths of(const QuickResponseCategoryData& list);
    // The paths after the first responses `renamed` took the names they have
    // in `list` (ids and parents as before), and which first responses' paths
    // changed; nullopt when one of them is on a cycle.
    static std::optional<ListPaths> withRenamed(const ListPaths& old, const QuickResponseCategoryData& list,
                                                const std::vector<int>& renamed, std::vector<char>& changed);
};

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
    std::vector<ListPaths> lists_;
};

struct ArrangementPlacement;

// The tree and the flat list of lists that change a little at a time. What
// was worked out for a list that is unchanged since the previous call (same
// fields, same children array) is taken over; for a list whose responses
// kept their ids and parents (an edit of texts), the previous tree and paths
// are patched: a renamed section sets again only the paths below it. The flat
// list is made of pieces per list; a list keeps its pieces, and only those
// holding an edited response or a changed path are made again. Results are
// those of arrangeTree and flatResponses.
class ListsIndex {
public:
    QuickResponseTreeData tree(const QList<QuickResponseCategoryData>& lists);
    FlatResponses flat(const QList<QuickResponseCategoryData>& lists, bool leaveOutSections);

    // Responses per piece of the flat list.
    static constexpr int kPieceSize = 256;

    // How many responses of the lists last seen a flat list of this kind
    // would have to make afresh: lists without their paths or pieces.
    qsizetype coldResponses(bool leaveOutSections) const;

    // For an edit in place of lists[at]'s responses: lets go of the index's
    // share of them, so that changing them copies nothing. True when the
    // index held that very list; edited() must then follow the edit.
    bool lend(const QList<QuickResponseCategoryData>& lists, int at);
    // The responses at `rows` of lists[at] were changed in place, ids and
    // parents kept; those at `renamed` got other names.
    void edited(const QList<QuickResponseCategoryData>& lists, int at, const std::vector<int>& rows,
                const std::vector<int>& renamed);

private:
    struct ListState {
        QuickResponseCategoryData input;
        std::optional<QuickResponseCategoryData> arranged;
        std::shared_ptr<const ArrangementPlacement> placement;  // of `arranged`
        std::shared_ptr<const ListPaths> paths;
        std::shared_ptr<const QSet<qint64>> sections;
        // The list's part of the last flat list, made from `paths` alone, and
        // for which choice of sections (-1: none kept).
        std::vector<FlatResponses::Piece> pieces;
        int piecesLeaveOut = -1;
        std::vector<int> changedRows;  // responses edited since the pieces were made
    };
    // Lines the kept states up with `lists`, taking over what still holds.
    void match(const QList<QuickResponseCategoryData>& lists);
    static std::optional<ListState> derive(const ListState& old, const QuickResponseCategoryData& list);
    // The state of `list` from that of its previous version, which differed
    // in the records at `changed` (ids and parents kept), the names at `renamed`.
    static ListState carry(const ListState& old, const QuickResponseCategoryData& list, const std::vector<int>& changed,
                           const std::vector<int>& renamed);
    const ListPaths& pathsOf(ListState& state);

    std::vector<ListState> states_;
    QHash<qint64, int> homes_;      // id -> the first list holding it
    std::vector<char> allHome_;     // per list: every id of it has its home there
    QList<QList<qint64>> homeIds_;  // the first ids of every list when homes_ was made
    bool homesValid_ = false;
};

// Every response of every list that has children, lists and responses in
// order, each with its path. With `leaveOutSections`, a response that another
// response of its list names by parentId is left out.
QList<QuickResponseDetailedData> flatResponses(const QList<QuickResponseCategoryData>& lists,
                                               bool leaveOutSections);

}  // namespace qr
