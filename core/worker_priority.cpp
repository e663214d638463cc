#include "core/worker_priority.h"

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace core {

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
