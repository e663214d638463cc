#pragma once
#include <QList>
#include <memory>

#include "app/interfaces/desktop.h"
#include "platform_api/services.h"

namespace desktop {

// The tray icon with "Open App" and "Close App"; a primary click opens the menu.
class SystemTrayService : public app::ISystemTray {
public:
    static constexpr const char* kIconPath = ":/assets/icons/icon.png";

    QCoro::Task<> init() override;
    QCoro::Task<> updateMenu() override;

    // The two items in the given language (English for anything but pt and ru).
    static QList<platform::TrayMenuItem> buildMenu(const QString& language);

private:
    std::shared_ptr<platform::TrayIcon> systemTray_;
};

}  // namespace desktop
