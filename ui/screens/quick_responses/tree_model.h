#pragma once
// The tree of lists and responses as an item model. Nodes are objects with
// an identity: a realtime change updates the existing nodes in place, so the
// view keeps its current row, its expanded nodes and its scroll position.
// A node's children are made when they are first asked for: the tree opens
// collapsed, so a new tree costs one node a list, not one a response.

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "quick_responses/records.h"

namespace ui {

struct TreeNode {
    std::optional<qr::QuickResponseCategoryData> category;     // list nodes
    std::optional<qr::QuickResponseDetailedData> quickResponse;  // response nodes
    std::optional<qint64> parentCategoryId;
    QString leading;
    QString title;
    QString subtitle;
    // Only once `childrenMade`; until then the record's children stand for them.
    std::vector<std::unique_ptr<TreeNode>> children;

    TreeNode* parent = nullptr;
    int row = 0;
    bool expanded = false;
    bool alive = true;
    bool childrenMade = false;

    bool isList() const { return category.has_value(); }
    bool hasChildren() const;
    // 0 for a list, 1 for a response directly in a list, and so on.
    int level() const;
};

class TreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TreeModel(QObject* parent = nullptr);
    ~TreeModel() override;

    // The initial build: every list a root, all collapsed.
    void build(const QList<qr::QuickResponseCategoryData>& lists);
    // The update pass: the nodes of lists and responses that are still there
    // are kept and updated; new lists are added at the end; nodes of removed
    // responses and lists are dropped. A change that keeps every row where it
    // is (an edit's usual case) only repaints the rows whose text changed.
    void update(const QList<qr::QuickResponseCategoryData>& lists);

    TreeNode* node(const QModelIndex& index) const;
    QModelIndex indexOf(const TreeNode* node) const;
    const TreeNode& root() const { return root_; }
    // Mirrors the view's expansion, for the chevron.
    void setExpanded(const QModelIndex& index, bool expanded);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    using Nodes = std::vector<std::unique_ptr<TreeNode>>;
    static std::unique_ptr<TreeNode> makeList(const qr::QuickResponseCategoryData& list);
    static std::unique_ptr<TreeNode> makeSection(const qr::QuickResponseDetailedData& response);
    // `node`'s children, made from its record the first time.
    static const Nodes& childrenOf(const TreeNode& node);
    // The new children of `parent`, reusing its existing children by response id;
    // the kept nodes whose text changed go to `changed`, when given.
    void updateSections(TreeNode& parent, const std::optional<QList<qr::QuickResponseDetailedData>>& responses,
                        std::vector<TreeNode*>* changed = nullptr);
    void updateSection(TreeNode& node, const qr::QuickResponseDetailedData& response,
                       std::vector<TreeNode*>* changed);
    void drop(std::unique_ptr<TreeNode> node);
    using ListsById = QHash<qint64, const qr::QuickResponseCategoryData*>;
    // Whether the lists leave every row the view knows where it is (nodes
    // whose children were never made only keep whether they have any).
    bool keepsRows(const ListsById& lists) const;
    static bool keepsRows(const TreeNode& node, const std::optional<QList<qr::QuickResponseDetailedData>>& records);
    static void adopt(TreeNode& parent);

    TreeNode root_;
    Nodes graveyard_;  // dropped nodes, kept until the view has let go of them
};

}  // namespace ui
