#pragma once
// openbox on the tests' X display, started and ready to manage windows.

#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QThread>

#include "support/run_program.h"

namespace testing_support {

inline QString xprop(const QStringList& args) { return run(QStringLiteral("xprop"), args); }

// Its check window (not one left on the root by an earlier one that has
// ended) names it, and it has finished starting: the client list and work
// area come last, once it manages the windows already there.
inline bool windowManagerReady() {
    const QString root = xprop({QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK"),
                                QStringLiteral("_NET_CLIENT_LIST"), QStringLiteral("_NET_WORKAREA")});
    const QString check = root.section(QStringLiteral("window id # "), 1).section(QLatin1Char('\n'), 0, 0).trimmed();
    const bool allSet = !root.contains(QStringLiteral("not found")) && !root.contains(QStringLiteral("no such atom"));
    return !check.isEmpty() && allSet &&
           xprop({QStringLiteral("-id"), check, QStringLiteral("_NET_WM_NAME")}).contains(QStringLiteral("Openbox"));
}

// Empty once it manages windows; otherwise why not. A window mapped while
// the window manager is still starting can stay unmapped for good, so no
// test may show one before this returns.
inline QString startWindowManager(QProcess& wm) {
    // --replace: a window manager left over on this display is no reason to fail.
    wm.setProcessChannelMode(QProcess::ForwardedChannels);
    wm.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable"), QStringLiteral("--replace")});
    if (!wm.waitForStarted()) return QStringLiteral("openbox did not start: ") + wm.errorString();
    const QDeadlineTimer deadline(20000);
    while (!windowManagerReady()) {
        if (wm.state() != QProcess::Running) return QStringLiteral("openbox ended at start");
        if (deadline.hasExpired()) return QStringLiteral("openbox did not take the display within 20 s");
        QThread::msleep(50);
    }
    return {};
}

}  // namespace testing_support
