#include "host/platform_services.h"

#include "host/main_window.h"
#include "host/services/application_info_qt.h"
#include "host/services/documents_directory_qt.h"
#include "host/services/screen_geometry_qt.h"
#include "host/services/url_opener_qt.h"

namespace host {

void registerPlatformServices(platform::PlatformRegistry& registry, MainWindow& window) {
    Q_UNUSED(window);
    // 1. update framework, 2. global shortcuts: with the X11 desktop services.
    registry.registerService(std::make_shared<ApplicationInfoQt>());     // 3
    registry.registerService(std::make_shared<DocumentsDirectoryQt>());  // 4
    registry.registerService(std::make_shared<ScreenGeometryQt>());      // 5
    // 6. tray icon: with the X11 desktop services.
    registry.registerService(std::make_shared<UrlOpenerQt>());           // 7
    // 8. window manager: with the X11 desktop services.
}

}  // namespace host
