// From the shortcut to the pasted reply: the real program, a probe window
// that records what reaches it, Xvfb and openbox. The settings are written
// before each start, as the settings screen stores them.

#include "desktop_session.h"

using e2e::activeWindow;
using e2e::run;
using e2e::wmState;

namespace {
const QString kReply = "Could you please send me your order number? I will check its status right away.";
constexpr quint32 kSpace = 0x20, kK = 0x6b;
constexpr quint16 kShift = XCB_MOD_MASK_SHIFT, kCtrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
}  // namespace

class TestPasteE2E : public QObject {
    Q_OBJECT
    e2e::Session session;

    // From the probe: the shortcut, a search, Down to the first result, Enter.
    void copyOutFrom(e2e::Probe& probe, const QString& shortcut) {
        probe.activate();
        QTRY_COMPARE_WITH_TIMEOUT(wmState(session.window), QString("Iconic"), 5000);
        run("xdotool", {"key", shortcut});
        QTRY_COMPARE_WITH_TIMEOUT(wmState(session.window), QString("Normal"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), session.window, 5000);
        session.log.clear();
        run("xdotool", {"type", "--delay", "20", "Order status"});
        QTRY_VERIFY_WITH_TIMEOUT(session.logged("Search event - 'Order status'"), 5000);
        run("xdotool", {"key", "Down"});
        run("xdotool", {"key", "Return"});
        QTRY_COMPARE_WITH_TIMEOUT(wmState(session.window), QString("Iconic"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(e2e::clipboardText(), kReply, 5000);
    }

private slots:
    void initTestCase() { session.startDesktop(); }
    void cleanupTestCase() { session.stopAll(); }

    // Paste on and the operator's own shortcut, as stored before this start.
    void pastesIntoTheWindowTheOperatorCameFrom() {
        settings::Settings chosen;
        chosen.pasteIntoActiveWindow = true;
        chosen.showShortcut = "Ctrl+Alt+K";
        session.prepare(chosen);
        session.startProgram();
        // The stored shortcut is held from the start; the default one is left to other programs.
        QTRY_VERIFY_WITH_TIMEOUT(!e2e::comboIsFree(kK, kCtrlAlt), 5000);
        QVERIFY(e2e::comboIsFree(kSpace, kShift));

        e2e::Probe chat;
        chat.start("chat-probe");
        copyOutFrom(chat, "ctrl+alt+k");
        QTRY_COMPARE_WITH_TIMEOUT(chat.received(), kReply, 5000);
        QCOMPARE(activeWindow(), chat.window);
        QCOMPARE(e2e::clipboardText(), kReply);  // the clipboard keeps it too
    }

    // A terminal (by its WM_CLASS) gets Ctrl+Shift+V; Ctrl+V would arrive as "^V".
    void terminalsGetTheirPasteKeys() {
        e2e::Probe terminal;
        terminal.start("terminal-probe", true);
        QVERIFY(run("xprop", {"-id", terminal.window, "WM_CLASS"}).contains("\"xterm\""));
        copyOutFrom(terminal, "ctrl+alt+k");
        QTRY_COMPARE_WITH_TIMEOUT(terminal.received(), kReply, 5000);
    }

    // The window the operator came from closed meanwhile: the reply is only copied.
    void goneWindowOnlyCopies() {
        auto gone = std::make_unique<e2e::Probe>();
        gone->start("closing-probe");
        gone->activate();
        QTRY_COMPARE_WITH_TIMEOUT(wmState(session.window), QString("Iconic"), 5000);
        run("xdotool", {"key", "ctrl+alt+k"});
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), session.window, 5000);
        gone.reset();
        session.log.clear();
        run("xdotool", {"type", "--delay", "20", "Order status"});
        QTRY_VERIFY_WITH_TIMEOUT(session.logged("Search event - 'Order status'"), 5000);
        run("xclip", {"-i", "-selection", "clipboard", "/dev/null"});
        run("xdotool", {"key", "Down"});
        run("xdotool", {"key", "Return"});
        QTRY_COMPARE_WITH_TIMEOUT(e2e::clipboardText(), kReply, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(session.logged("the window it was meant for is gone"), 5000);
        QCOMPARE(session.program.state(), QProcess::Running);
    }

    // --toggle shows the running program, and hides it when shown.
    void toggleFromTheCommandLine() {
        const QString bin = qEnvironmentVariable("ASSISTANT_BIN_DIR") + "/zentaly_assistant";
        const auto toggle = [&] {
            QProcess p;
            p.setProcessEnvironment(session.environment());
            p.start(bin, {"--toggle"});
            QVERIFY(p.waitForFinished(15000));
            QCOMPARE(p.exitCode(), 0);
        };
        QTRY_COMPARE_WITH_TIMEOUT(wmState(session.window), QString("Iconic"), 5000);
        toggle();
        QTRY_COMPARE_WITH_TIMEOUT(wmState(session.window), QString("Normal"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), session.window, 5000);
        toggle();
        QTRY_COMPARE_WITH_TIMEOUT(wmState(session.window), QString("Iconic"), 5000);
        QCOMPARE(session.program.state(), QProcess::Running);
    }

    // After a restart with paste off (the default) and Shift+Space: copied, nothing typed.
    void withPasteOffNothingReachesTheProbe() {
        session.stopProgram();
        session.prepare(settings::Settings{});
        session.startProgram();
        QTRY_VERIFY_WITH_TIMEOUT(!e2e::comboIsFree(kSpace, kShift), 5000);
        QVERIFY(e2e::comboIsFree(kK, kCtrlAlt));
        e2e::Probe chat;
        chat.start("quiet-probe");
        copyOutFrom(chat, "shift+space");
        // The operator goes back and types a mark: it is all the probe ever got.
        chat.activate();
        run("xdotool", {"type", "#"});
        QTRY_COMPARE_WITH_TIMEOUT(chat.received(), QString("#"), 5000);
    }
};

QTEST_GUILESS_MAIN(TestPasteE2E)
#include "test_paste_e2e.moc"
