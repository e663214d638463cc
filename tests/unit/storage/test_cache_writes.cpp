// Cache writes carried out by the box's worker: bursts coalesce, reads see the
// latest write, the end of the program writes what is pending, the file stays
// bounded, and a writer killed in a burst leaves a box that checks clean.

#include <QProcess>
#include <QThread>
#include <atomic>
#include <QtTest>
#include <csignal>
#include <unistd.h>

#include "box_test_support.h"
#include "quick_responses/quick_response_stores.h"

using namespace storage;
using box_testing::Fixture;
using box_testing::readFile;
using testing_support::runTask;

namespace {

constexpr int kResponses = 2000;
constexpr int kBurst = 8;

// The whole flat list of generation `g`: every name carries it.
QList<qr::QuickResponseDetailedData> generation(qint64 g) {
    QList<qr::QuickResponseDetailedData> list;
    list.reserve(kResponses);
    for (int i = 0; i < kResponses; ++i) {
        qr::QuickResponseDetailedData r;
        r.id = i;
        r.name = QStringLiteral("g%1 response %2").arg(g).arg(i);
        r.text = QStringLiteral("Some text of response %1, long enough to make the list a few hundred kilobytes").arg(i);
        r.path = QStringLiteral("List > Section");
        list.push_back(std::move(r));
    }
    return list;
}

// The generation a stored list holds, or -1 when its responses disagree.
qint64 generationOf(const QList<qr::QuickResponseDetailedData>& list) {
    if (list.size() != kResponses) return -1;
    const QString first = list[0].name.section(QLatin1Char(' '), 0, 0);
    for (int i = 0; i < kResponses; ++i)
        if (list[i].id != i || list[i].name != QStringLiteral("%1 response %2").arg(first).arg(i)) return -1;
    return first.mid(1).toLongLong();
}

// Child process: writes generation after generation through the cache store,
// bursts of kBurst asked for at once, and prints each burst's last generation
// once the burst is in the file.
int runBurstWriter(const QString& dir, qint64 start) {
    BoxStore boxes;
    boxes.init(dir);
    qr::QuickResponseStore store(boxes);
    runTask(store.init());
    for (qint64 g = start;; g += kBurst) {
        std::vector<QCoro::Task<>> burst;
        for (qint64 i = g; i < g + kBurst; ++i) burst.push_back(store.write(7, generation(i)));
        runTask(store.idle());
        std::printf("%lld\n", static_cast<long long>(g + kBurst - 1));
        std::fflush(stdout);
    }
}

int boxtoolCheck(const QString& path) {
    QProcess p;
    p.start(qEnvironmentVariable("ASSISTANT_BIN_DIR") + QStringLiteral("/assistant_boxtool"), {QStringLiteral("check"), path});
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit) return -1;
    return p.exitCode();
}

}  // namespace

class TestCacheWrites : public QObject {
    Q_OBJECT
private slots:
    // Puts asked for in one turn of the loop reach the file as one frame per
    // key, and memory answers with the latest at once.
    void burstCoalescesAndReadsSeeTheLatest() {
        Fixture f;
        auto box = f.open(QStringLiteral("burst"));
        std::vector<QCoro::Task<>> puts;
        for (int i = 0; i < 50; ++i) {
            puts.push_back(box->put(BoxKey(i % 2), BoxValue::fromInt(i)));
            QCOMPARE(box->get(BoxKey(i % 2))->toInt(), i);
        }
        puts.push_back(box->remove(BoxKey(0)));
        QVERIFY(!box->containsKey(BoxKey(0)));
        runTask(box->idle());
        // Key 1 once, key 0 not at all: it never reached the file before its deletion.
        const BoxValue last = *box->get(BoxKey(1));
        QCOMPARE(last.toInt(), 49);
        QCOMPARE(readFile(f.path(QStringLiteral("burst.box"))), box_testing::frame(BoxKey(1), &last, f.store->adapters()));
    }

    // A value replaced is let go on the box's worker, not on the caller's
    // thread: a whole list of responses takes tens of milliseconds to free.
    void replacedValuesAreFreedOffTheCallersThread() {
        Fixture f;
        auto box = f.open(QStringLiteral("freed"));
        auto freedOn = std::make_shared<std::atomic<QThread*>>(nullptr);
        {
            std::shared_ptr<int> held(new int(1), [freedOn](int* p) {
                freedOn->store(QThread::currentThread());
                delete p;
            });
            runTask(box->putBuilt(BoxKey(1), [held] { return BoxValue::fromInt(*held); }));
        }
        runTask(box->put(BoxKey(1), BoxValue::fromInt(2)));
        runTask(box->idle());
        QTRY_VERIFY(freedOn->load() != nullptr);
        QVERIFY(freedOn->load() != QThread::currentThread());
        QCOMPARE(box->get(BoxKey(1))->toInt(), 2);
    }

