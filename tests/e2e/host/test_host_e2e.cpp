// The real program under a real X server: command line, module loading,
// start-up log, window, and the end of the process with its window.

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

#include "support/first_frame.h"
#include "support/run_program.h"
#include "support/window_manager_process.h"

namespace {
QString binDir() { return qEnvironmentVariable("ASSISTANT_BIN_DIR"); }
QString program() { return binDir() + "/zentaly_assistant"; }

using testing_support::run;

// The start-up lines in their order; a start that stops early prints a prefix of them.
const QStringList kStartupLines{
    "Start initializing DB", "DB initialized", "Configuring dependencies:", "Initialize authorization stores",
    "Is auth store registered = true", "Is authFields store registered = true",
    "Is auth repository registered = true", "Initialize data stores", "Initialize updater service",
    "Is update service registered = true", "Initialize window service", "Initialize key events service",
    "Dependencies configured, running app..."};
}  // namespace

class TestHostE2E : public QObject {
    Q_OBJECT
private slots:
    void commandLineWithoutDisplay() {
        QProcess p;
        auto env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        p.setProcessEnvironment(env);
        p.start(program(), {"--version"});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(p.readAllStandardOutput().startsWith("zentaly_assistant 1."));
        p.start(program(), {"--help"});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 0);
        const QByteArray help = p.readAllStandardOutput();
        QVERIFY(help.contains("ASSISTANT_API_BASE_URL"));
        QVERIFY(help.contains("--toggle") && help.contains("--show"));
        p.start(program(), {"--bogus"});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 2);
    }

    void moduleIsLoadedNotLinked() {
        const QString ldd = run("ldd", {program()});
        QVERIFY(ldd.contains("libQt6Widgets"));
        QVERIFY2(!ldd.contains("libApp"), qPrintable(ldd));
    }

    // The installed program finds its module in the install's lib folder.
    void runsFromTheInstallTree() {
        QTemporaryDir prefix, data;
        int code = -1;
        run("cmake", {"--install", binDir() + "/..", "--prefix", prefix.path()}, &code);
        QCOMPARE(code, 0);
        QVERIFY(QFile::exists(prefix.path() + "/share/applications/zentaly_assistant.desktop"));
        QVERIFY(QFile::exists(prefix.path() + "/share/icons/hicolor/128x128/apps/zentaly_assistant.png"));
        QProcess p;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("ASSISTANT_DATA_DIR", data.path());
        p.setProcessEnvironment(env);
        p.start(prefix.path() + "/bin/zentaly_assistant", {});
        QString out;
        QTRY_VERIFY_WITH_TIMEOUT((out += QString::fromUtf8(p.readAllStandardOutput())).contains("[assistant log] DB initialized"),
                                 15000);
        p.terminate();
        p.waitForFinished(5000);
    }

    // The real program started twice at once: one stays with its window, the
    // other raises it and ends. Its data folder and files are the user's alone.
    void twoStartsLeaveOneWithPrivateFiles() {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs an X server (./dev test provides Xvfb)");
        QTemporaryDir runtime, data;
        const mode_t savedMask = ::umask(022);
        const auto restoreMask = qScopeGuard([savedMask] { ::umask(savedMask); });
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("ASSISTANT_DATA_DIR", data.path() + "/made");
        for (int round = 0; round < 3; ++round) {
            QProcess a, b;
            for (QProcess* p : {&a, &b}) {
                p->setProcessEnvironment(env);
                p->start(program(), {});
            }
            QTRY_VERIFY_WITH_TIMEOUT(a.state() == QProcess::NotRunning || b.state() == QProcess::NotRunning, 30000);
            QProcess& second = a.state() == QProcess::NotRunning ? a : b;
            QProcess& first = &second == &a ? b : a;
            QCOMPARE(second.exitCode(), 0);
            QVERIFY(second.readAllStandardOutput().contains("already running"));
            QTRY_VERIFY_WITH_TIMEOUT(
                !run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(first.processId())}).trimmed().isEmpty(),
                15000);
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(data.path() + "/made/assistant_settings.box"), 15000);
            const auto mode = [](const QString& path) { return int(QFileInfo(path).permissions()); };
            const int userOnlyFile = int(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
            QCOMPARE(mode(data.path() + "/made"), userOnlyFile | int(QFile::ExeOwner | QFile::ExeUser));
            for (const QString& f : QDir(data.path() + "/made").entryList(QDir::Files))
                QVERIFY2(mode(data.path() + "/made/" + f) == userOnlyFile, qPrintable(f));
            first.terminate();
            QVERIFY(first.waitForFinished(10000));
        }
    }

    // The window's first frame already has a screen in it (the sign-in, or
    // why the start failed): no empty frame is painted before it.
    void firstFrameHasTheScreen_data() {
        QTest::addColumn<bool>("dataDirUsable");
        QTest::addColumn<QString>("screen");
        QTest::newRow("sign-in") << true << "authScreen";
        QTest::newRow("start failed") << false << "startupFailure";
    }
    void firstFrameHasTheScreen() {
        QFETCH(bool, dataDirUsable);
        QFETCH(QString, screen);
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs an X server (./dev test provides Xvfb)");
        QTemporaryDir runtime, data;
        if (!dataDirUsable) {
            QFile blocker(data.path() + "/file");
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("ASSISTANT_DATA_DIR", data.path() + (dataDirUsable ? "/made" : "/file/made"));
        env.insert("QT_LOGGING_RULES", "qt.widgets.painting=true");
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program(), {});
        QVERIFY(p.waitForStarted());
        const auto stop = qScopeGuard([&p] {
            p.terminate();
            p.waitForFinished(10000);
        });
        testing_support::FrameCounter frames(p, QStringLiteral("host::MainWindow"), screen);
        QTRY_VERIFY_WITH_TIMEOUT(frames.drawn(), 20000);
        QVERIFY2(frames.frame() == 1, qPrintable(QStringLiteral("the screen came in frame %1").arg(frames.frame())));
    }

    void startsShowsWindowAndEndsWithIt() {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs an X server (./dev test provides Xvfb)");
        // A window manager, so that closing the window is the ordinary close request.
        QProcess wm;
        const QString wmError = testing_support::startWindowManager(wm);
        QVERIFY2(wmError.isEmpty(), qPrintable(wmError));

        QTemporaryDir data;
        QProcess p;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("ASSISTANT_DATA_DIR", data.path());
        p.setProcessEnvironment(env);
        p.start(program(), {});
        QVERIFY(p.waitForStarted());

        // Window of the program's own process.
        QString windowId;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(windowId = run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(p.processId())})
                             .trimmed()
                             .section('\n', 0, 0))
                 .isEmpty(),
            15000);

        // The whole start-up sequence, in order, each line with the prefix.
        QStringList logged;
        QTRY_VERIFY_WITH_TIMEOUT(
            (logged += QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
             logged.contains("[assistant log] " + kStartupLines.last())),
            20000);
        QStringList startup;
        for (const QString& l : logged)
            if (l.startsWith("[assistant log] ") && kStartupLines.contains(l.mid(16))) startup << l.mid(16);
        QCOMPARE(startup, kStartupLines);

        // Closing the window (Alt+F4 through the window manager) ends the program.
        run("xdotool", {"windowactivate", "--sync", windowId});
        run("xdotool", {"key", "--window", windowId, "alt+F4"});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        wm.terminate();
        wm.waitForFinished(5000);
    }
};

QTEST_GUILESS_MAIN(TestHostE2E)
#include "test_host_e2e.moc"
