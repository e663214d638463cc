#include "host/services/tray_icon_qt.h"

#include <QCursor>

namespace host {

TrayIconQt::TrayIconQt() = default;

TrayIconQt::~TrayIconQt() = default;

QSystemTrayIcon& TrayIconQt::tray() {
    if (tray_) return *tray_;
    // Made at the first use, not with the window: it connects to the session
    // bus and asks it for the desktop's tray, which a start does not wait for.
    tray_ = std::make_unique<QSystemTrayIcon>();
    QObject::connect(tray_.get(), &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
        if (!handler_) return;
        switch (reason) {
        case QSystemTrayIcon::Trigger: handler_(QStringLiteral("click"), {}); break;
        case QSystemTrayIcon::Context: handler_(QStringLiteral("rightClick"), {}); break;
        case QSystemTrayIcon::DoubleClick: handler_(QStringLiteral("doubleClick"), {}); break;
        default: break;
        }
    });
    tray_->setContextMenu(&menu());
    return *tray_;
}

QMenu& TrayIconQt::menu() {
    if (!menu_) menu_ = std::make_unique<QMenu>();
    return *menu_;
}

void TrayIconQt::setIcon(const QString& iconPath) {
    tray().setIcon(QIcon(iconPath));
    tray_->show();
}

void TrayIconQt::setMenu(const QList<platform::TrayMenuItem>& items) {
    menu().clear();
    for (const auto& item : items) {
        QAction* action = menu_->addAction(item.label);
        const QString key = item.key;
        QObject::connect(action, &QAction::triggered, [this, key] {
            if (handler_) handler_(QStringLiteral("menuItem"), key);
        });
    }
    if (tray_) tray_->setContextMenu(menu_.get());
}

void TrayIconQt::popUpMenu() { menu().popup(QCursor::pos()); }

void TrayIconQt::setEventHandler(std::function<void(const QString&, const QString&)> handler) {
    handler_ = std::move(handler);
}

void TrayIconQt::showMessage(const QString& title, const QString& text) {
    if (tray_ && tray_->isVisible()) tray_->showMessage(title, text);
}

}  // namespace host
