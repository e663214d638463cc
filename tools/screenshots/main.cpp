// Renders the screens as the operator sees them, for a look at the design:
// the real start-up and screens, fake platform services, no network.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextStream>
#include <functional>

#include "app/locator.h"
#include "app/platform.h"
#include "app/navigation_service.h"
#include "app/service_config.h"
#include "app/start_app_wrapper.h"
#include "auth/auth_machine.h"
#include "gpt_tab.h"
#include "main_view.h"
#include "quick_responses/machines.h"
#include "settings/settings_holder.h"
#include "storage/box_store.h"
#include "support/fake_platform.h"
#include "support/offline_config.h"
#include "support/run_task.h"
#include "ui/elements/window_frame_control.h"
#include "ui/shell/error_log.h"
#include "ui/shell/state_wrapper.h"
#include "ui/shell/zentaly_assistant.h"

namespace {

bool waitFor(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void settle() {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 120) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The window over a quiet desktop backdrop, so the shadows show.
QImage compose(QWidget& window, QWidget* popup, bool dark) {
    QImage img(window.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    QLinearGradient g(0, 0, img.width(), img.height());
    g.setColorAt(0, dark ? QColor(0x3B, 0x41, 0x4D) : QColor(0xD9, 0xE2, 0xEC));
    g.setColorAt(1, dark ? QColor(0x26, 0x2A, 0x33) : QColor(0xBF, 0xCB, 0xD9));
    p.fillRect(img.rect(), g);
    p.drawPixmap(0, 0, window.grab());
    if (popup && popup->isVisible()) p.drawPixmap(window.mapFromGlobal(popup->pos()), popup->grab());
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc < 2) {
        QTextStream(stderr) << "usage: assistant_screenshots DIR\n";
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);

    QTemporaryDir data;
    // Nothing leaves the machine.
    app::ServiceConfig config = testing_support::offlineConfig();
    config.dataDir = data.path();
    app::ServiceConfig::setCurrent(config);
    testing_support::FakePlatform platform;
    app::setPlatformRegistry(&platform.registry);

    QWidget window;
    window.setAttribute(Qt::WA_TranslucentBackground);
    window.resize(960, 756);
    ui::ZentalyAssistant* root = nullptr;
    app::StartAppWrapper::Hooks hooks;
    hooks.initBoxStore = [](const QString& dir) { storage::BoxStore::instance().init(dir); };
    hooks.showRoot = [&] { root = ui::showRoot(&window); };
    if (!testing_support::runTask(app::StartAppWrapper::startUp(hooks)) || !root) {
        QTextStream(stderr) << "start-up failed\n";
        return 1;
    }
    window.show();
    ui::StateWrapper& state = root->state();
    auto* machine = state.authMachine();
    if (!machine || !waitFor([&] { return std::holds_alternative<auth::Empty>(machine->state()); })) {
        QTextStream(stderr) << "the login form did not appear\n";
        return 1;
    }
    auto& navigation = *app::locator().get<app::NavigationService>();

    int written = 0;
    auto save = [&](const QString& name, QWidget* popup, bool dark) {
        settle();
        const QString file = QDir(out).filePath(name + QStringLiteral(".png"));
        if (compose(window, popup, dark).save(file)) ++written;
    };

    for (const bool dark : {false, true}) {
        root->app()->applyTheme(dark ? ui::Theme::darkTheme() : ui::Theme::lightTheme(), false);
        for (const QString lang : {QStringLiteral("en"), QStringLiteral("pt"), QStringLiteral("ru")}) {
            testing_support::runTask(state.settings().setLanguage(lang));
            const QString prefix = lang + (dark ? QStringLiteral("-dark-") : QStringLiteral("-light-"));

            machine->emitState(auth::Empty{});
            navigation.go(app::Screen::Auth);
            save(prefix + QStringLiteral("login"), nullptr, dark);
            testing_support::runTask(machine->login(QString(), QStringLiteral("  "), false));
            save(prefix + QStringLiteral("login-errors"), nullptr, dark);

            navigation.go(app::Screen::QuickResponses);
            state.progress().setProgress(qr::DownloadProgress{5, 2, 1500, 640});
            save(prefix + QStringLiteral("splash"), nullptr, dark);

            navigation.go(app::Screen::Settings);
            save(prefix + QStringLiteral("settings"), nullptr, dark);

            renderMainView(state, window, [&](const QString& name) { save(prefix + name, nullptr, dark); });

            state.errorLogs().save(QStringLiteral("Quick response 4121 could not be downloaded: the service answered 500."));
            state.errorLogs().save(
                QStringLiteral("Quick response 4187 could not be downloaded: the connection was closed.\n"
                               "The list \"Deliveries\" is incomplete until the next reload."));
            settle();
            ui::ErrorLogButton* button = nullptr;
            for (auto* b : window.findChildren<ui::ErrorLogButton*>())
                if (b->isVisible()) button = b;
            if (button) {
                button->openPopup();
                save(prefix + QStringLiteral("error-log"), button->popup(), dark);
                if (button->popup()) button->popup()->close();
            }
            state.errorLogs().clear();
            state.progress().clearProgress();

            renderGptTab([&](const QString& name, QWidget& tab, QWidget* popup) {
                settle();
                if (compose(tab, popup, dark).save(QDir(out).filePath(prefix + name + QStringLiteral(".png")))) ++written;
            });
        }
    }
    QTextStream(stdout) << written << " screenshots in " << out << "\n";
    return written == 30 + 48 + 18 ? 0 : 1;
}
