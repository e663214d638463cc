// The event-loop probe: a turn that keeps the loop busy is logged with its
// length, and written to the stall file with the time it ended; the first
// paint of a named widget is marked.

#include <QElapsedTimer>
#include <algorithm>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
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
                if (fields.size() == 2 && fields[1].toLongLong() > found[1])
                    found = {fields[0].toLongLong(), fields[1].toLongLong()};
            }
            return found;
        };
        QTRY_VERIFY(longest()[1] > 0);
        const qint64 after = clock.msecsSinceReference() + clock.elapsed();

        // Times are whole milliseconds of two clocks: two either way are rounding.
        // Every line is "<time> <ms>", above the threshold; the long turn is there, at least as long as it was,
        // stamped when it ended.
        for (const QByteArray& line : lines.trimmed().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            QCOMPARE(fields.size(), 2);
            QVERIFY2(fields[1].toLongLong() > 20, line);
        }
        const auto [at, ms] = std::pair(longest()[0], longest()[1]);
        QVERIFY2(ms >= 110, lines);
        QVERIFY2(at >= before + 118 && at <= after + 2, lines);
        // The turn slept: the log tells waiting from working.
        const QString logged = QStringLiteral("stall: the event loop was busy for %1 ms, ").arg(ms);
        const auto line = std::find_if(log.lines.cbegin(), log.lines.cend(), [&](const QString& l) { return l.startsWith(logged); });
        QVERIFY2(line != log.lines.cend(), qPrintable(log.lines.join('\n')));
        QVERIFY2(line->endsWith(QLatin1String(" ms of it on the processor")), qPrintable(*line));
        QVERIFY2(line->section(' ', 9, 9).toInt() < ms / 2, qPrintable(*line));
    }

    // The first paint of the named widget, through a child of it, is filed once.
    void firstPaintIsMarked() {
        const QString path = dir.filePath("paints");
        QVERIFY(app::startStallWatch(1000, path, {QStringLiteral("tree")}));
        QWidget top;
        auto* tree = new QWidget(&top);
        tree->setObjectName(QStringLiteral("tree"));
        auto* viewport = new QWidget(tree);
        viewport->resize(50, 50);
        QElapsedTimer clock;
        clock.start();
        const qint64 before = clock.msecsSinceReference();
        top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&top));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray lines;
        QTRY_VERIFY((lines += file.readAll()).contains("paint"));
        top.update();
        viewport->repaint();
        QCoreApplication::processEvents();
        lines += file.readAll();
        QCOMPARE(lines.count("paint"), 1);
        const QList<QByteArray> fields = lines.trimmed().split(' ');
        QCOMPARE(fields.mid(1), (QList<QByteArray>{"paint", "tree"}));
        QVERIFY2(fields[0].toLongLong() >= before - 2 && fields[0].toLongLong() <= before + clock.elapsed() + 2, lines);
    }

    void anUnwritableFileIsSaid() {
        testing_support::LogCapture log;
        QVERIFY(!app::startStallWatch(20, dir.filePath("missing/folder/stalls")));
        QCOMPARE(log.lines.size(), 1);
        QVERIFY(log.lines.first().startsWith("stall: cannot write "));
    }
};

QTEST_MAIN(TestStallWatch)
#include "test_stall_watch.moc"
