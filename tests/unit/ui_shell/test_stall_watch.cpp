// The event-loop probe: a turn that keeps the loop busy is logged with its
// length, and written to the stall file with the time it ended.

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include "app/stall_watch.h"
#include "support/log_capture.h"

class TestStallWatch : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void busyTurnsAreLoggedAndFiled() {
        testing_support::LogCapture log;
        const QString path = dir.filePath("stalls");
        QVERIFY(app::startStallWatch(20, path));
        QTest::qWait(50);  // the watch's first ticks

        QElapsedTimer clock;
        clock.start();
        const qint64 before = clock.msecsSinceReference();
        QTimer::singleShot(0, [] { QThread::msleep(120); });
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray lines;
        const auto longest = [&] {
            lines += file.readAll();
            QList<qint64> found{0, 0};
            for (const QByteArray& line : lines.split('\n')) {
                const QList<QByteArray> fields = line.split(' ');
                if (fields.size() == 2 && fields[1].toLongLong() > found[1]) found = {fields[0].toLongLong(), fields[1].toLongLong()};
            }
            return found;
        };
        QTRY_VERIFY(longest()[1] > 0);
        const qint64 after = clock.msecsSinceReference() + clock.elapsed();

        // Every line is "<time> <ms>", above the threshold; the long turn is there, at least as long as it was,
        // stamped when it ended.
        for (const QByteArray& line : lines.trimmed().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            QCOMPARE(fields.size(), 2);
            QVERIFY2(fields[1].toLongLong() > 20, line);
        }
        const auto [at, ms] = std::pair(longest()[0], longest()[1]);
        QVERIFY2(ms >= 110, lines);
        QVERIFY2(at >= before + 120 && at <= after, lines);
        QVERIFY(log.lines.contains(QStringLiteral("stall: the event loop was busy for %1 ms").arg(ms)));
    }

    void anUnwritableFileIsSaid() {
        testing_support::LogCapture log;
        QVERIFY(!app::startStallWatch(20, dir.filePath("missing/folder/stalls")));
        QCOMPARE(log.lines.size(), 1);
        QVERIFY(log.lines.first().startsWith("stall: cannot write "));
    }
};

QTEST_GUILESS_MAIN(TestStallWatch)
#include "test_stall_watch.moc"
