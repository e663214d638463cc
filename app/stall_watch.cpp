#include "app/stall_watch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <memory>

#include "app/log.h"

namespace app {

void startStallWatchFromEnvironment() {
    bool ok = false;
    const int threshold = qEnvironmentVariableIntValue("ASSISTANT_STALL_LOG_MS", &ok);
    if (!ok || threshold <= 0) return;
    // A timer due every few milliseconds fires late by as much as the loop was busy.
    constexpr int kTick = 4;
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(kTick);
    const auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    auto longest = std::make_shared<qint64>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [clock, threshold, longest] {
        const qint64 gap = clock->restart() - kTick;
        if (gap > *longest) *longest = gap;
        if (gap > threshold) printToLog(QStringLiteral("stall: the event loop was busy for %1 ms").arg(gap));
    });
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, timer,
                     [longest] { printToLog(QStringLiteral("stall: the longest busy turn was %1 ms").arg(*longest)); });
    timer->start();
    printToLog(QStringLiteral("stall: watching the event loop, threshold %1 ms").arg(threshold));
}

}  // namespace app
