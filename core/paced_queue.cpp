#include "core/paced_queue.h"

#include <QMetaObject>
#include <QPointer>

namespace core {

void PacedQueue::push(std::function<void()> job) {
    waiting_.push_back(std::move(job));
    // A job that pushes more leaves them to the loop below.
    if (!running_) run();
}

void PacedQueue::run() {
    if (waiting_.empty()) return;
    const bool opening = !turnOpen_;
    if (opening) {
        turnOpen_ = true;
        turn_.start();
    }
    // A turn runs at least its first job, then as many as fit.
    bool first = opening;
    const qint64 budgetNs = std::chrono::nanoseconds(budget_).count();
    QPointer<PacedQueue> self(this);
    running_ = true;
    // Also when a job throws: the queue must not stay stopped.
    struct Done {
        QPointer<PacedQueue>& queue;
        bool opening;
        ~Done() {
            if (!queue) return;
            queue->running_ = false;
            // Queued after whatever the jobs posted, so that runs before the rest.
            if (opening)
                QMetaObject::invokeMethod(queue.data(), [q = queue.data()] { q->nextTurn(); }, Qt::QueuedConnection);
        }
    } done{self, opening};
    while (!waiting_.empty() && (first || turn_.nsecsElapsed() < budgetNs)) {
        first = false;
        const std::function<void()> job = std::move(waiting_.front());
        waiting_.pop_front();
        job();
        if (!self) return;  // a job may end what owns the queue
    }
}

void PacedQueue::nextTurn() {
    turnOpen_ = false;
    run();
}

}  // namespace core
