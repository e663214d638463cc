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
#include "support/offline_config.h"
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

}  // namespace testing_support
