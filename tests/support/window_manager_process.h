#pragma once
// openbox on the tests' X display, started and ready to manage windows.

#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QThread>

#include "support/run_program.h"

namespace testing_support {

// tools/window-manager-ready.sh, the one check the demo makes too.
inline bool windowManagerReady() {
    int code = -1;
    run(qEnvironmentVariable("ASSISTANT_TEST_SOURCE_DIR") + QStringLiteral("/tools/window-manager-ready.sh"), {}, &code);
    return code == 0;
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
