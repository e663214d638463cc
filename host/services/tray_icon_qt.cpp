#include "host/services/tray_icon_qt.h"

#include <QCursor>

namespace host {

TrayIconQt::TrayIconQt() : tray_(std::make_unique<QSystemTrayIcon>()), menu_(std::make_unique<QMenu>()) {
    QObject::connect(tray_.get(), &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
        if (!handler_) return;
        switch (reason) {
        case QSystemTrayIcon::Trigger: handler_(QStringLiteral("click"), {}); break;
        case QSystemTrayIcon::Context: handler_(QStringLiteral("rightClick"), {}); break;
        case QSystemTrayIcon::DoubleClick: handler_(QStringLiteral("doubleClick"), {}); break;
        default: break;
        }
    });
}

TrayIconQt::~TrayIconQt() = default;

void TrayIconQt::setIcon(const QString& iconPath) {
    tray_->setIcon(QIcon(iconPath));
    tray_->show();
}

void TrayIconQt::setMenu(const QList<platform::TrayMenuItem>& items) {
    menu_->clear();
    for (const auto& item : items) {
        QAction* action = menu_->addAction(item.label);
        const QString key = item.key;
        QObject::connect(action, &QAction::triggered, [this, key] {
            if (handler_) handler_(QStringLiteral("menuItem"), key);
        });
    }
    tray_->setContextMenu(menu_.get());
}

void TrayIconQt::popUpMenu() { menu_->popup(QCursor::pos()); }

void TrayIconQt::setEventHandler(std::function<void(const QString&, const QString&)> handler) {
    handler_ = std::move(handler);
}

void TrayIconQt::showMessage(const QString& title, const QString& text) {
    if (tray_->isVisible()) tray_->showMessage(title, text);
}

}  // namespace host
