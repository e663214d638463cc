#include "host/platform_services.h"

#include "host/main_window.h"
#include "host/services/application_info_qt.h"
#include "host/services/documents_directory_qt.h"
#include "host/services/global_shortcuts_portal.h"
#include "host/services/global_shortcuts_x11.h"
#include "host/services/instance_commands.h"
#include "host/services/key_sender_x11.h"
#include "host/services/screen_geometry_qt.h"
#include "host/services/tray_icon_qt.h"
#include "host/services/update_framework_qt.h"
#include "host/services/url_opener_qt.h"
#include "host/services/window_manager_x11.h"

namespace host {

namespace {

// In a Wayland session the X11 grab only sees keys while an X11 window has
// the focus: the portal's shortcuts are used where the desktop offers them.
std::shared_ptr<platform::GlobalShortcuts> globalShortcuts() {
    auto x11 = std::make_shared<GlobalShortcutsX11>();
    if (GlobalShortcutsPortal::waylandSession() && GlobalShortcutsPortal::available(QDBusConnection::sessionBus()))
        return std::make_shared<GlobalShortcutsPortal>(QDBusConnection::sessionBus(), x11);
    return x11;
}

}  // namespace

void registerPlatformServices(platform::PlatformRegistry& registry, MainWindow& window) {
    registry.registerService(std::make_shared<UpdateFrameworkQt>(QStringLiteral(ASSISTANT_VERSION)));
    registry.registerService(globalShortcuts());
    registry.registerService(std::make_shared<ApplicationInfoQt>());
    registry.registerService(std::make_shared<DocumentsDirectoryQt>());
    registry.registerService(std::make_shared<ScreenGeometryQt>());
    registry.registerService(std::make_shared<TrayIconQt>());
    registry.registerService(std::make_shared<UrlOpenerQt>());
    auto windowManager = std::make_shared<WindowManagerX11>(&window);
    registry.registerService(windowManager);
    // Beyond the eight.
    registry.registerService(std::make_shared<KeySenderX11>(&window, !GlobalShortcutsPortal::waylandSession()));
    registry.registerService(std::make_shared<InstanceCommandsHost>([windowManager] { windowManager->show(); }));
}

}  // namespace host
