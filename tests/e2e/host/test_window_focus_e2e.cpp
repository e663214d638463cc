// The main window's reaction to losing the focus, on a real X server with a
// window manager: a window of the program's own (the update result) keeps it
// up; another program taking the focus minimises it.

#include <QDialog>
#include <QLabel>
#include <QProcess>
#include <QtTest>

#include "app/locator.h"
#include "app/platform.h"
#include "host/services/screen_geometry_qt.h"
#include "host/services/window_manager_x11.h"
#include "services/desktop/window_manager.h"
#include "support/fake_platform.h"
#include "support/run_task.h"
#include "support/run_program.h"
#include "support/window_manager_process.h"
#include "ui/shell/focus_service.h"

namespace {

using testing_support::run;

// Another program: a plain window with a known title, until stdin closes.
int runOtherProgram() {
    QWidget w;
    w.setWindowTitle(QStringLiteral("another-program"));
    w.resize(300, 200);
    w.show();
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [] { QCoreApplication::quit(); });
    return QApplication::exec();
}

// The window services of the program on `main`, and its window placed and shown by them.
std::unique_ptr<desktop::WindowManagerLinux> placeAsTheProgramDoes(testing_support::FakePlatform& platform,
                                                                  QWidget& main) {
    platform.registry.registerService(std::make_shared<host::WindowManagerX11>(&main));
    platform.registry.registerService(std::make_shared<host::ScreenGeometryQt>());
    app::setPlatformRegistry(&platform.registry);
    app::Locator::resetInstance("nix");
    auto focus = std::make_shared<ui::FocusService>();
    app::locator().singleton<app::IFocusService>({}, [focus] { return focus; });
    auto manager = std::make_unique<desktop::WindowManagerLinux>();
    testing_support::runTask(manager->init());
    return manager;
}

}  // namespace

class TestWindowFocusE2E : public QObject {
    Q_OBJECT
    QProcess wm;

private slots:
    void initTestCase() {
        QVERIFY2(QGuiApplication::platformName() == "xcb", "needs an X server (./dev test provides Xvfb)");
        const QString wmError = testing_support::startWindowManager(wm);
        QVERIFY2(wmError.isEmpty(), qPrintable(wmError));
    }
    void cleanupTestCase() {
        wm.terminate();
        wm.waitForFinished(5000);
    }

    // The program shows its window before its options arrive. Applying them
    // must keep the native window: remaking it while shown unmapped and mapped
    // it again within milliseconds, and openbox lost about one map in ten, so
    // the window never appeared.
    void optionsAppliedToAShownWindowKeepItsNativeWindow() {
        testing_support::FakePlatform platform;
        QWidget main;
        main.setWindowTitle(QStringLiteral("assistant-shown-first"));
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        const WId before = main.winId();
        const auto manager = placeAsTheProgramDoes(platform, main);
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QCOMPARE(main.winId(), before);
        QVERIFY(main.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(main.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
        const QString id = QString::number(before);
        QTRY_VERIFY_WITH_TIMEOUT(run("xprop", {"-id", id, "WM_STATE"}).contains("Normal"), 5000);
        QVERIFY(run("xprop", {"-id", id, "_NET_WM_STATE"}).contains("_NET_WM_STATE_ABOVE"));
        // Motif hints: decorations named (flag 2) and none of them.
        QVERIFY(run("xprop", {"-id", id, "_MOTIF_WM_HINTS"}).contains("= 0x2, 0x1, 0x0"));
    }

    void ownWindowKeepsItUpAnotherProgramMinimisesIt() {
        testing_support::FakePlatform platform;
        QWidget main;
        main.setWindowTitle(QStringLiteral("assistant-main"));
        const auto manager = placeAsTheProgramDoes(platform, main);
        QVERIFY(QTest::qWaitForWindowActive(&main));

        // The update result, as the settings screen opens it.
        auto* dialog = new QDialog(&main);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        new QLabel(QStringLiteral("You're up to date"), dialog);
        dialog->setModal(true);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        QTest::qWait(600);  // past the toolkit's focus-out delay
        QVERIFY(!main.isMinimized());
        QVERIFY(dialog->isVisible() && dialog->isActiveWindow());
        QVERIFY(run("xprop", {"-id", QString::number(main.winId()), "WM_STATE"}).contains("Normal"));

        // Closed again: the main window has the focus back and stays up.
        dialog->close();
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QVERIFY(!main.isMinimized());

        // The dialog again, then another program takes the focus from it.
        dialog = new QDialog(&main);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        QProcess other;
        other.start(QCoreApplication::applicationFilePath(), {"--other"});
        QVERIFY(other.waitForStarted());
        QString otherWindow;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(otherWindow = run("xdotool", {"search", "--onlyvisible", "--name", "another-program"}).trimmed()).isEmpty(),
            10000);
        run("xdotool", {"windowactivate", "--sync", otherWindow.section('\n', 0, 0)});
        QTRY_VERIFY_WITH_TIMEOUT(main.isMinimized(), 5000);
        other.closeWriteChannel();
        QVERIFY(other.waitForFinished(5000));
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc == 2 && qstrcmp(argv[1], "--other") == 0) return runOtherProgram();
    TestWindowFocusE2E test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_window_focus_e2e.moc"
