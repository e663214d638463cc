#include "app/stall_watch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <memory>

#include "app/log.h"

namespace app {

namespace {

// CLOCK_MONOTONIC in milliseconds, as a harness reading the file counts.
qint64 monotonicMs() {
    QElapsedTimer t;
    t.start();
    return t.msecsSinceReference();
}

// The processor time of the calling thread: a long turn that used little of
// it waited (a lock, a busy core), one that used it all worked.
qint64 threadCpuMs() {
    timespec t{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return 0;
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Notes the first paint of each named object, then leaves the event stream alone.
class PaintMarker : public QObject {
public:
    PaintMarker(QStringList names, std::shared_ptr<QFile> file, QObject* parent)
        : QObject(parent), names_(std::move(names)), file_(std::move(file)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint) return false;
        for (QObject* o = watched; o; o = o->parent()) {
            const QString name = o->objectName();
            if (name.isEmpty() || !names_.contains(name)) continue;
            names_.removeOne(name);
            const qint64 at = monotonicMs();
            printToLog(QStringLiteral("stall: first paint of %1").arg(name));
            if (file_) file_->write(QByteArray::number(at) + " paint " + name.toUtf8() + '\n');
            if (names_.isEmpty()) QCoreApplication::instance()->removeEventFilter(this);
            break;
        }
        return false;
    }

private:
    QStringList names_;
    std::shared_ptr<QFile> file_;
};

}  // namespace

void startStallWatchFromEnvironment() {
    bool ok = false;
    const int threshold = qEnvironmentVariableIntValue("ASSISTANT_STALL_LOG_MS", &ok);
    if (!ok || threshold <= 0) return;
    startStallWatch(threshold, qEnvironmentVariable("ASSISTANT_STALL_LOG_FILE"),
                    qEnvironmentVariable("ASSISTANT_STALL_MARK_PAINT").split(QLatin1Char(','), Qt::SkipEmptyParts));
}

bool startStallWatch(int threshold, const QString& path, const QStringList& markPaintOf) {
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
    auto cpuAt = std::make_shared<qint64>(threadCpuMs());
    QObject::connect(timer, &QTimer::timeout, timer, [clock, threshold, longest, file, cpuAt] {
        const qint64 gap = clock->restart() - kTick;
        const qint64 cpu = threadCpuMs();
        const qint64 worked = std::min(cpu - std::exchange(*cpuAt, cpu), gap);
        if (gap > *longest) *longest = gap;
        if (gap <= threshold) return;
        printToLog(QStringLiteral("stall: the event loop was busy for %1 ms, %2 ms of it on the processor")
                       .arg(gap)
                       .arg(std::max<qint64>(worked, 0)));
        // One write per line, unbuffered: a reader never sees half a line, and a killed program loses none.
        if (file) file->write(QByteArray::number(clock->msecsSinceReference()) + ' ' + QByteArray::number(gap) + '\n');
    });
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, timer,
                     [longest] { printToLog(QStringLiteral("stall: the longest busy turn was %1 ms").arg(*longest)); });
    timer->start();
    if (!markPaintOf.isEmpty())
        QCoreApplication::instance()->installEventFilter(new PaintMarker(markPaintOf, file, timer));
    printToLog(QStringLiteral("stall: watching the event loop, threshold %1 ms").arg(threshold));
    return true;
}

}  // namespace app
