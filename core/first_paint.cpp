#include "core/first_paint.h"

#include <QPromise>
#include <QTimer>
#include <memory>

namespace core {

namespace {
std::unique_ptr<QPromise<void>>& gate() {
    static std::unique_ptr<QPromise<void>> held;
    return held;
}
}  // namespace

void holdUntilFirstPaint() {
    if (gate()) return;
    gate() = std::make_unique<QPromise<void>>();
    gate()->start();
    // A start that fails, or a screen that never paints, holds nothing back for long.
    QTimer::singleShot(kLongestHold, [] { releaseFirstPaint(); });
}

void releaseFirstPaint() {
    if (!gate()) return;
    // Kept, finished: a waiter that took the future before keeps a finished one.
    gate()->finish();
}

bool firstPaintHeld() { return gate() && !gate()->future().isFinished(); }

QFuture<void> firstPaint() {
    if (!gate()) return QtFuture::makeReadyFuture();
    return gate()->future();
}

}  // namespace core
