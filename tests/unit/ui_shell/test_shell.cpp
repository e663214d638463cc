// The shell on the program's real start-up, offline: screens, language,
// the wiring of the shared holders, the splash and the settings actions.

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QScopeGuard>
#include <QtTest>

#include "app/async.h"
#include "app/error_logs_holder.h"
#include "app/navigation_service.h"
#include "app/ui_holders.h"
#include "chat_gpt/gpt_holder.h"
#include "quick_responses/machines.h"
#include "settings/settings_holder.h"
#include "settings/settings_storage.h"
#include "shell_harness.h"
#include "support/log_capture.h"
#include "ui/elements/custom_check_box.h"
#include "ui/elements/pick_language.h"
#include "ui/elements/progress_indicator.h"
#include "ui/elements/window_frame_control.h"
#include "ui/screens/auth_screen/auth_screen.h"
#include "ui/screens/settings/settings_screen.h"
#include "ui/shell/error_log.h"
#include "ui/screens/quick_responses/quick_responses_screen.h"
#include "ui/shell/splash_screen.h"
#include "ui/shell/update_dialog.h"

using testing_support::runTask;

namespace {
// The texts of a text field's own context menu, from the toolkit.
QStringList contextMenuTexts(QWidget* editor) {
    std::unique_ptr<QMenu> menu;
    if (auto* line = qobject_cast<QLineEdit*>(editor)) menu.reset(line->createStandardContextMenu());
    if (auto* plain = qobject_cast<QPlainTextEdit*>(editor)) menu.reset(plain->createStandardContextMenu());
    QStringList texts;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) texts << a->text().section(QLatin1Char('\t'), 0, 0);
    return texts;
}

app::NavigationService& navigation() { return *app::locator().get<app::NavigationService>(); }

ui::UpdateDialog* openUpdateDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<ui::UpdateDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
}
}  // namespace

class TestShell : public QObject {
    Q_OBJECT
    testing_support::ShellHarness shell;
    QStringList startLog;

private slots:
    void initTestCase() {
        // The offline services fail to connect; that is expected here.
        app::setErrorHandler([](std::exception_ptr) {});
        testing_support::LogCapture log;
        QVERIFY(shell.start(testing_support::offlineConfig()));
        QTRY_VERIFY(shell.signedOut());
        startLog = log.lines;
    }
    void cleanupTestCase() { app::setErrorHandler({}); }

    void startsOnTheLoginScreen() {
        const qsizetype at = startLog.indexOf("Dependencies configured, running app...");
        QVERIFY(at >= 0);
        QCOMPARE(startLog.mid(at + 1, 4), (QStringList{"Preparing services...", "Preparing authorization service",
                                                         "Preparing quick responses service",
                                                         "Necessary services prepared"}));
        auto* screen = shell.screen<ui::AuthScreen>();
        QVERIFY(screen);
        QTRY_VERIFY(screen->body());
        QCOMPARE(screen->body()->languagePicker()->currentIndex(), 0);
        QVERIFY(!ui::isDark());
        // The tray follows once the settings are read.
        QTRY_COMPARE(shell.platform.tray->menu.size(), 2);
        QCOMPARE(shell.platform.tray->menu.at(0).label, QStringLiteral("Open App"));
        // Code outside the screens reaches the same holders.
        QCOMPARE(ui::navigatorContext(), &shell.state());
        QCOMPARE(app::errorLogsHolder(), &shell.state().errorLogs());
    }

