#include "services/desktop/update_service.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QUrl>

#include "app/async.h"
#include "app/log.h"
#include "app/platform.h"
#include "app/service_config.h"
#include "core/errors.h"
#include "core/first_paint.h"

namespace desktop {

namespace {
UpdateService::Presenter& presenter() {
    static UpdateService::Presenter p;
    return p;
}

// A parameter, not a lambda's capture: the lambda is gone once the coroutine first waits.
QCoro::Task<> checkOnceUp(UpdateService* service) {
    co_await core::firstPaint();
    co_await service->getUpdate(true);
}

std::shared_ptr<platform::UpdateFramework> framework() {
    auto f = app::platformRegistry().get<platform::UpdateFramework>();
    if (!f) throw core::TextError(QStringLiteral("The update framework is not available"));
    return f;
}
}  // namespace

UpdateService::UpdateService(std::chrono::milliseconds interval) : interval_(interval) {}

void UpdateService::setPresenter(Presenter p) { presenter() = std::move(p); }

QCoro::Task<> UpdateService::init() {
    framework()->setFeedUrl(QUrl(app::ServiceConfig::current().updateFeedUrl));
    // The first check goes once the first screen is up: its request and the
    // reading of its answer are nothing the operator waits for at the start.
    app::spawn(checkOnceUp(this));
    timer_ = std::make_unique<QTimer>();
    timer_->setInterval(interval_);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { app::spawn(getUpdate(true)); });
    timer_->start();
    co_return;
}

QCoro::Task<> UpdateService::getUpdate(bool inBackground) {
    framework()->checkForUpdates(inBackground, [inBackground](const platform::UpdateCheckResult& result) {
        app::guard([&] {
            if (!inBackground) {
                if (presenter()) presenter()(result);
                return;
            }
            if (!result.ok) {
                app::printToLog(QStringLiteral("Update check failed: ") + result.error);
            } else if (result.updateAvailable) {
                if (auto tray = app::platformRegistry().get<platform::TrayIcon>())
                    tray->showMessage(QStringLiteral("Zentaly Assistant"),
                                      QCoreApplication::translate("UpdateService", "Version %1 is available.")
                                          .arg(result.latest.version));
            }
        });
    });
    co_return;
}

}  // namespace desktop
