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
    auto* tree = qobject_cast<QAbstractItemView*>(treeScope_.data());
    if (tree && tree->isVisible() && tree->model()) {
        // Back to the row the operator left, else the first row.
        if (!tree->currentIndex().isValid() && tree->model()->rowCount() > 0)
            tree->setCurrentIndex(tree->model()->index(0, 0));
        if (tree->currentIndex().isValid()) {
            tree->setFocus(Qt::OtherFocusReason);
            return app::KeyResult::handled;
        }
    }
    // No tree rows: the next element in the focus chain (the search results, when shown).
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
