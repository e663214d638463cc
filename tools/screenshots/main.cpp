// Renders the screens as the operator sees them, for a look at the design:
// the real start-up and screens, fake platform services, no network.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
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
#include "quick_responses/quick_response_repository.h"
#include "settings/settings_holder.h"
#include "storage/box_store.h"
#include "support/fake_platform.h"
#include "support/offline_config.h"
#include "support/run_task.h"
#include "ui/elements/window_frame_control.h"
#include "ui/shell/error_log.h"
#include "ui/shell/splash_screen.h"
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

    int written = 0, expected = 0;
    QStringList missed;  // states that did not come about: no image is better than a wrong one
    auto save = [&](const QString& name, QWidget* popup, bool dark) {
        ++expected;
        settle();
        const QString file = QDir(out).filePath(name + QStringLiteral(".png"));
        if (compose(window, popup, dark).save(file)) ++written;
    };
    auto& quickResponses = state.quickResponses();
    auto splash = [&]() -> ui::LoadingInfo* {
        for (auto* s : window.findChildren<ui::InitialSplashScreen*>())
            if (s->isVisible()) return s->info();
        return nullptr;
    };
    // The download fails at once against the unreachable service, not after the retries.
    if (auto repository = std::dynamic_pointer_cast<qr::QuickResponseRepository>(state.quickResponseRepository()))
        repository->setRetryDelays({});

    for (const bool dark : {false, true}) {
        root->app()->applyTheme(dark ? ui::Theme::darkTheme() : ui::Theme::lightTheme(), false);
        for (const QString lang : {QStringLiteral("en"), QStringLiteral("pt"), QStringLiteral("ru")}) {
            testing_support::runTask(state.settings().setLanguage(lang));
            const QString prefix = lang + (dark ? QStringLiteral("-dark-") : QStringLiteral("-light-"));

            machine->emitState(auth::Empty{});
            navigation.go(app::Screen::Auth);
            // Active, as when the operator looks at it: the field with the focus shows it.
            QApplication::setActiveWindow(&window);
            save(prefix + QStringLiteral("login"), nullptr, dark);
            testing_support::runTask(machine->login(QString(), QStringLiteral("  "), false));
            save(prefix + QStringLiteral("login-errors"), nullptr, dark);

            // The splash as a download starts (no counts yet), then with its counts.
            testing_support::runTask(state.quickResponseRepository()->clear());
            state.progress().clearProgress();
            quickResponses.emitState(qr::QuickResponsesDownloadProgressState{});
            navigation.go(app::Screen::QuickResponses);
            if (waitFor([&] { return splash() != nullptr; }))
                save(prefix + QStringLiteral("splash-start"), nullptr, dark);
            else
                missed << prefix + QStringLiteral("splash-start");
            state.progress().setProgress(qr::DownloadProgress{5, 2, 1500, 640});
            quickResponses.emitState(qr::QuickResponsesDownloadProgressState{state.progress().state()});
            if (waitFor([&] { return splash() && splash()->detailsLabel()->isVisible(); }))
                save(prefix + QStringLiteral("splash"), nullptr, dark);
            else
                missed << prefix + QStringLiteral("splash");

            // A real download against the unreachable service: the failure the
            // program really shows and writes to the error log.
            state.progress().clearProgress();
            quickResponses.add(qr::QuickResponseUpdateEvent{});
            const bool failed = waitFor(
                [&] { return std::holds_alternative<qr::QuickResponsesFailureState>(quickResponses.state()) && splash(); },
                15000);
            if (failed) {
                save(prefix + QStringLiteral("splash-failure"), nullptr, dark);
                ui::ErrorLogButton* button = nullptr;
                for (auto* b : window.findChildren<ui::ErrorLogButton*>())
                    if (b->isVisible()) button = b;
                if (button) {
                    button->openPopup();
                    save(prefix + QStringLiteral("error-log"), button->popup(), dark);
                    if (button->popup()) button->popup()->close();
                } else {
                    missed << prefix + QStringLiteral("error-log");
                }
            } else {
                missed << prefix + QStringLiteral("splash-failure") << prefix + QStringLiteral("error-log");
            }
            state.errorLogs().clear();

            navigation.go(app::Screen::Settings);
            save(prefix + QStringLiteral("settings"), nullptr, dark);

            renderMainView(state, window, [&](const QString& name) { save(prefix + name, nullptr, dark); });
            state.progress().clearProgress();

            renderGptTab([&](const QString& name, QWidget& tab, QWidget* popup) {
                ++expected;
                settle();
                if (compose(tab, popup, dark).save(QDir(out).filePath(prefix + name + QStringLiteral(".png")))) ++written;
            });
        }
    }
    QTextStream(stdout) << written << " screenshots in " << out << "\n";
    if (!missed.isEmpty()) QTextStream(stderr) << "not reached, not saved: " << missed.join(QStringLiteral(", ")) << "\n";
    return written == expected && missed.isEmpty() ? 0 : 1;
}
