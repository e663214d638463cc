// Boxes on disk: opening and repair, writes and their undo, compaction,
// clear, close, deletion, the lock and crash safety.

#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>
#include <QtTest>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "box_test_support.h"
#include "core/worker_priority.h"
#include "support/log_capture.h"

using namespace storage;
using box_testing::Fixture;
using box_testing::readFile;
using box_testing::writeFile;
using testing_support::runTask;

namespace {

QString failureOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const core::AppError& e) {
        return e.text();
    }
    return {};
}

BoxValue text(const QString& s) { return BoxValue::fromString(s); }

// Lowers a resource's soft limit for the lifetime of the object.
struct SoftLimit {
    int resource;
    rlimit saved{};
    SoftLimit(int r, rlim_t value) : resource(r) {
        getrlimit(resource, &saved);
        rlimit l = saved;
        l.rlim_cur = value;
        setrlimit(resource, &l);
    }
    ~SoftLimit() { setrlimit(resource, &saved); }
};

// Child process modes, started by the tests below through this same binary.

// Puts values forever under seven keys, from index `start` on, and prints
// each index once its put completed.
int runWriter(const QString& dir, qint64 start) {
    BoxStore store;
    store.init(dir);
    auto box = runTask(store.openBox(QStringLiteral("crash")));
    const QString padding(16 * 1024, QLatin1Char('x'));
    for (qint64 i = start;; ++i) {
        runTask(box->put(BoxKey(i % 7), BoxValue::fromList({BoxValue::fromInt(i), text(padding)})));
        std::printf("%lld\n", static_cast<long long>(i));
        std::fflush(stdout);
    }
}

// Holds a box open until its standard input closes.
int runHolder(const QString& dir) {
    BoxStore store;
    store.init(dir);
    auto box = runTask(store.openBox(QStringLiteral("held")));
    std::printf("ready\n");
    std::fflush(stdout);
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    return 0;
}

}  // namespace

class TestBoxStore : public QObject {
    Q_OBJECT
private slots:
    // Damage at the end of the file is cut off; everything before it stays.
    void damagedTail_data() {
        QTest::addColumn<QByteArray>("tail");
        QTest::newRow("three bytes of garbage") << QByteArray("\x01\x02\x03", 3);
        QTest::newRow("length field 7") << QByteArray("\x07\x00\x00\x00\x00\x00\x00\x00\x00", 9);
        QTest::newRow("length past the end") << QByteArray("\x40\x00\x00\x00\x00\x07\x00\x00\x00", 9);
        QTest::newRow("torn frame") << box_testing::handFrame(QByteArray("\x00\x09\x00\x00\x00\x03\x01", 7)).left(9);
        QByteArray flipped = box_testing::handFrame(QByteArray("\x00\x09\x00\x00\x00\x03\x01", 7));
        flipped[6] = char(flipped[6] ^ 0x10);
        QTest::newRow("flipped bit") << flipped;
        // Content that cannot be read counts as damage inside only when the checksum is good.
        QByteArray garbage = box_testing::handFrame(QByteArray("\x02\x01\x00\x00\x00\x00", 6));
        garbage[garbage.size() - 1] = char(garbage[garbage.size() - 1] ^ 0x01);
        QTest::newRow("unreadable content, bad checksum") << garbage;
    }
    void damagedTail() {
        QFETCH(QByteArray, tail);
        Fixture f;
        auto box = f.open(QStringLiteral("Tail"));
        runTask(box->put(BoxKey(1), text(QStringLiteral("one"))));
        runTask(box->put(QStringLiteral("two"), BoxValue::fromInt(2)));
        f.restart();
        const QString path = f.path(QStringLiteral("tail.box"));
        const QByteArray good = readFile(path);
        writeFile(path, good + tail);

        testing_support::LogCapture log;
        box = f.open(QStringLiteral("tail"));
        QCOMPARE(box->length(), 2);
        QCOMPARE(box->get(BoxKey(1))->toString(), QStringLiteral("one"));
        QCOMPARE(readFile(path), good);
        QCOMPARE(log.lines.size(), 1);  // the notice
        // Appending continues where the good frames end.
        runTask(box->put(BoxKey(3), BoxValue::fromBool(true)));
        f.restart();
        QCOMPARE(f.open(QStringLiteral("tail"))->length(), 3);
    }

