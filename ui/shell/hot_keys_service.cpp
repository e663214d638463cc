#include "ui/shell/hot_keys_service.h"

#include <QAbstractScrollArea>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <algorithm>

#include "app/async.h"
#include "app/locator.h"
#include "quick_responses/machines.h"
#include "services/desktop/window_manager.h"

namespace ui {

QString keyLabel(int key) {
    // The keypad's Enter is the same key to the operator.
    if (key == Qt::Key_Enter) key = Qt::Key_Return;
    return QKeySequence(key).toString(QKeySequence::PortableText);
}

const QString& showQuickResponseKey() {
    static const QString label = keyLabel(Qt::Key_Return);
    return label;
}

const QString& getBackKey() {
    static const QString label = keyLabel(Qt::Key_Backspace);
    return label;
}

bool copyOut(const std::optional<QString>& text) {
    if (!text || text->isEmpty()) return false;
    QGuiApplication::clipboard()->setText(*text);
    app::guard([] { desktop::platformWindow()->minimize(); });
    return true;
}

bool typeIntoSearch(app::IFocusService& focus, const QString& text) {
    if (text.trimmed().isEmpty() || !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); }))
        return false;
    QWidget* entry = focus.entryNode();
    if (!entry || !focus.requestFocus(entry)) return false;
    if (auto* edit = qobject_cast<QPlainTextEdit*>(entry)) {
        edit->moveCursor(QTextCursor::End);
        edit->insertPlainText(text);
    } else if (auto* line = qobject_cast<QLineEdit*>(entry)) {
        line->end(false);
        line->insert(text);
        emit line->textEdited(line->text());
    }
    return true;
}

app::KeyResult HotKeysService::mainListHandleKey(const QKeyEvent& event, QAbstractScrollArea* list) {
    if (keyLabel(event.key()) != keyLabel(Qt::Key_Left)) return app::KeyResult::ignored;
    if (event.type() == QEvent::KeyPress && list) {
        auto* animation = new QPropertyAnimation(list->verticalScrollBar(), "value", list);
        animation->setDuration(300);
        animation->setEasingCurve(QEasingCurve::Linear);
        animation->setEndValue(0);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
        auto focus = app::locator().get<app::IFocusService>();
        focus->requestFocus(focus->entryNode());
    }
    return app::KeyResult::handled;
}

app::KeyResult HotKeysService::quickResponseViewHandleKey(const QKeyEvent& event, qr::ShowItemMachine& showItem,
                                                          const qr::QuickResponseDetailedData& response) {
    const QString label = keyLabel(event.key());
    const bool press = event.type() == QEvent::KeyPress;
    if (label == getBackKey()) {
        if (!press) return app::KeyResult::ignored;
        if (response.parentId) {
            showItem.add(qr::ShowItemSectionEvent{});
            auto focus = app::locator().get<app::IFocusService>();
            focus->requestFocus(focus->sectionScope());
        }
        return app::KeyResult::handled;
    }
    if (label == showQuickResponseKey()) {
        if (press) copyOut(response.text);
        return app::KeyResult::handled;
    }
    return app::KeyResult::ignored;
}

}  // namespace ui
