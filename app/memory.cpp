#include "app/memory.h"
#include "core/worker_priority.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace app {

void releaseFreedMemorySoon() {
#if defined(__GLIBC__)
    // The allocator's locks are held while it trims: a window thread that
    // allocates meanwhile waits, tens of milliseconds at team scale. So the
    // trim waits until the operator works in another program.
    static QPointer<QTimer> timer;
    static bool due = false;
    if (!timer) {
        auto* app = QCoreApplication::instance();
        if (!app) return;
        timer = new QTimer(app);
        timer->setSingleShot(true);
        timer->setInterval(1000);
        const auto trimIfAway = [] {
            if (!due || QGuiApplication::applicationState() == Qt::ApplicationActive) return;
            due = false;
            core::onWorker([] { malloc_trim(0); });
        };
        QObject::connect(timer, &QTimer::timeout, app, [trimIfAway] {
            due = true;
            trimIfAway();
        });
        if (auto* gui = qobject_cast<QGuiApplication*>(app))
            QObject::connect(gui, &QGuiApplication::applicationStateChanged, timer, trimIfAway);
    }
    timer->start();
#endif
}

}  // namespace app
