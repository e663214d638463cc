#pragma once
// The program's real start-up and shell in a test window, on fake platform
// services, with real box files in a temporary folder.

#include <QWidget>
#include <QtTest>
#include <variant>

#include "app/locator.h"
#include "app/platform.h"
#include "app/service_config.h"
#include "app/start_app_wrapper.h"
#include "auth/auth_machine.h"
#include "storage/box_store.h"
#include "support/fake_platform.h"
#include "support/run_task.h"
#include "ui/shell/state_wrapper.h"
#include "ui/shell/zentaly_assistant.h"

namespace testing_support {

struct ShellHarness {
    FakePlatform platform;
    QWidget window;
    ui::ZentalyAssistant* root = nullptr;

    // Runs the start-up with these service settings and shows the shell.
    bool start(app::ServiceConfig config) {
        config.dataDir = platform.documents.path();
        app::ServiceConfig::setCurrent(config);
        app::setPlatformRegistry(&platform.registry);
        app::Locator::resetInstance(QStringLiteral("nix"));
        window.setAttribute(Qt::WA_TranslucentBackground);
        window.resize(960, 756);
        app::StartAppWrapper::Hooks hooks;
        hooks.initBoxStore = [](const QString& dir) { storage::BoxStore::instance().init(dir); };
        hooks.showRoot = [this] { root = ui::showRoot(&window); };
        const bool ok = runTask(app::StartAppWrapper::startUp(hooks));
        window.show();
        return ok && root && QTest::qWaitForWindowExposed(&window);
    }

    ui::StateWrapper& state() const { return root->state(); }
    ui::Navigator& navigator() const { return *root->app()->navigator(); }
    template <class Screen>
    Screen* screen() const {
        return qobject_cast<Screen*>(navigator().currentScreen());
    }
    bool signedOut() const {
        auto* m = root->state().authMachine();
        return m && std::holds_alternative<auth::Empty>(m->state());
    }
};

// Service settings that reach nothing: no service listens on port 9.
inline app::ServiceConfig offlineConfig() {
    app::ServiceConfig c = app::ServiceConfig::defaults();
    c.apiBaseUrl = QStringLiteral("http://127.0.0.1:9/");
    c.realtimeHost = QStringLiteral("127.0.0.1");
    c.realtimePort = 9;
    c.realtimeTls = false;
    c.cabinetUrl = QStringLiteral("http://127.0.0.1:9/cabinet/");
    c.helpUrl = QStringLiteral("http://127.0.0.1:9/help/bots");
    c.updateFeedUrl = QStringLiteral("http://127.0.0.1:9/appcast.xml");
    return c;
}

}  // namespace testing_support
