#include "ui/screens/quick_responses/search_view.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QStackedLayout>
#include <algorithm>
#include <numeric>

#include "app/platform.h"
#include "ui/elements/custom_list_tile.h"
#include "ui/shell/hot_keys_service.h"

namespace ui {

void SearchResultsModel::setResults(SearchResultList results) {
    std::vector<qsizetype> order(size_t(results.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return results.at(a).id < results.at(b).id; });
    if (results.size() != results_.size()) {
        beginResetModel();
        results_ = std::move(results);
        order_ = std::move(order);
        endResetModel();
        return;
    }
    results_ = std::move(results);
    order_ = std::move(order);
    if (!order_.empty()) emit dataChanged(index(0), index(int(order_.size()) - 1));
}

int SearchResultsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(order_.size());
}

QVariant SearchResultsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(order_.size())) return {};
    const auto& r = response(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return r.name;
    case LeadingTextRole:
        return QString::number(r.id);
    case SubtitleRole:
        return r.path.value_or(QString());
    default:
        return {};
    }
}

SearchList::SearchList(const QuickResponsesDeps& deps, QWidget* parent) : QListView(parent), deps_(deps) {
    setObjectName(QStringLiteral("searchList"));
    setFrameShape(QFrame::NoFrame);
    setEditTriggers(NoEditTriggers);
    setSelectionMode(NoSelection);  // the current row is the focused one; nothing is selected
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    setUniformItemSizes(true);  // with the delegate's uniform rows: no row is measured on its own
}

bool SearchList::firstRowHasFocus() const {
    return hasFocus() && model() && model()->rowCount() > 0 && currentIndex().row() == 0;
}

bool SearchList::handledByHotKeys(QKeyEvent* event) {
    if (deps_.hotKeys->mainListHandleKey(*event, this) == app::KeyResult::handled) return true;
    if (keyLabel(event->key()) == keyLabel(Qt::Key_Up) && firstRowHasFocus()) {
        if (event->type() == QEvent::KeyPress) deps_.focus->requestFocus(deps_.focus->entryNode());
        return true;
    }
    return false;
}

void SearchList::keyPressEvent(QKeyEvent* event) {
    if (handledByHotKeys(event)) {
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void SearchList::keyboardSearch(const QString& search) { typeIntoSearch(*deps_.focus, search); }

void SearchList::keyReleaseEvent(QKeyEvent* event) {
    if (handledByHotKeys(event)) {
        event->accept();
        return;
    }
    QListView::keyReleaseEvent(event);
}

QuickResponsesSearchView::QuickResponsesSearchView(const QuickResponsesDeps& deps, QWidget* parent)
    : QWidget(parent), deps_(deps) {
    setObjectName(QStringLiteral("quickResponsesSearchView"));
    stack_ = new QStackedLayout(this);
    empty_ = new QLabel(this);
    empty_->setObjectName(QStringLiteral("nothingFound"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    empty_->setText(tr("Nothing was found in the tree for the request"));
    list_ = new SearchList(deps_, this);
    model_ = new SearchResultsModel(this);
    list_->setModel(model_);
    tile_ = new CustomListTile(list_);
    tile_->delegate()->setContentPadding(20);
    tile_->delegate()->setUniformHeight(true);
    stack_->addWidget(empty_);
    stack_->addWidget(list_);
    connect(tile_, &CustomListTile::focusChanged, this, &QuickResponsesSearchView::onFocusChange);
    connect(tile_, &CustomListTile::tapped, this, &QuickResponsesSearchView::onTap);
    connect(tile_, &CustomListTile::leadingTapped, this, &QuickResponsesSearchView::onLeadingTap);
    deps_.focus->setSearchScope(list_);
    deps_.focus->setSectionScope(list_);
}

void QuickResponsesSearchView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) empty_->setText(tr("Nothing was found in the tree for the request"));
    QWidget::changeEvent(event);
}

void QuickResponsesSearchView::setResults(SearchResultList results) {
    const bool hadFocus = list_->hasFocus();
    const int before = model_->rowCount();
    model_->setResults(std::move(results));
    // A fresh list starts at its best rows, not at the old offset.
    if (model_->rowCount() != before) list_->scrollToTop();
    const bool any = model_->rowCount() > 0;
    stack_->setCurrentWidget(any ? static_cast<QWidget*>(list_) : empty_);
    // The focus stays where it was unless the list it was in goes away.
    if (!any && hadFocus) deps_.focus->requestFocus(deps_.focus->entryNode());
    // The pane shows the current row's response as it now stands.
    const QModelIndex current = list_->currentIndex();
    const auto& shown = deps_.showItem->currentQuickResponse();
    if (current.isValid() && shown && shown->id == model_->response(current.row()).id &&
        !(*shown == model_->response(current.row())))
        deps_.showItem->add(qr::ShowItemEvent{model_->response(current.row())});
}

void QuickResponsesSearchView::onFocusChange(const QModelIndex& index, bool focused) {
    if (focused && index.isValid()) deps_.showItem->add(qr::ShowItemEvent{model_->response(index.row())});
}

void QuickResponsesSearchView::onTap(const QModelIndex& index) {
    if (!index.isValid()) return;
    const auto& response = model_->response(index.row());
    // Only the response the pane shows is copied out.
    const auto& shown = deps_.showItem->currentQuickResponse();
    if (shown && shown->id == response.id) copyOut(response.text);
}

void QuickResponsesSearchView::onLeadingTap(const QModelIndex& index) {
    if (!index.isValid()) return;
    const qint64 id = model_->response(index.row()).id;
    const auto lists = deps_.repository->categoriesNotifier().value();
    if (!lists) return;
    for (const auto& list : *lists) {
        if (!list.children) continue;
        for (const auto& held : *list.children)
            if (held.id == id) {
                app::openUrl(QUrl(linkToQuckResponse(held.parentCategoryId.value_or(list.id), held.id)));
                return;
            }
    }
}

}  // namespace ui