    // Choosing a language retranslates the screen in place, the tray menu
    // follows, the choice is stored; an unknown code selects nothing and shows English.
    void languageSwitchKeepsTheScreen() {
        auto* screen = shell.screen<ui::AuthScreen>();
        QTRY_VERIFY(screen && screen->body());
        ui::AuthBody* body = screen->body();
        ui::PickLanguage* picker = body->languagePicker();
        QCOMPARE(picker->focusPolicy(), Qt::NoFocus);
        QCOMPARE(picker->itemText(1), QStringLiteral("🇵🇹 pt"));

        emit picker->activated(1);
        QTRY_COMPARE(body->loginButton()->text(), QStringLiteral("Conecte-se"));
        QCOMPARE(body->passwordField()->editor()->property("placeholderText").toString(), QStringLiteral("Senha"));
        // The toolkit's own texts follow: the fields' context menu.
        QWidget* email = body->emailField()->editor();
        QCOMPARE(contextMenuTexts(email).value(0), QStringLiteral("&Desfazer"));
        QCOMPARE(shell.screen<ui::AuthScreen>(), screen);
        QCOMPARE(screen->body(), body);
        QTRY_COMPARE(shell.platform.tray->menu.at(0).label, QStringLiteral("Abrir aplicativo"));
        const auto stored = runTask(app::locator().get<settings::SettingsStorage>()->get());
        QCOMPARE(stored.locale, QStringLiteral("pt"));

        runTask(shell.state().settings().setLanguage(QStringLiteral("ru")));
        QTRY_COMPARE(body->remainBox()->text(), QStringLiteral("Оставаться в системе"));
        QCOMPARE(picker->currentIndex(), 2);
        QCOMPARE(contextMenuTexts(email).value(0), QStringLiteral("&Отменить действие"));

        runTask(shell.state().settings().setLanguage(QStringLiteral("de")));
        QCOMPARE(picker->currentIndex(), -1);
        QTRY_COMPARE(body->loginButton()->text(), QStringLiteral("Log In"));
        QCOMPARE(contextMenuTexts(email).value(0), QStringLiteral("&Undo"));
        QCOMPARE(shell.screen<ui::AuthScreen>(), screen);

        runTask(shell.state().settings().setLanguage(QStringLiteral("en")));
        QCOMPARE(picker->currentIndex(), 0);
    }

    // The screen shown before the sign-in is known is kept when the sign-in
    // asks for that same screen (not built twice), and replaced when it asks
    // for the other one; after that, each request builds its screen anew.
    void firstScreenIsKeptWhenTheSignInConfirmsIt() {
        ui::Navigator& nav = shell.navigator();
        const auto restore = qScopeGuard([&nav] { nav.go(app::Screen::Auth); });
        nav.goFirst(app::Screen::QuickResponses);
        QWidget* first = nav.currentScreen();
        QVERIFY(qobject_cast<ui::QuickResponsesScreen*>(first));
        navigation().go(app::Screen::QuickResponses);
        QCOMPARE(nav.currentScreen(), first);
        navigation().go(app::Screen::QuickResponses);
        QVERIFY(nav.currentScreen() != first);

        nav.goFirst(app::Screen::QuickResponses);
        navigation().go(app::Screen::Auth);
        QVERIFY(shell.screen<ui::AuthScreen>());
    }

    // Every sign-in resets the progress and starts the loading again; the
    // download's progress reaches the progress holder unchanged.
    void holdersAreWired() {
        auto& state = shell.state();
        testing_support::LogCapture log;
        for (int round = 0; round < 2; ++round) {
            state.progress().setProgress(qr::DownloadProgress{3, 1, 0, 0});
            state.authMachine()->emitState(auth::AuthSuccess{});
            QCOMPARE(state.progress().state(), qr::DownloadProgress{});
        }
        QTRY_COMPARE(log.lines.count("!!! ON INITIAL LOADING EVENT INIT PUSHER SUBSCRIBE"), 2);
        // The neural-network holder was started (offline, its load fails).
        QVERIFY(state.gpt().botsState() != gpt::GptLoadingState::initial);

        const qr::DownloadProgress p{5, 2, 40, 7};
        state.quickResponses().emitState(qr::QuickResponsesDownloadProgressState{p});
        QCOMPARE(state.progress().state(), p);
        state.quickResponses().emitState(qr::QuickResponsesInitialLoadingState{});
        QCOMPARE(state.progress().state(), qr::DownloadProgress{});
        state.authMachine()->emitState(auth::Empty{});
    }

