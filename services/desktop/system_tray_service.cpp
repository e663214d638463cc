#include "services/desktop/system_tray_service.h"

#include <QCoro/QCoroFuture>

#include "app/async.h"
#include "app/language.h"
#include "app/platform.h"
#include "core/errors.h"
#include "core/first_paint.h"
#include "services/desktop/window_manager.h"

namespace desktop {

QList<platform::TrayMenuItem> SystemTrayService::buildMenu(const QString& language) {
    if (language == QLatin1String("ru"))
        return {{QStringLiteral("open"), QStringLiteral("Открыть приложение")},
                {QStringLiteral("close"), QStringLiteral("Закрыть приложение")}};
    if (language == QLatin1String("pt"))
        return {{QStringLiteral("open"), QStringLiteral("Abrir aplicativo")},
                {QStringLiteral("close"), QStringLiteral("Fechar aplicativo")}};
    return {{QStringLiteral("open"), QStringLiteral("Open App")}, {QStringLiteral("close"), QStringLiteral("Close App")}};
}

QCoro::Task<> SystemTrayService::init() {
    if (systemTray_) throw core::TextError(QStringLiteral("The tray icon is already set up"));
    systemTray_ = app::platformRegistry().get<platform::TrayIcon>();
    if (!systemTray_) throw core::TextError(QStringLiteral("The tray icon service is not available"));
    // Reading the icon and registering it take a few milliseconds of the
    // window's thread, which the start's first screen is waiting for.
    co_await core::firstPaint();
    systemTray_->setIcon(QString::fromLatin1(kIconPath));
    std::weak_ptr<platform::TrayIcon> tray = systemTray_;
    systemTray_->setEventHandler([tray](const QString& event, const QString& item) {
        app::guard([&] {
            if (event == QLatin1String("click")) {
                if (auto t = tray.lock()) t->popUpMenu();
            } else if (event == QLatin1String("menuItem")) {
                if (item == QLatin1String("open")) platformWindow()->show();
                else if (item == QLatin1String("close")) platformWindow()->destroy();
            }
        });
    });
    systemTray_->setMenu(buildMenu(app::currentLanguage()));
    co_return;
}

QCoro::Task<> SystemTrayService::updateMenu() {
    if (!systemTray_) throw core::TextError(QStringLiteral("The tray icon is not set up"));
    systemTray_->setMenu(buildMenu(app::currentLanguage()));
    co_return;
}

}  // namespace desktop
