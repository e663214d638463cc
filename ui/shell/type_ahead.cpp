#include "ui/shell/type_ahead.h"

#include <QApplication>
#include <QKeyEvent>

#include "app/interfaces/desktop.h"
#include "app/locator.h"

namespace ui {

namespace {
bool isPlainText(const QKeyEvent& e) {
    if (e.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    const QString text = e.text();
    return !text.isEmpty() && text.at(0).isPrint();
}
}  // namespace

void watchTypeAhead(QWidget* window) {
    static const QString kName = QStringLiteral("typeAhead");
    if (!window || window->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly)) return;
    // The focus service is registered once the start has filled the registry; until then no field is the entry.
    auto* typeAhead = new TypeAhead(
        window,
        []() -> QWidget* {
            app::Locator& l = app::locator();
            return l.isRegistered<app::IFocusService>() ? l.get<app::IFocusService>()->entryNode() : nullptr;
        },
        window);
    typeAhead->setObjectName(kName);
}

TypeAhead::TypeAhead(QWidget* window, std::function<QWidget*()> entry, QObject* parent)
    : QObject(parent), window_(window), entry_(std::move(entry)) {
    window->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { onFocusChanged(now); });
}

bool TypeAhead::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_ || event->type() != QEvent::KeyPress) return false;
    // A key reaches the window itself only when no widget in it has the focus.
    const QWidget* focused = QApplication::focusWidget();
    if (focused && focused != window_) return false;
    const auto& key = *static_cast<QKeyEvent*>(event);
    if (!isPlainText(key)) return false;
    if (lastKey_.isValid() && lastKey_.elapsed() > kMaxAgeMs) keys_.clear();
    if (keys_.size() < kMaxKeys) keys_.push_back({key.key(), key.modifiers(), key.text()});
    lastKey_.start();
    return true;
}

void TypeAhead::onFocusChanged(QWidget* now) {
    if (keys_.isEmpty() || !now) return;
    if (now != entry_()) {
        if (now->testAttribute(Qt::WA_InputMethodEnabled)) keys_.clear();
        return;
    }
    const QList<Key> keys = std::exchange(keys_, {});
    if (lastKey_.elapsed() > kMaxAgeMs) return;
    // Sent now: a key typed later may already wait in the queue, and must come after these.
    const QPointer<QWidget> field = now;
    for (const Key& k : keys) {
        if (!field) return;
        QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers, k.text);
        QCoreApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, k.key, k.modifiers, k.text);
        QCoreApplication::sendEvent(field, &release);
    }
}

}  // namespace ui
