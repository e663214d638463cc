#include "ui/screens/quick_responses/tree_model.h"

#include <QHash>

#include "quick_responses/arrangement.h"
#include "ui/elements/custom_list_tile.h"

namespace ui {

namespace {

template <class T>
bool sharesChildren(const std::optional<QList<T>>& a, const std::optional<QList<T>>& b) {
    if (!a || !b) return !a && !b;
    return a->size() == b->size() && (a->isEmpty() || a->constData() == b->constData());
}

const std::optional<QList<qr::QuickResponseDetailedData>>& childRecords(const TreeNode& node) {
    return node.category ? node.category->children : node.quickResponse->children;
}

}  // namespace

bool TreeNode::hasChildren() const {
    if (childrenMade) return !children.empty();
    const auto& records = childRecords(*this);
    return records && !records->isEmpty();
}

int TreeNode::level() const {
    int level = -1;
    for (const TreeNode* n = parent; n; n = n->parent) ++level;
    return level;
}

TreeModel::TreeModel(QObject* parent) : QAbstractItemModel(parent) {
    root_.title = QStringLiteral("/");
    root_.childrenMade = true;  // the lists, made by build and update
}

TreeModel::~TreeModel() = default;

void TreeModel::adopt(TreeNode& parent) {
    int row = 0;
    for (auto& child : parent.children) {
        child->parent = &parent;
        child->row = row++;
    }
}

std::unique_ptr<TreeNode> TreeModel::makeList(const qr::QuickResponseCategoryData& list) {
    auto node = std::make_unique<TreeNode>();
    node->category = list;
    node->leading = QString::number(list.id);
    node->title = qr::listLabel(list);
    node->subtitle = QStringLiteral("root");
    return node;
}

std::unique_ptr<TreeNode> TreeModel::makeSection(const qr::QuickResponseDetailedData& response) {
    auto node = std::make_unique<TreeNode>();
    node->quickResponse = response;
    node->parentCategoryId = response.parentCategoryId;
    node->leading = QString::number(response.id);
    node->title = response.name;
    node->subtitle = response.path.value_or(QString());
    return node;
}

const TreeModel::Nodes& TreeModel::childrenOf(const TreeNode& constNode) {
    // The nodes belong to the model; making them does not change what it shows.
    auto& node = const_cast<TreeNode&>(constNode);
    if (node.childrenMade) return node.children;
    node.childrenMade = true;
    const auto& records = childRecords(node);
    if (!records) return node.children;
    node.children.reserve(size_t(records->size()));
    for (const auto& response : *records) node.children.push_back(makeSection(response));
    adopt(node);
    return node.children;
}

void TreeModel::build(const QList<qr::QuickResponseCategoryData>& lists) {
    beginResetModel();
    root_.children.clear();
    graveyard_.clear();
    root_.children.reserve(size_t(lists.size()));
    for (const auto& list : lists) root_.children.push_back(makeList(list));
    adopt(root_);
    endResetModel();
}

void TreeModel::drop(std::unique_ptr<TreeNode> node) {
    std::vector<TreeNode*> pending{node.get()};
    while (!pending.empty()) {
        TreeNode* n = pending.back();
        pending.pop_back();
        n->alive = false;
        for (auto& c : n->children) pending.push_back(c.get());
    }
    graveyard_.push_back(std::move(node));
}

void TreeModel::updateSections(TreeNode& parent, const std::optional<QList<qr::QuickResponseDetailedData>>& responses,
                               std::vector<TreeNode*>* changed) {
    // Children never made are made later from the new record.
    if (!parent.childrenMade) return;
    const qsizetype count = responses ? responses->size() : 0;
    // Most changes keep the ids and their order: the children are updated where they are.
    bool sameIds = qsizetype(parent.children.size()) == count;
    for (qsizetype i = 0; sameIds && i < count; ++i)
        sameIds = parent.children[size_t(i)]->quickResponse->id == responses->at(i).id;
    if (sameIds) {
        for (qsizetype i = 0; i < count; ++i) updateSection(*parent.children[size_t(i)], responses->at(i), changed);
        return;
    }
    Nodes old = std::move(parent.children);
    parent.children.clear();
    QHash<qint64, size_t> firstById;
    firstById.reserve(qsizetype(old.size()));
    // Backwards, so that each id keeps its first child.
    for (size_t i = old.size(); i-- > 0;) firstById.insert(old[i]->quickResponse->id, i);
    parent.children.reserve(size_t(count));
    for (qsizetype k = 0; k < count; ++k) {
        const auto& response = responses->at(k);
        const auto it = firstById.constFind(response.id);
        // A node shows in one place only: a repeated id gets a node of its own.
        if (it != firstById.constEnd() && old[*it]) {
            std::unique_ptr<TreeNode> node = std::move(old[*it]);
            updateSection(*node, response, changed);
            parent.children.push_back(std::move(node));
        } else {
            parent.children.push_back(makeSection(response));
        }
    }
    for (auto& left : old)
        if (left) drop(std::move(left));
    adopt(parent);
}

void TreeModel::updateSection(TreeNode& node, const qr::QuickResponseDetailedData& response,
                              std::vector<TreeNode*>* changed) {
    // The node was found by this id, so its leading text already reads it.
    const bool sameChildren = sharesChildren(node.quickResponse->children, response.children);
    node.quickResponse = response;
    if (changed && node.title != response.name) changed->push_back(&node);
    node.title = response.name;
    if (!sameChildren) updateSections(node, response.children, changed);
}

bool TreeModel::keepsRows(const TreeNode& node, const std::optional<QList<qr::QuickResponseDetailedData>>& records) {
    const bool has = records && !records->isEmpty();
    if (!node.childrenMade) return node.hasChildren() == has;
    if (qsizetype(node.children.size()) != (records ? records->size() : 0)) return false;
    for (size_t k = 0; k < node.children.size(); ++k) {
        const TreeNode& child = *node.children[k];
        const auto& record = records->at(qsizetype(k));
        if (child.quickResponse->id != record.id) return false;
        if (!sharesChildren(child.quickResponse->children, record.children) && !keepsRows(child, record.children))
            return false;
    }
    return true;
}

bool TreeModel::keepsRows(const ListsById& lists) const {
    // Lists keep their rows by id, so the same ids, each once, in any order.
    if (qsizetype(root_.children.size()) != lists.size()) return false;
    for (const auto& root : root_.children) {
        const auto* list = lists.value(root->category->id);
        if (!list) return false;
        if (!sharesChildren(root->category->children, list->children) && !keepsRows(*root, list->children))
            return false;
    }
    return true;
}

void TreeModel::update(const QList<qr::QuickResponseCategoryData>& lists) {
    ListsById byId;
    byId.reserve(lists.size());
    for (const auto& list : lists) byId.insert(list.id, &list);
    // A repeated id is the general pass's to sort out.
    if (byId.size() == lists.size() && keepsRows(byId)) {
        std::vector<TreeNode*> changed;
        for (auto& root : root_.children) {
            const auto& list = *byId.value(root->category->id);
            if (!sharesChildren(root->category->children, list.children))
                updateSections(*root, list.children, &changed);
            root->category = list;
            const QString title = qr::listLabel(list);
            if (root->title != title) {
                root->title = title;
                changed.push_back(root.get());
            }
        }
        for (TreeNode* n : changed) {
            const QModelIndex i = indexOf(n);
            emit dataChanged(i, i, {Qt::DisplayRole});
        }
        return;
    }
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    std::vector<TreeNode*> nodesBefore;
    nodesBefore.reserve(size_t(before.size()));
    for (const auto& index : before) nodesBefore.push_back(node(index));

    QHash<qint64, TreeNode*> roots;
    for (auto it = root_.children.rbegin(); it != root_.children.rend(); ++it)
        roots.insert((*it)->category->id, it->get());
    for (const auto& list : lists) {
        if (TreeNode* existing = roots.value(list.id)) {
            // Children the list shares with the last update are what the nodes show already.
            if (!sharesChildren(existing->category->children, list.children)) updateSections(*existing, list.children);
            existing->category = list;
            existing->title = qr::listLabel(list);
            existing->leading = QString::number(list.id);
        } else {
            root_.children.push_back(makeList(list));
            roots.insert(list.id, root_.children.back().get());
        }
    }
    // A list the service no longer has leaves the tree at once.
    Nodes kept;
    kept.reserve(root_.children.size());
    for (auto& r : root_.children) {
        if (byId.contains(r->category->id))
            kept.push_back(std::move(r));
        else
            drop(std::move(r));
    }
    root_.children = std::move(kept);
    adopt(root_);

    QModelIndexList after;
    after.reserve(before.size());
    for (TreeNode* n : nodesBefore) after.push_back(n && n->alive ? createIndex(n->row, 0, n) : QModelIndex());
    changePersistentIndexList(before, after);
    emit layoutChanged();
    graveyard_.clear();
}

TreeNode* TreeModel::node(const QModelIndex& index) const {
    return index.isValid() ? static_cast<TreeNode*>(index.internalPointer()) : nullptr;
}

QModelIndex TreeModel::indexOf(const TreeNode* n) const {
    return n && n != &root_ ? createIndex(n->row, 0, const_cast<TreeNode*>(n)) : QModelIndex();
}

void TreeModel::setExpanded(const QModelIndex& index, bool expanded) {
    TreeNode* n = node(index);
    if (!n || n->expanded == expanded) return;
    n->expanded = expanded;
    emit dataChanged(index, index, {TrailingChevronRole});
}

QModelIndex TreeModel::index(int row, int column, const QModelIndex& parent) const {
    const TreeNode* p = parent.isValid() ? node(parent) : &root_;
    if (column != 0 || row < 0) return {};
    const Nodes& children = childrenOf(*p);
    if (size_t(row) >= children.size()) return {};
    return createIndex(row, 0, children[size_t(row)].get());
}

QModelIndex TreeModel::parent(const QModelIndex& child) const {
    const TreeNode* n = node(child);
    if (!n || !n->parent || n->parent == &root_) return {};
    return createIndex(n->parent->row, 0, n->parent);
}

int TreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0) return 0;
    const TreeNode* p = parent.isValid() ? node(parent) : &root_;
    return int(childrenOf(*p).size());
}

int TreeModel::columnCount(const QModelIndex&) const { return 1; }

bool TreeModel::hasChildren(const QModelIndex& parent) const {
    if (parent.column() > 0) return false;
    const TreeNode* p = parent.isValid() ? node(parent) : &root_;
    return p->hasChildren();
}

QVariant TreeModel::data(const QModelIndex& index, int role) const {
    const TreeNode* n = node(index);
    if (!n) return {};
    switch (role) {
    case Qt::DisplayRole:
        return n->title;
    case LeadingTextRole:
        return n->leading;
    case SubtitleRole:
        return n->subtitle;
    case TrailingChevronRole:
        return int(!n->hasChildren() ? Chevron::None : n->expanded ? Chevron::Down : Chevron::Right);
    default:
        return {};
    }
}

}  // namespace ui
