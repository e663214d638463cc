#pragma once
// The real program against the sandbox under Xvfb and openbox, with a signed-in
// operator and chosen settings written before it starts.

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include "auth/authorization_store.h"
#include "settings/settings_storage.h"
#include "storage/box_store.h"
#include "support/run_task.h"
#include "support/run_program.h"
#include "support/sandbox_process.h"
#include "support/window_manager_process.h"

namespace e2e {

using testing_support::run;

// "Normal" or "Iconic", from the window manager's state property.
inline QString wmState(const QString& window) {
    const QString out = run("xprop", {"-id", window, "WM_STATE"});
    if (out.contains("Iconic")) return "Iconic";
    if (out.contains("Normal")) return "Normal";
    return out.trimmed();
}

inline QString activeWindow() { return run("xdotool", {"getactivewindow"}).trimmed(); }

inline QString firstWindow(const QStringList& searchArgs) {
    return run("xdotool", QStringList{"search", "--onlyvisible"} + searchArgs).trimmed().section('\n', 0, 0);
}

// Whether this client can grab the combination on the root window (nobody else holds it).
inline bool comboIsFree(quint32 keysym, quint16 modifiers) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_key_symbols_t* syms = xcb_key_symbols_alloc(c);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(syms, keysym);
    const xcb_keycode_t code = codes ? codes[0] : 0;
    free(codes);
    xcb_key_symbols_free(syms);
    auto cookie = xcb_grab_key_checked(c, 1, root, modifiers, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    xcb_generic_error_t* error = xcb_request_check(c, cookie);
    const bool isFree = !error;
    free(error);
    xcb_disconnect(c);
    return isFree;
}

inline QString clipboardText() { return run("xclip", {"-o", "-selection", "clipboard"}); }

class Session {
public:
    QProcess wm;
    std::unique_ptr<testing_support::SandboxProcess> sandbox;
    QTemporaryDir data;
    QTemporaryDir config;  // XDG_CONFIG_HOME of the program
    QProcess program;
    QString window;
    QString log;

    void startDesktop() {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs an X server (./dev test provides Xvfb)");
        const QString wmError = testing_support::startWindowManager(wm);
        QVERIFY2(wmError.isEmpty(), qPrintable(wmError));
        sandbox = std::make_unique<testing_support::SandboxProcess>();
    }

    QProcessEnvironment environment() {
        auto env = sandbox->programEnvironment(data.path());
        env.insert("XDG_CONFIG_HOME", config.path());
        return env;
    }

    // The operator signed in before (the token in the box and the keychain),
    // and the settings as given; the program must not be running.
    void prepare(const settings::Settings& chosen) {
        const auto answer = sandbox->request(
            "POST", QUrl(sandbox->apiBaseUrl() + "v1/tokens"),
            QJsonObject{{"email", sandbox->email()}, {"password", sandbox->password()}, {"appId", "webchat"}});
        QCOMPARE(answer.status, 200);
        const auto token = core::fromJson<auth::AuthResponseData>(answer.body.toObject().value("data").toObject());
        storage::BoxStore boxes;
        boxes.init(data.path());
        auth::AuthorizationStore store(auth::AuthorizationStore::kBoxName, boxes);
        testing_support::runTask(store.init());
        testing_support::runTask(store.write(token));
        settings::SettingsStorage settingsStore(boxes);
        testing_support::runTask(settingsStore.init());
        testing_support::runTask(settingsStore.update(chosen));
    }

    // Started, its window found, the quick responses shown.
    void startProgram(QStringList env = {}) {
        auto e = environment();
        for (const QString& kv : env) e.insert(kv.section('=', 0, 0), kv.section('=', 1));
        program.setProcessEnvironment(e);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(qEnvironmentVariable("ASSISTANT_BIN_DIR") + "/zentaly_assistant", {});
        QVERIFY(program.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(!(window = firstWindow({"--pid", QString::number(program.processId())})).isEmpty(),
                                 20000);
        // Shown and given the focus at start, so that another window taking it minimises it.
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), window, 10000);
        // Downloaded on a first start, taken from the cache and brought up to date on a later one.
        QTRY_VERIFY_WITH_TIMEOUT(
            logged("Already initialized, showing tree view") || logged("up to date with the service"), 30000);
    }

    bool logged(const QString& line) {
        log += QString::fromUtf8(program.readAllStandardOutput());
        return log.contains(line);
    }

    void stopProgram() {
        program.terminate();
        program.waitForFinished(10000);
        log.clear();
    }

    void stopAll() {
        stopProgram();
        sandbox.reset();
        wm.terminate();
        wm.waitForFinished(5000);
    }
};

// A probe window that records what is typed or pasted into it.
class Probe {
public:
    QProcess process;
    QTemporaryDir dir;
    QString window;

    void start(const QString& title, bool terminal = false) {
        QStringList args{"--out", file(), "--title", title};
        if (terminal) args << "--terminal";
        process.start(qEnvironmentVariable("ASSISTANT_BIN_DIR") + "/assistant_paste_probe", args);
        QVERIFY(process.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(!(window = firstWindow({"--name", "^" + title + "$"})).isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(file()), 10000);
    }
    ~Probe() {
        process.kill();
        process.waitForFinished(3000);
    }
    QString file() const { return dir.path() + "/received.txt"; }
    QString received() const {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString("(unreadable)");
    }
    // The probe in front, with the keyboard focus.
    void activate() {
        run("xdotool", {"windowactivate", "--sync", window});
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), window, 5000);
    }
};

}  // namespace e2e