    // The splash shows the progress; its refresh button shows "Initializing"
    // at once and then asks for everything again.
    void splashFollowsProgressAndRefreshes() {
        auto& state = shell.state();
        state.quickResponses().emitState(qr::QuickResponsesIdleState{});
        navigation().go(app::Screen::QuickResponses);
        auto* screen = shell.screen<ui::QuickResponsesScreen>();
        QVERIFY(screen);
        auto* splash = qobject_cast<ui::InitialSplashScreen*>(screen->content());
        QVERIFY(splash);
        ui::LoadingInfo* info = splash->info();
        QCOMPARE(info->progressLabel()->text(), QStringLiteral("Initializing"));
        QVERIFY(info->detailsLabel()->isHidden());
        QVERIFY(info->frameControl()->title() == nullptr);

        state.progress().setProgress(qr::DownloadProgress{4, 1, 2000, 1500});
        QTRY_COMPARE(info->progressLabel()->text(), QStringLiteral("Loading... 44 %"));
        QVERIFY(!info->detailsLabel()->isHidden());
        QCOMPARE(info->detailsLabel()->text(), QStringLiteral("Categories 1 of 4\nQuick Responses 1.5K of 2K"));

        bool reloading = false;
        const int id = state.quickResponses().addListener([&](const qr::QuickResponsesState& s) {
            if (std::holds_alternative<qr::QuickResponsesInitialLoadingState>(s)) reloading = true;
        });
        QTest::mouseClick(info->refreshButton(), Qt::LeftButton);
        QCOMPARE(info->progressLabel()->text(), QStringLiteral("Initializing"));
        QTRY_VERIFY(reloading);
        state.quickResponses().removeListener(id);
    }

    // A download reports every response: the splash shows the last state
    // now and then (LoadingInfo::kProgressMs), not each one as it comes. The
    // hidden details line takes its space with it.
    void splashShowsProgressNowAndThen() {
        auto& state = shell.state();
        state.progress().clearProgress();
        state.quickResponses().emitState(qr::QuickResponsesIdleState{});
        navigation().go(app::Screen::QuickResponses);
        auto* splash = qobject_cast<ui::InitialSplashScreen*>(shell.screen<ui::QuickResponsesScreen>()->content());
        QVERIFY(splash);
        ui::LoadingInfo* info = splash->info();
        auto* spinner = info->findChild<ui::ProgressIndicator*>();
        QVERIFY(spinner);
        QVERIFY(QTest::qWaitForWindowExposed(info->window()));
        const auto gap = [&] {
            info->layout()->activate();
            return spinner->geometry().top() - info->progressLabel()->geometry().bottom() - 1;
        };
        QVERIFY(info->detailsLabel()->isHidden());
        const int hiddenGap = gap();
        const int spacing = info->layout()->spacing();
        // The 30 pixels above the spinner and the layout's spacing, no more.
        QCOMPARE(hiddenGap, 30 + spacing);

        for (int done = 1; done <= 2000; ++done) state.progress().setProgress(qr::DownloadProgress{4, 1, 2000, done});
        QCOMPARE(info->progressLabel()->text(), QStringLiteral("Initializing"));
        QTRY_COMPARE(info->detailsLabel()->text(), QStringLiteral("Categories 1 of 4\nQuick Responses 2K of 2K"));
        QCOMPARE(info->progressLabel()->text(), QStringLiteral("Loading... 50 %"));
        QCOMPARE(gap(), hiddenGap + info->detailsLabel()->height() + spacing);

        // A change of the loading state is not held back.
        state.quickResponses().emitState(qr::QuickResponsesFailureState{QStringLiteral("Failed.")});
        QVERIFY(info->tryAgainButton()->isVisibleTo(info));
        state.progress().clearProgress();
        state.quickResponses().emitState(qr::QuickResponsesIdleState{});
        QCOMPARE(info->progressLabel()->text(), QStringLiteral("Initializing"));
    }

    // A failed download: the splash says why, the spinner goes, and "Try
    // again" has the keyboard focus, so Enter asks for everything again.
    void splashSaysWhyADownloadFailed() {
        auto& state = shell.state();
        navigation().go(app::Screen::QuickResponses);
        auto* screen = shell.screen<ui::QuickResponsesScreen>();
        const QString why = QStringLiteral("The quick responses could not be downloaded: the service answered with error 503.");
        state.quickResponses().emitState(qr::QuickResponsesFailureState{why});
        auto* splash = qobject_cast<ui::InitialSplashScreen*>(screen->content());
        QVERIFY(splash);
        ui::LoadingInfo* info = splash->info();
        QCOMPARE(info->failureLabel()->text(), why);
        QVERIFY(info->failureLabel()->isVisibleTo(info));
        QVERIFY(!info->progressLabel()->isVisibleTo(info));
        QVERIFY(info->tryAgainButton()->isVisibleTo(info));
        QCOMPARE(info->tryAgainButton()->text(), QStringLiteral("Try again"));
        shell.window.activateWindow();
        QTRY_COMPARE(QApplication::focusWidget(), info->tryAgainButton());

        bool reloading = false;
        const int id = state.quickResponses().addListener([&](const qr::QuickResponsesState& s) {
            if (std::holds_alternative<qr::QuickResponsesInitialLoadingState>(s)) reloading = true;
        });
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(reloading);
        QVERIFY(!info->tryAgainButton()->isVisibleTo(info));
        QVERIFY(info->progressLabel()->isVisibleTo(info));
        state.quickResponses().removeListener(id);
    }

