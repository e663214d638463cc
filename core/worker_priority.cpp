#include "core/worker_priority.h"

#include <QCoreApplication>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace core {

QThreadPool* workers() {
    static QBasicMutex lock;
    static QPointer<QThreadPool> pool;
    const QMutexLocker locked(&lock);
    if (!pool) {
        // Owned by the application when there is one, which then waits for
        // the work under way as it ends, as it does for the common pool.
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(QThread::idealThreadCount());
    }
    return pool;
}

void lowerWorkerPriority() {
#ifdef Q_OS_LINUX
    thread_local bool lowered = false;
    if (lowered) return;
    lowered = true;
    if (gettid() == getpid()) return;  // the process's first thread: the window's
    // Linux keeps the nice value per thread: `0` here is this thread alone.
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, 0);
    if (errno == 0 && now < kWorkerNice) setpriority(PRIO_PROCESS, 0, kWorkerNice);
#endif
}

}  // namespace core
