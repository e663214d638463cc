#pragma once
#include <QMenu>
#include <QSystemTrayIcon>
#include <memory>

#include "platform_api/services.h"

namespace host {

class TrayIconQt : public platform::TrayIcon {
public:
    TrayIconQt();
    ~TrayIconQt() override;
    void setIcon(const QString& iconPath) override;
    void setMenu(const QList<platform::TrayMenuItem>& items) override;
    void popUpMenu() override;
    void setEventHandler(std::function<void(const QString&, const QString&)> handler) override;
    void showMessage(const QString& title, const QString& text) override;

private:
    QSystemTrayIcon& tray();
    QMenu& menu();

    // Both made at their first use.
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::unique_ptr<QMenu> menu_;
    std::function<void(const QString&, const QString&)> handler_;
};

}  // namespace host
