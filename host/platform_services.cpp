#include "host/platform_services.h"

#include "host/main_window.h"
#include "host/services/application_info_qt.h"
#include "host/services/documents_directory_qt.h"
#include "host/services/global_shortcuts_x11.h"
#include "host/services/screen_geometry_qt.h"
#include "host/services/tray_icon_qt.h"
#include "host/services/update_framework_qt.h"
#include "host/services/url_opener_qt.h"
#include "host/services/window_manager_x11.h"

namespace host {

void registerPlatformServices(platform::PlatformRegistry& registry, MainWindow& window) {
    registry.registerService(std::make_shared<UpdateFrameworkQt>(QStringLiteral(ASSISTANT_VERSION)));
    registry.registerService(std::make_shared<GlobalShortcutsX11>());
    registry.registerService(std::make_shared<ApplicationInfoQt>());
    registry.registerService(std::make_shared<DocumentsDirectoryQt>());
    registry.registerService(std::make_shared<ScreenGeometryQt>());
    registry.registerService(std::make_shared<TrayIconQt>());
    registry.registerService(std::make_shared<UrlOpenerQt>());
    registry.registerService(std::make_shared<WindowManagerX11>(&window));
}

}  // namespace host
