#include "ui/shell/focus_service.h"

#include <QAbstractItemView>
#include <QKeyEvent>

#include "ui/shell/hot_keys_service.h"

namespace ui {

bool FocusService::requestFocus(QWidget* node) {
    if (!node || !node->isVisible() || !node->isEnabled() || node->focusPolicy() == Qt::NoFocus) return false;
    node->setFocus(Qt::OtherFocusReason);
    return true;
}

app::KeyResult FocusService::entryNodeHandleKey(const QKeyEvent& event) {
    if (keyLabel(event.key()) != keyLabel(Qt::Key_Down)) return app::KeyResult::ignored;
    if (event.type() != QEvent::KeyPress) return app::KeyResult::handled;
    // Back to the row the operator left, else the first row. The results
    // stand where the tree stands while a search is shown.
    for (QWidget* scope : {treeScope_.data(), searchScope_.data()}) {
        auto* list = qobject_cast<QAbstractItemView*>(scope);
        if (!list || !list->isVisible() || !list->model()) continue;
        if (!list->currentIndex().isValid() && list->model()->rowCount() > 0)
            list->setCurrentIndex(list->model()->index(0, 0));
        if (list->currentIndex().isValid()) {
            list->setFocus(Qt::OtherFocusReason);
            return app::KeyResult::handled;
        }
    }
    // No rows: the next element in the focus chain.
    if (QWidget* entry = entryNode_) {
        for (QWidget* w = entry->nextInFocusChain(); w && w != entry; w = w->nextInFocusChain()) {
            if (w->isAncestorOf(entry) || entry->isAncestorOf(w)) continue;
            if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && w->window() == entry->window()) {
                w->setFocus(Qt::TabFocusReason);
                break;
            }
        }
    }
    return app::KeyResult::handled;
}

}  // namespace ui
