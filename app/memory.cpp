#include "app/memory.h"

#include <QGuiApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace app {

namespace {

#if defined(__GLIBC__)
// The allocator's locks are held while it trims: a window thread that
// allocates meanwhile waits, tens of milliseconds at team scale. So it
// trims while the operator works elsewhere.
void trimWhenAway() {
    static QPointer<QObject> waiting;
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app && QGuiApplication::applicationState() == Qt::ApplicationActive) {
        if (waiting) return;
        auto* once = new QObject(app);
        waiting = once;
        QObject::connect(app, &QGuiApplication::applicationStateChanged, once, [once](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) return;
            once->deleteLater();
            QThreadPool::globalInstance()->start([] { malloc_trim(0); });
        });
        return;
    }
    QThreadPool::globalInstance()->start([] { malloc_trim(0); });
}
#endif

}  // namespace

void releaseFreedMemorySoon() {
#if defined(__GLIBC__)
    static QPointer<QTimer> timer;
    if (!timer) {
        auto* app = QCoreApplication::instance();
        if (!app) return;
        timer = new QTimer(app);
        timer->setSingleShot(true);
        timer->setInterval(1000);
        QObject::connect(timer, &QTimer::timeout, app, &trimWhenAway);
    }
    timer->start();
#endif
}

}  // namespace app
