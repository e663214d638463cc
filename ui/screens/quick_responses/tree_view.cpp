#include "ui/screens/quick_responses/tree_view.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/async.h"
#include "app/platform.h"
#include "platform_api/services.h"
#include "app/service_config.h"
#include "quick_responses/machines.h"
#include "quick_responses/records.h"
#include "ui/elements/custom_list_tile.h"
#include "ui/screens/quick_responses/tree_model.h"
#include "ui/shell/hot_keys_service.h"
#include "ui/shell/theme.h"

namespace ui {

namespace {
constexpr int kIndent = 15;
}

EmptyTreeMessage::EmptyTreeMessage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("emptyTreeMessage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addStretch(1);
    text_ = new QLabel(this);
    text_->setAlignment(Qt::AlignCenter);
    text_->setWordWrap(true);
    layout->addWidget(text_);
    edit_ = new QPushButton(this);
    edit_->setObjectName(QStringLiteral("editButton"));
    edit_->setProperty("variant", "text");
    edit_->setCursor(Qt::PointingHandCursor);
    layout->addWidget(edit_, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    connect(edit_, &QPushButton::clicked, this, [] {
        // The cabinet's own page: opened without asking the opener first.
        app::openUrl(QUrl(app::ServiceConfig::current().cabinetUrl + QStringLiteral("businesses/v2/quick-response")),
                     false);
    });
    retranslate();
}

void EmptyTreeMessage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

void EmptyTreeMessage::retranslate() {
    text_->setText(tr("No quick answers yet"));
    edit_->setText(tr("Edit"));
}

TreeBody::TreeBody(const QuickResponsesDeps& deps, QWidget* parent)
    : QTreeView(parent), deps_(deps), model_(new TreeModel(this)) {
    setObjectName(QStringLiteral("treeBody"));
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setIndentation(kIndent);
    setItemsExpandable(false);  // expansion follows the operator's keys and clicks only
    setExpandsOnDoubleClick(false);
    setAnimated(false);
    setFrameShape(QFrame::NoFrame);
    setEditTriggers(NoEditTriggers);
    setSelectionMode(NoSelection);  // the current row is the focused one; nothing is selected
    setVerticalScrollMode(ScrollPerPixel);
    setUniformRowHeights(true);  // with the delegate's uniform rows: no row is measured on its own
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QTreeView { background: transparent; }"));
    const auto tree = deps_.repository->treeNotifier().value();
    model_->build(tree ? tree->categories : QList<qr::QuickResponseCategoryData>{});
    setModel(model_);
    tile_ = new CustomListTile(this);
    tile_->delegate()->setContentPadding(10);
    tile_->delegate()->setUniformHeight(true);
    connect(tile_, &CustomListTile::tapped, this, &TreeBody::onTap);
    connect(tile_, &CustomListTile::leadingTapped, this, &TreeBody::onLeadingTap);
    connect(tile_, &CustomListTile::focusChanged, this, &TreeBody::onFocusChange);
    connect(this, &QTreeView::expanded, model_, [this](const QModelIndex& i) { model_->setExpanded(i, true); });
    connect(this, &QTreeView::collapsed, model_, [this](const QModelIndex& i) { model_->setExpanded(i, false); });

    deps_.focus->setTreeScope(this);
    deps_.focus->setSectionScope(this);
    QPointer<TreeBody> self(this);
    treeListener_ = deps_.repository->treeNotifier().addListener([self] {
        if (self) app::guard([&] { self->onTreeChanged(); });
    });
}

TreeBody::~TreeBody() { deps_.repository->treeNotifier().removeListener(treeListener_); }

void TreeBody::onTreeChanged() {
    if (!deps_.repository->needRebuild()) return;
    const auto tree = deps_.repository->treeNotifier().value();
    model_->update(tree ? tree->categories : QList<qr::QuickResponseCategoryData>{});
    deps_.repository->setRebuildDone();
}

bool TreeBody::firstRowHasFocus() const {
    return hasFocus() && model_->rowCount() > 0 && currentIndex() == model_->index(0, 0);
}

void TreeBody::keyPressEvent(QKeyEvent* event) {
    const QString label = keyLabel(event->key());
    if (label == keyLabel(Qt::Key_Right) || label == keyLabel(Qt::Key_Left)) {
        event->accept();  // acted on at the release
        return;
    }
    if (label == keyLabel(Qt::Key_Up) && firstRowHasFocus()) {
        deps_.focus->requestFocus(deps_.focus->entryNode());
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void TreeBody::keyReleaseEvent(QKeyEvent* event) {
    const QString label = keyLabel(event->key());
    const QModelIndex current = currentIndex();
    if (label == keyLabel(Qt::Key_Right)) {
        const TreeNode* n = model_->node(current);
        if (n && n->hasChildren()) {
            expandRow(current);
            event->accept();
        } else {
            event->ignore();
        }
        return;
    }
    if (label == keyLabel(Qt::Key_Left)) {
        if (expandedLevel_ < 0)
            deps_.focus->requestFocus(deps_.focus->entryNode());
        else if (current.isValid())
            collapseRow(current);
        event->accept();
        return;
    }
    QTreeView::keyReleaseEvent(event);
}

void TreeBody::keyboardSearch(const QString& search) { typeIntoSearch(*deps_.focus, search); }

void TreeBody::expandRow(const QModelIndex& index) {
    expandedLevel_ = model_->node(index)->level();
    expand(index);
}

void TreeBody::collapseRow(const QModelIndex& index) {
    const TreeNode* n = model_->node(index);
    if (!n) return;
    const QModelIndex chosen = n->level() == expandedLevel_ || !index.parent().isValid() ? index : index.parent();
    --expandedLevel_;
    // The whole subtree closes.
    std::vector<const TreeNode*> pending{model_->node(chosen)};
    while (!pending.empty()) {
        const TreeNode* node = pending.back();
        pending.pop_back();
        if (isExpanded(model_->indexOf(node))) collapse(model_->indexOf(node));
        for (const auto& child : node->children)
            if (child->hasChildren()) pending.push_back(child.get());
    }
    setCurrentIndex(chosen);
}

void TreeBody::onTap(const QModelIndex& index) {
    const TreeNode* n = model_->node(index);
    if (!n) return;
    if (n->isList() || n->hasChildren()) {
        if (isExpanded(index))
            collapseRow(index);
        else
            expandRow(index);
        return;
    }
    copyOut(n->quickResponse->text);
}

void TreeBody::onFocusChange(const QModelIndex& index, bool focused) {
    if (!focused) return;
    const TreeNode* n = model_->node(index);
    if (n && n->quickResponse && !n->hasChildren())
        deps_.showItem->add(qr::ShowItemEvent{*n->quickResponse});
    else
        deps_.showItem->add(qr::ShowItemEmptyEvent{});
}

void TreeBody::onLeadingTap(const QModelIndex& index) {
    const TreeNode* n = model_->node(index);
    if (!n) return;
    if (n->isList()) {
        app::openUrl(QUrl(linkToQuckResponse(n->category->id)));
        return;
    }
    // Without its list's id the response still lies in the list at the top of its branch.
    const TreeNode* top = n;
    while (top->parent && !top->isList()) top = top->parent;
    const qint64 listId = n->parentCategoryId.value_or(top->isList() ? top->category->id : 0);
    app::openUrl(QUrl(linkToQuckResponse(listId, n->leading.toLongLong())));
}

void TreeBody::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const {
    const TreeNode* n = model_->node(index);
    if (!n) return;
    QColor line = Theme::current().mutedText;
    line.setAlpha(90);
    painter->save();
    painter->setPen(QPen(line, 1));
    const int level = n->level();
    for (int k = 0; k < level; ++k) {
        const int x = rect.left() + k * kIndent + kIndent / 2;
        painter->drawLine(x, rect.top(), x, rect.bottom());
    }
    if (level > 0) {
        const int x = rect.left() + (level - 1) * kIndent + kIndent / 2;
        const int y = rect.center().y();
        painter->drawLine(x, y, rect.left() + level * kIndent, y);
    }
    painter->restore();
}

QuickResponsesTreeView::QuickResponsesTreeView(const QuickResponsesDeps& deps, QWidget* parent)
    : QWidget(parent), deps_(deps) {
    setObjectName(QStringLiteral("quickResponsesTreeView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    refresh();
}

void QuickResponsesTreeView::refresh() {
    const auto tree = deps_.repository->treeNotifier().value();
    const bool any = tree && !tree->categories.isEmpty();
    if (any == bool(body_) && (body_ || empty_)) return;
    delete body_;
    delete empty_;
    if (any) {
        body_ = new TreeBody(deps_, this);
        layout()->addWidget(body_);
    } else {
        empty_ = new EmptyTreeMessage(this);
        layout()->addWidget(empty_);
    }
}

}  // namespace ui
