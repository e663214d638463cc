#include "app/stall_watch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <memory>

#include "app/log.h"

namespace app {

void startStallWatchFromEnvironment() {
    bool ok = false;
    const int threshold = qEnvironmentVariableIntValue("ASSISTANT_STALL_LOG_MS", &ok);
    if (!ok || threshold <= 0) return;
    startStallWatch(threshold, qEnvironmentVariable("ASSISTANT_STALL_LOG_FILE"));
}

bool startStallWatch(int threshold, const QString& path) {
    std::shared_ptr<QFile> file;
    if (!path.isEmpty()) {
        file = std::make_shared<QFile>(path);
        if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            printToLog(QStringLiteral("stall: cannot write %1: %2").arg(path, file->errorString()));
            return false;
        }
    }
    // A timer due every few milliseconds fires late by as much as the loop was busy.
    constexpr int kTick = 4;
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(kTick);
    const auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    auto longest = std::make_shared<qint64>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [clock, threshold, longest, file] {
        const qint64 gap = clock->restart() - kTick;
        if (gap > *longest) *longest = gap;
        if (gap <= threshold) return;
        printToLog(QStringLiteral("stall: the event loop was busy for %1 ms").arg(gap));
        // One write per line, unbuffered: a reader never sees half a line, and a killed program loses none.
        if (file) file->write(QByteArray::number(clock->msecsSinceReference()) + ' ' + QByteArray::number(gap) + '\n');
    });
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, timer,
                     [longest] { printToLog(QStringLiteral("stall: the longest busy turn was %1 ms").arg(*longest)); });
    timer->start();
    printToLog(QStringLiteral("stall: watching the event loop, threshold %1 ms").arg(threshold));
    return true;
}

}  // namespace app
