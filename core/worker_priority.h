#pragma once

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>
#include <utility>

#include "core/worker_memory.h"

namespace core {

// Lowers the calling thread's scheduling priority, once per thread, so that
// work on it gives way to the window's thread. The window's own thread is
// never lowered.
void lowerWorkerPriority();

// The nice value workers run at: enough that the window's thread wins a
// contended core about nine times in ten, while workers still get every idle one.
inline constexpr int kWorkerNice = 10;

// Runs `f` on a worker of `pool` as background work: below the window's
// thread, on a heap of large pages.
template <class F>
auto onWorker(QThreadPool* pool, F f) {
    return QtConcurrent::run(pool, [f = std::move(f)]() mutable {
        lowerWorkerPriority();
        useLargePagesForWorkerHeap();
        return f();
    });
}
// The pool background work runs on by default, never Qt's common pool: Qt
// splits large fills and image conversions of the window's paint over the
// common pool and waits for them on the window's thread, so background work
// there would hold the window's paint until it ends.
QThreadPool* workers();

// The same on the background pool.
template <class F>
auto onWorker(F f) {
    return onWorker(workers(), std::move(f));
}

// Frees `value` on a worker of `pool` (the background pool by default): the
// last share of a large list is milliseconds of freeing the window's thread
// need not spend.
template <class T>
void letGoOnWorker(T value, QThreadPool* pool = workers()) {
    onWorker(pool, [held = std::make_shared<T>(std::move(value))]() mutable { held.reset(); });
}

}  // namespace core
