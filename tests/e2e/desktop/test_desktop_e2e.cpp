// The real program in a real X session with a window manager: placement,
// the system-wide shortcuts, minimising on blur, and the single instance.

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include "support/sandbox_process.h"
#include "support/run_program.h"
#include "support/window_manager_process.h"

namespace {
using testing_support::run;

// "Normal" or "Iconic", from the window manager's state property.
QString wmState(const QString& window) {
    const QString out = run("xprop", {"-id", window, "WM_STATE"});
    if (out.contains("Iconic")) return "Iconic";
    if (out.contains("Normal")) return "Normal";
    return out.trimmed();
}

// Whether this client can grab Escape on the root window (nobody else holds it).
bool escapeIsFree() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_key_symbols_t* syms = xcb_key_symbols_alloc(c);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(syms, 0xff1b);
    const xcb_keycode_t code = codes ? codes[0] : 0;
    free(codes);
    xcb_key_symbols_free(syms);
    auto cookie = xcb_grab_key_checked(c, 1, root, 0, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    xcb_generic_error_t* error = xcb_request_check(c, cookie);
    const bool free_ = !error;
    free(error);
    xcb_disconnect(c);
    return free_;
}
}  // namespace

class TestDesktopE2E : public QObject {
    Q_OBJECT
    QProcess wm;
    std::unique_ptr<testing_support::SandboxProcess> sandbox;
    QTemporaryDir data;
    QProcess program;
    QString window;

    QProcessEnvironment environment() {
        return sandbox->programEnvironment(data.path());
    }

private slots:
    void initTestCase() {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs an X server (./dev test provides Xvfb)");
        const QString wmError = testing_support::startWindowManager(wm);
        QVERIFY2(wmError.isEmpty(), qPrintable(wmError));
        sandbox = std::make_unique<testing_support::SandboxProcess>();
        program.setProcessEnvironment(environment());
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(qEnvironmentVariable("ASSISTANT_BIN_DIR") + "/zentaly_assistant", {});
        QVERIFY(program.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(
            !(window = run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(program.processId())})
                           .trimmed()
                           .section('\n', 0, 0))
                 .isEmpty(),
            20000);
    }

    void cleanupTestCase() {
        program.terminate();
        program.waitForFinished(5000);
        wm.terminate();
        wm.waitForFinished(5000);
    }

    void placedOnTheScreen() {
        // 1920 x 1080: half as wide, 70 % as high, a tenth right of centre.
        QTRY_VERIFY_WITH_TIMEOUT(run("xwininfo", {"-id", window}).contains("Width: 960"), 10000);
        const QString info = run("xwininfo", {"-id", window});
        QVERIFY2(info.contains("Absolute upper-left X:  672"), qPrintable(info));
        QVERIFY2(info.contains("Absolute upper-left Y:  162"), qPrintable(info));
        QVERIFY2(info.contains("Height: 756"), qPrintable(info));
        QVERIFY(run("xprop", {"-id", window, "_NET_WM_STATE"}).contains("_NET_WM_STATE_SKIP_TASKBAR"));
    }

    void escapeAndShiftSpace() {
        run("xdotool", {"windowactivate", "--sync", window});
        QTRY_COMPARE_WITH_TIMEOUT(wmState(window), QString("Normal"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!escapeIsFree(), 5000);  // held while the window has the focus
        run("xdotool", {"key", "Escape"});
        QTRY_COMPARE_WITH_TIMEOUT(wmState(window), QString("Iconic"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(escapeIsFree(), 5000);  // other programs get Escape again
        run("xdotool", {"key", "shift+space"});
        QTRY_COMPARE_WITH_TIMEOUT(wmState(window), QString("Normal"), 5000);
    }

    void anotherWindowTakesTheFocus() {
        QProcess other;
        other.start("xmessage", {"-name", "other-program", "another program"});
        QVERIFY(other.waitForStarted());
        QString otherWindow;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(otherWindow = run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "other-program"})
                                .trimmed()
                                .section('\n', 0, 0))
                 .isEmpty(),
            10000);
        run("xdotool", {"windowactivate", "--sync", window});
        QTRY_COMPARE_WITH_TIMEOUT(wmState(window), QString("Normal"), 5000);
        run("xdotool", {"windowactivate", otherWindow});
        QTRY_COMPARE_WITH_TIMEOUT(wmState(window), QString("Iconic"), 5000);
        other.kill();
        other.waitForFinished(3000);
    }

    void secondStartRaisesTheFirst() {
        QTRY_COMPARE_WITH_TIMEOUT(wmState(window), QString("Iconic"), 5000);
        QProcess second;
        second.setProcessEnvironment(environment());
        second.start(qEnvironmentVariable("ASSISTANT_BIN_DIR") + "/zentaly_assistant", {});
        QVERIFY(second.waitForFinished(15000));
        QCOMPARE(second.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(wmState(window), QString("Normal"), 5000);
        QCOMPARE(program.state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(TestDesktopE2E)
#include "test_desktop_e2e.moc"