    // A saved message brings the red icon into the current screen's frame.
    void errorLogReachesTheScreen() {
        navigation().go(app::Screen::Auth);
        auto* screen = shell.screen<ui::AuthScreen>();
        QTRY_VERIFY(screen->body());
        ui::ErrorLogButton* button = screen->body()->frameControl()->errorLogButton();
        QVERIFY(!button->isVisibleTo(screen));
        app::errorLogsHolder()->save(QStringLiteral("Quick response 12 could not be downloaded"));
        QVERIFY(button->isVisibleTo(screen));
        app::errorLogsHolder()->clear();
        QVERIFY(!button->isVisibleTo(screen));
    }

    // "Check update" asks the framework in the foreground each time and shows
    // its answer; "Update categories" reloads and goes to the main screen.
    void settingsActions() {
        navigation().go(app::Screen::Settings);
        auto* screen = shell.screen<ui::SettingsScreen>();
        QVERIFY(screen);
        QCOMPARE(screen->versionLabel()->text(), QStringLiteral("Current version 1.2.3"));
        QVERIFY(screen->frameControl()->backButton());
        QCOMPARE(screen->frameControl()->title()->text(), QStringLiteral("Settings"));

        auto& updates = *shell.platform.updates;
        updates.checks.clear();
        updates.answer = {};
        updates.answer.ok = true;
        updates.answer.updateAvailable = true;
        updates.answer.latest.version = QStringLiteral("2.0.0");
        updates.answer.latest.infoUrl = QUrl(QStringLiteral("http://127.0.0.1:9/releases/2.0.0"));
        QTest::mouseClick(screen->checkUpdateButton(), Qt::LeftButton);
        QTRY_VERIFY(openUpdateDialog());
        ui::UpdateDialog* dialog = openUpdateDialog();
        QVERIFY(dialog->downloadButton());
        QTest::mouseClick(dialog->downloadButton(), Qt::LeftButton);
        QCOMPARE(shell.platform.urlOpener->opened.last(), updates.answer.latest.infoUrl);
        QTRY_VERIFY(!openUpdateDialog());

        updates.answer = {};
        updates.answer.ok = true;
        QTest::mouseClick(screen->checkUpdateButton(), Qt::LeftButton);
        QTRY_VERIFY(openUpdateDialog());
        QVERIFY(!openUpdateDialog()->downloadButton());
        openUpdateDialog()->close();
        QCOMPARE(updates.checks, (QList<bool>{false, false}));

        auto& state = shell.state();
        state.progress().setProgress(qr::DownloadProgress{2, 1, 0, 0});
        bool reloading = false;
        const int id = state.quickResponses().addListener([&](const qr::QuickResponsesState& s) {
            if (std::holds_alternative<qr::QuickResponsesInitialLoadingState>(s)) reloading = true;
        });
        QTest::mouseClick(screen->updateCategoriesButton(), Qt::LeftButton);
        QCOMPARE(state.progress().state(), qr::DownloadProgress{});
        QTRY_VERIFY(reloading);
        QTRY_VERIFY(shell.screen<ui::QuickResponsesScreen>());
        state.quickResponses().removeListener(id);

        // The back arrow leads to the main screen.
        navigation().go(app::Screen::Settings);
        QTest::mouseClick(shell.screen<ui::SettingsScreen>()->frameControl()->backButton(), Qt::LeftButton);
        QVERIFY(shell.screen<ui::QuickResponsesScreen>());
    }
};

QTEST_MAIN(TestShell)
#include "test_shell.moc"