    void emptyAndMissingFiles() {
        Fixture f;
        writeFile(f.path(QStringLiteral("empty.box")), {});
        QVERIFY(f.open(QStringLiteral("empty"))->isEmpty());
        auto fresh = f.open(QStringLiteral("Fresh_Box"));
        QVERIFY(fresh->isEmpty());
        QVERIFY(QFile::exists(f.path(QStringLiteral("fresh_box.box"))));
        QVERIFY(QFile::exists(f.path(QStringLiteral("fresh_box.lock"))));
        QCOMPARE(f.open(QStringLiteral("FRESH_BOX")).get(), fresh.get());  // one box per name
    }

    // Damage inside a frame with a good checksum fails the open and changes no file.
    void damagedFrameFailsOpen_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("key type 2") << QByteArray("\x02\x01\x00\x00\x00\x00", 6) << QStringLiteral("unknown key type 2");
        QTest::newRow("record without adapter") << QByteArray("\x00\x01\x00\x00\x00\x70\x00", 7)
                                                << QStringLiteral("no adapter is registered for type id 80");
        QTest::newRow("value ends early") << QByteArray("\x00\x01\x00\x00\x00\x04\x09\x00\x00\x00\x61", 11)
                                          << QStringLiteral("Not enough bytes available.");
        QTest::newRow("key ends early") << QByteArray("\x00\x01", 2) << QStringLiteral("Not enough bytes available.");
        QTest::newRow("bytes after the value") << QByteArray("\x00\x01\x00\x00\x00\x03\x01\x00", 8)
                                               << QStringLiteral("1 unused bytes after the value");
        QTest::newRow("token record ends before an index byte")
            << QByteArray("\x00\x00\x00\x00\x00\x21\x02\x01\x01\x00\x00\x00\x00\x00\x00\x14\x40", 17)
            << QStringLiteral("Not enough bytes available.");
    }
    void damagedFrameFailsOpen() {
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        Fixture f;
        auto box = f.open(QStringLiteral("bad"));
        runTask(box->put(BoxKey(0), text(QStringLiteral("kept"))));
        f.restart();
        const QString path = f.path(QStringLiteral("bad.box"));
        const QByteArray bytes = readFile(path) + box_testing::handFrame(body) + QByteArray("\x01\x02", 2);
        writeFile(path, bytes);

        const QString failure = failureOf([&] { f.open(QStringLiteral("bad")); });
        QVERIFY2(failure.startsWith(QStringLiteral("Box bad cannot be opened: damaged frame at offset ")), qPrintable(failure));
        QVERIFY2(failure.endsWith(error), qPrintable(failure));
        QCOMPARE(readFile(path), bytes);
        QVERIFY(!f.store->isBoxOpen(QStringLiteral("bad")));
        QVERIFY(!QFile::exists(f.path(QStringLiteral("bad.lock"))));
    }

    void interruptedCompaction() {
        Fixture f;
        auto box = f.open(QStringLiteral("c"));
        runTask(box->put(BoxKey(1), text(QStringLiteral("data"))));
        f.restart();
        const QByteArray data = readFile(f.path(QStringLiteral("c.box")));

        // Data file and a half-written compaction file: the compaction file goes.
        writeFile(f.path(QStringLiteral("c.boxc")), QByteArray("partial"));
        QCOMPARE(f.open(QStringLiteral("c"))->get(BoxKey(1))->toString(), QStringLiteral("data"));
        QVERIFY(!QFile::exists(f.path(QStringLiteral("c.boxc"))));
        f.restart();

        // Only the compaction file: it becomes the data file.
        QVERIFY(QFile::rename(f.path(QStringLiteral("c.box")), f.path(QStringLiteral("c.boxc"))));
        testing_support::LogCapture log;
        QCOMPARE(f.open(QStringLiteral("c"))->get(BoxKey(1))->toString(), QStringLiteral("data"));
        QCOMPARE(readFile(f.path(QStringLiteral("c.box"))), data);
        QVERIFY(!QFile::exists(f.path(QStringLiteral("c.boxc"))));
        QCOMPARE(log.lines.size(), 1);
    }

    // The stale-frame rule: 61 puts of one key leave 60 stale frames, the 62nd compacts.
    void compactionThreshold() {
        Fixture f;
        auto box = f.open(QStringLiteral("tree"));
        const QString path = f.path(QStringLiteral("tree.box"));
        for (int i = 1; i <= 61; ++i) runTask(box->put(BoxKey(0), BoxValue::fromInt(i)));
        QCOMPARE(box->staleFrames(), 60);
        const qint64 frameLength = readFile(path).size() / 61;
        QCOMPARE(readFile(path).size(), 61 * frameLength);

        runTask(box->put(BoxKey(0), BoxValue::fromInt(62)));
        QCOMPARE(box->staleFrames(), 0);
        QCOMPARE(readFile(path).size(), frameLength);
        QVERIFY(!QFile::exists(f.path(QStringLiteral("tree.boxc"))));
        runTask(box->put(BoxKey(0), BoxValue::fromInt(63)));  // appends after the compacted frame
        f.restart();
        QCOMPARE(f.open(QStringLiteral("tree"))->get(BoxKey(0))->toInt(), 63);
    }

    // Compaction keeps every live entry, in file order, with offsets that later compactions can use.
    void compactionKeepsLiveEntries() {
        Fixture f;
        auto box = f.open(QStringLiteral("many"));
        for (int k = 0; k < 300; ++k) runTask(box->put(BoxKey(k), BoxValue::fromInt(k)));
        for (int round = 0; round < 3; ++round) {
            for (int k = 0; k < 300; k += 3) runTask(box->put(BoxKey(k), BoxValue::fromInt(k * 10 + round)));
            runTask(box->removeAll({BoxKey(1 + round * 3), QStringLiteral("absent")}));
        }
        runTask(box->put(QStringLiteral("big"), text(QString(70000, QLatin1Char('b')))));  // larger than the buffer
        runTask(box->compact());
        QCOMPARE(box->staleFrames(), 0);
        runTask(box->put(BoxKey(2), BoxValue::fromInt(-2)));
        runTask(box->compact());
        f.restart();
        box = f.open(QStringLiteral("many"));
        QCOMPARE(box->length(), 298);
        QCOMPARE(box->get(BoxKey(0))->toInt(), 2);
        QCOMPARE(box->get(BoxKey(2))->toInt(), -2);
        QCOMPARE(box->get(BoxKey(3))->toInt(), 32);
        QCOMPARE(box->get(BoxKey(5))->toInt(), 5);
        QVERIFY(!box->containsKey(BoxKey(4)));
        QCOMPARE(box->get(QStringLiteral("big"))->toString().size(), 70000);
    }

    void deleteAndAdd() {
        Fixture f;
        auto box = f.open(QStringLiteral("keys"));
        const QString path = f.path(QStringLiteral("keys.box"));
        QCOMPARE(runTask(box->add(text(QStringLiteral("a")))), 0u);
        QCOMPARE(runTask(box->add(text(QStringLiteral("b")))), 1u);
        runTask(box->put(BoxKey(10), text(QStringLiteral("c"))));
        QCOMPARE(runTask(box->add(text(QStringLiteral("d")))), 11u);

        const qint64 before = readFile(path).size();
        runTask(box->remove(BoxKey(5)));  // absent: nothing written, nothing stale
        QCOMPARE(readFile(path).size(), before);
        QCOMPARE(box->staleFrames(), 0);
        runTask(box->remove(BoxKey(11)));
        QCOMPARE(box->staleFrames(), 1);
        QCOMPARE(readFile(path).size(), before + 13);

        f.restart();
        box = f.open(QStringLiteral("keys"));
        QCOMPARE(box->keys(), (QList<BoxKey>{0, 1, 10}));
        QCOMPARE(box->staleFrames(), 1);
        QCOMPARE(runTask(box->add(text(QStringLiteral("e")))), 12u);  // the deleted 11 was seen

        QCOMPARE(runTask(box->clear()), 4);
        QCOMPARE(readFile(path).size(), 0);
        QCOMPARE(runTask(box->add(text(QStringLiteral("f")))), 0u);
        f.restart();
        QCOMPARE(f.open(QStringLiteral("keys"))->first()->toString(), QStringLiteral("f"));
    }

    // A write that does not reach the file leaves memory and file as they were.
    void failedAppendChangesNothing() {
        Fixture f;
        auto box = f.open(QStringLiteral("full"));
        runTask(box->put(BoxKey(1), text(QStringLiteral("old"))));
        const QString path = f.path(QStringLiteral("full.box"));
        const QByteArray before = readFile(path);
        {
            // A file that cannot grow past 200 more bytes, as on a full disk.
            std::signal(SIGXFSZ, SIG_IGN);
            SoftLimit limit(RLIMIT_FSIZE, rlim_t(before.size() + 200));
            const QString error = failureOf([&] {
                runTask(box->putAll({{BoxKey(1), text(QString(5000, QLatin1Char('n')))}, {BoxKey(2), text(QStringLiteral("x"))}}));
            });
            QVERIFY2(error.startsWith(QStringLiteral("Cannot write to box full")), qPrintable(error));
            QCOMPARE(box->get(BoxKey(1))->toString(), QStringLiteral("old"));
            QVERIFY(!box->containsKey(BoxKey(2)));
            QCOMPARE(box->staleFrames(), 0);
            QCOMPARE(readFile(path), before);  // the part that got through is cut off again
            // A smaller write still fits and is kept.
            runTask(box->put(BoxKey(3), text(QStringLiteral("fits"))));
            QVERIFY(failureOf([&] { runTask(box->add(text(QString(500, QLatin1Char('m'))))); }).startsWith(QStringLiteral("Cannot write")));
            QCOMPARE(runTask(box->add(text(QStringLiteral("small")))), 4u);  // the failed add took no key
        }
        f.restart();
        box = f.open(QStringLiteral("full"));
        QCOMPARE(box->keys(), (QList<BoxKey>{1, 3, 4}));
        QCOMPARE(box->get(BoxKey(1))->toString(), QStringLiteral("old"));
    }

    // A failed compaction leaves the data file as it was; the write that triggered it stands.
    void failedCompaction() {
        Fixture f;
        auto box = f.open(QStringLiteral("nofd"));
        for (int i = 0; i < 61; ++i) runTask(box->put(BoxKey(0), BoxValue::fromInt(i)));
        testing_support::LogCapture log;
        {
            // No descriptor left for the compaction file.
            const int lowestFree = ::dup(0);
            ::close(lowestFree);
            SoftLimit limit(RLIMIT_NOFILE, rlim_t(lowestFree));
            runTask(box->put(BoxKey(0), BoxValue::fromInt(61)));
        }
        QCOMPARE(log.lines.size(), 1);
        QVERIFY(log.lines[0].startsWith(QStringLiteral("Box nofd: compaction failed")));
        QCOMPARE(box->staleFrames(), 61);
        QCOMPARE(box->get(BoxKey(0))->toInt(), 61);
        runTask(box->put(BoxKey(0), BoxValue::fromInt(62)));  // compacts now
        QCOMPARE(box->staleFrames(), 0);
        f.restart();
        QCOMPARE(f.open(QStringLiteral("nofd"))->get(BoxKey(0))->toInt(), 62);
    }

    void closeAndDelete() {
        Fixture f;
        auto box = f.open(QStringLiteral("gone"));
        runTask(box->put(BoxKey(0), BoxValue::fromInt(1)));
        runTask(box->close());
        QVERIFY(!box->isOpen());
        QVERIFY(!QFile::exists(f.path(QStringLiteral("gone.lock"))));
        QVERIFY(QFile::exists(f.path(QStringLiteral("gone.box"))));
        QVERIFY(failureOf([&] { box->get(BoxKey(0)); }).contains(QStringLiteral("closed")));
        QVERIFY(failureOf([&] { runTask(box->put(BoxKey(0), BoxValue())); }).contains(QStringLiteral("closed")));

        // Deleting a box that is open closes it first.
        box = f.open(QStringLiteral("gone"));
        QCOMPARE(box->get(BoxKey(0))->toInt(), 1);
        writeFile(f.path(QStringLiteral("gone.boxc")), "x");
        runTask(f.store->deleteBoxFromDisk(QStringLiteral("GONE")));
        QVERIFY(!box->isOpen());
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files), QStringList());

        // And one that is not open.
        runTask(f.open(QStringLiteral("other"))->put(BoxKey(0), BoxValue()));
        f.restart();
        runTask(f.store->deleteBoxFromDisk(QStringLiteral("other")));
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files), QStringList());
        QVERIFY(f.open(QStringLiteral("other"))->isEmpty());
    }

    // The start waits for small boxes while large ones open and background
    // work runs: a box opens even with every background worker taken.
    void opensWhileTheBackgroundWorkersAreBusy() {
        QTemporaryDir dir;
        BoxStore store;
        store.init(dir.path());
        QThreadPool& common = *core::workers();
        QSemaphore release;
        for (int i = 0; i < common.maxThreadCount(); ++i) common.start([&release] { release.acquire(); });
        const auto unblock = qScopeGuard([&] {
            release.release(common.maxThreadCount());
            common.waitForDone();
        });
        const auto box = runTask(store.openBox(QStringLiteral("small")), 5000);
        QVERIFY(box->isOpen());
    }

    // A value not built yet reads the file as it was opened: clearing the box
    // meanwhile (a sign-out during the start's read) must not pull the bytes
    // from under that read, and the cleared box opens empty.
    void clearWhileAReadWaits() {
        Fixture f;
        const QString big(300000, QLatin1Char('q'));
        runTask(f.open(QStringLiteral("read"))->put(BoxKey(7), text(big)));
        f.restart();
        auto box = f.open(QStringLiteral("read"));

        QThreadPool& common = *core::workers();
        QSemaphore release;
        for (int i = 0; i < common.maxThreadCount(); ++i) common.start([&release] { release.acquire(); });
        auto unblock = qScopeGuard([&] {
            release.release(common.maxThreadCount());
            common.waitForDone();
        });
        qsizetype readSize = -1;
        auto reading = box->readOffLoop(BoxKey(7), [&](const BoxValue& v) { readSize = v.toString().size(); });
        QCOMPARE(runTask(box->clear()), 1);
        QCOMPARE(readFile(f.path(QStringLiteral("read.box"))).size(), 0);
        unblock.dismiss();
        release.release(common.maxThreadCount());
        QVERIFY(runTask(std::move(reading)));
        QCOMPARE(readSize, big.size());

        runTask(box->put(BoxKey(1), text(QStringLiteral("after"))));
        f.restart();
        box = f.open(QStringLiteral("read"));
        QCOMPARE(box->keys(), (QList<BoxKey>{1}));
        QCOMPARE(box->get(BoxKey(1))->toString(), QStringLiteral("after"));
    }

    void storeSetup() {
        QTemporaryDir dir;
        BoxStore store;
        QVERIFY(failureOf([&] { runTask(store.openBox(QStringLiteral("x"))); }).contains(QStringLiteral("directory")));
        store.init(dir.path() + QStringLiteral("/nested/deeper/"));
        QCOMPARE(store.directory(), dir.path() + QStringLiteral("/nested/deeper"));
        QVERIFY(QDir(store.directory()).exists());
        for (const QString& bad : {QString(), QStringLiteral(".."), QStringLiteral("a/b")})
            QVERIFY(failureOf([&] { runTask(store.openBox(bad)); }).contains(QStringLiteral("cannot be used as a box name")));
    }

    // Every file and folder the store makes is the user's alone, whatever the
    // umask; files found with wider modes are narrowed when the box opens.
    void privateFiles_data() {
        QTest::addColumn<int>("umask");
        QTest::newRow("022") << 022;
        QTest::newRow("000") << 0;
    }
    void privateFiles() {
        QFETCH(int, umask);
        const mode_t saved = ::umask(mode_t(umask));
        const auto restore = qScopeGuard([saved] { ::umask(saved); });
        const auto mode = [](const QString& path) {
            struct stat st {};
            return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
        };

        QTemporaryDir top;
        const QString dir = top.path() + QStringLiteral("/made/here");
        BoxStore store;
        store.init(dir);
        QCOMPARE(mode(top.path() + QStringLiteral("/made")), 0700);
        QCOMPARE(mode(dir), 0700);

        // Put often enough to compact: the data file is then the former compaction file.
        auto box = runTask(store.openBox(QStringLiteral("fresh")));
        QCOMPARE(mode(dir + QStringLiteral("/fresh.lock")), 0600);
        for (int i = 0; i < 62; ++i) runTask(box->put(BoxKey(0), text(QString::number(i))));
        QCOMPARE(box->staleFrames(), 0);
        QCOMPARE(mode(dir + QStringLiteral("/fresh.box")), 0600);

        // Left behind by an older run or another tool, readable by all.
        for (const QString& file : {QStringLiteral("old.box"), QStringLiteral("old.lock"), QStringLiteral("restored.boxc")}) {
            writeFile(dir + QLatin1Char('/') + file, {});
            QVERIFY(::chmod(QFile::encodeName(dir + QLatin1Char('/') + file).constData(), 0666) == 0);
        }
        runTask(store.openBox(QStringLiteral("old")));
        QCOMPARE(mode(dir + QStringLiteral("/old.box")), 0600);
        QCOMPARE(mode(dir + QStringLiteral("/old.lock")), 0600);
        runTask(store.openBox(QStringLiteral("restored")));
        QCOMPARE(mode(dir + QStringLiteral("/restored.box")), 0600);
    }

    // Only one process can have a box open.
    void lockedByAnotherProcess() {
        QTemporaryDir dir;
        QProcess holder;
        holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold"), dir.path()});
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("ready"));

        BoxStore store;
        store.init(dir.path());
        QCOMPARE(failureOf([&] { runTask(store.openBox(QStringLiteral("held"))); }),
                 QStringLiteral("Box held is already open in another process"));
        QVERIFY(failureOf([&] { runTask(store.deleteBoxFromDisk(QStringLiteral("held"))); }).contains(QStringLiteral("another process")));
        QVERIFY(QFile::exists(dir.path() + QStringLiteral("/held.box")));

        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(10000));
        QVERIFY(runTask(store.openBox(QStringLiteral("held")))->isOpen());
    }

    // A writer killed at any moment: every acknowledged put is there after the
    // next open, a torn tail is cut, nothing else is lost.
    void killedWriter() {
        QTemporaryDir dir;
        std::array<qint64, 7> acknowledged;
        acknowledged.fill(-1);
        qint64 last = -1;
        for (int round = 0; round < 4; ++round) {
            QProcess writer;
            writer.start(QCoreApplication::applicationFilePath(),
                         {QStringLiteral("--write"), dir.path(), QString::number(last + 1)});
            const int target = 100 + int(QRandomGenerator::global()->bounded(200));
            int seen = 0;
            while (seen < target && writer.waitForReadyRead(10000)) {
                while (writer.canReadLine()) {
                    last = writer.readLine().trimmed().toLongLong();
                    acknowledged[size_t(last % 7)] = last;
                    ++seen;
                }
            }
            ::kill(pid_t(writer.processId()), SIGKILL);
            QVERIFY(writer.waitForFinished(10000));
            QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
            while (writer.canReadLine()) {  // acknowledged before the kill landed
                last = writer.readLine().trimmed().toLongLong();
                acknowledged[size_t(last % 7)] = last;
            }
            QVERIFY(seen >= target);

            BoxStore store;
            store.init(dir.path());
            auto box = runTask(store.openBox(QStringLiteral("crash")));
            QCOMPARE(box->length(), 7);
            for (int k = 0; k < 7; ++k) {
                const BoxList value = box->get(BoxKey(k))->toList();
                const qint64 i = value[0].toInt();
                QCOMPARE(i % 7, qint64(k));
                // The last acknowledged value, or the one write in flight when the kill came.
                QVERIFY2(i == acknowledged[size_t(k)] || i == last + 1, qPrintable(QString::number(i)));
                QCOMPARE(value[1].toString().size(), 16 * 1024);
            }
            for (int k = 0; k < 7; ++k) acknowledged[size_t(k)] = box->get(BoxKey(k))->toList()[0].toInt();
            last = *std::max_element(acknowledged.begin(), acknowledged.end());
        }
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--write") == 0)
        return runWriter(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toLongLong());
    if (argc == 3 && qstrcmp(argv[1], "--hold") == 0) return runHolder(QString::fromLocal8Bit(argv[2]));
    TestBoxStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_box_store.moc"