    // Writes not waited for are in the file once the store is gone, and the
    // cache store reads its own pending write back.
    void endWritesWhatIsPending() {
        Fixture f;
        auto box = f.open(QStringLiteral("pending"));
        std::vector<QCoro::Task<>> puts;
        for (int i = 0; i < 20; ++i) puts.push_back(box->put(BoxKey(i % 3), BoxValue::fromInt(i)));
        qr::QuickResponseStore store(*f.store);
        runTask(store.init());
        puts.push_back(store.write(7, generation(5)));
        QCOMPARE(generationOf(*runTask(store.read(7))), 5);
        box.reset();
        f.restart();  // no loop turn in between: nothing has reached the worker yet

        box = f.open(QStringLiteral("pending"));
        QCOMPARE(box->get(BoxKey(0))->toInt(), 18);
        QCOMPARE(box->get(BoxKey(1))->toInt(), 19);
        QCOMPARE(box->get(BoxKey(2))->toInt(), 17);
        qr::QuickResponseStore reopened(*f.store);
        runTask(reopened.init());
        QCOMPARE(generationOf(*runTask(reopened.read(7))), 5);
    }

    // Rewriting a large value keeps the file within about twice the live data.
    void fileStaysBounded_data() {
        QTest::addColumn<int>("keys");
        QTest::addColumn<int>("valueSize");
        QTest::newRow("one key, 300 kB") << 1 << 300000;
        QTest::newRow("three keys, 100 kB") << 3 << 100000;
    }
    void fileStaysBounded() {
        QFETCH(int, keys);
        QFETCH(int, valueSize);
        Fixture f;
        auto box = f.open(QStringLiteral("bound"));
        const qint64 live = qint64(keys) * (valueSize + 18);
        qint64 largest = 0;
        for (int i = 0; i < 200; ++i) {
            runTask(box->put(BoxKey(i % keys), BoxValue::fromString(QString(valueSize, QChar(u'a' + i % 26)))));
            largest = std::max(largest, QFileInfo(f.path(QStringLiteral("bound.box"))).size());
        }
        QVERIFY2(largest <= 2 * live + valueSize + 18, qPrintable(QString::number(largest)));
        f.restart();
        box = f.open(QStringLiteral("bound"));
        QCOMPARE(box->get(BoxKey(199 % keys))->toString(), QString(valueSize, QChar(u'a' + 199 % 26)));
    }

    // A writer killed in the middle of a burst: the box checks clean after the
    // next open, and holds a whole list no older than the last burst written.
    void killedInABurst() {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/") + QLatin1String(qr::QuickResponseStore::kBoxName) +
                             QLatin1String(BoxStore::kDataExtension);
        qint64 next = 0;
        for (int round = 0; round < 4; ++round) {
            QProcess writer;
            writer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--burst"), dir.path(), QString::number(next)});
            qint64 acknowledged = next - 1;
            const int target = 2 + round;
            int seen = 0;
            while (seen < target && writer.waitForReadyRead(30000)) {
                while (writer.canReadLine()) {
                    acknowledged = writer.readLine().trimmed().toLongLong();
                    ++seen;
                }
            }
            ::kill(pid_t(writer.processId()), SIGKILL);
            QVERIFY(writer.waitForFinished(10000));
            while (writer.canReadLine()) acknowledged = writer.readLine().trimmed().toLongLong();
            QVERIFY(seen >= target);

            // Whole, or a torn last frame that the next open cuts off; never damage inside a frame.
            const int before = boxtoolCheck(path);
            QVERIFY2(before == 0 || before == 1, qPrintable(QString::number(before)));
            qint64 stored = -1;
            {
                BoxStore boxes;
                boxes.init(dir.path());
                qr::QuickResponseStore store(boxes);
                runTask(store.init());
                stored = generationOf(*runTask(store.read(7)));
            }
            QCOMPARE(boxtoolCheck(path), 0);
            // The last acknowledged burst, or part of the one under way.
            QVERIFY2(stored >= acknowledged && stored <= acknowledged + kBurst,
                     qPrintable(QStringLiteral("%1 after %2").arg(stored).arg(acknowledged)));
            next = stored + 1;
        }
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--burst") == 0)
        return runBurstWriter(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toLongLong());
    TestCacheWrites test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_cache_writes.moc"
