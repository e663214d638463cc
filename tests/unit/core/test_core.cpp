#include <QtTest>
#include <memory>
#include <thread>

#include "core/notifier.h"
#include "core/paced_queue.h"
#include "core/json_text.h"
#include "core/record.h"
#include "core/worker_memory.h"
#include "core/worker_priority.h"

#include <sys/resource.h>

namespace {
struct Inner {
    qint64 id = 0;
    QString name;
    ASSISTANT_RECORD(Inner)
    static auto fields() { return std::tuple{core::field("id", &Inner::id), core::field("name", &Inner::name)}; }
};

// Reads a number that is truncated toward zero, as some fields of the service need.
struct Truncated {
    std::optional<qint64> read(const QJsonValue& v) const {
        if (v.isNull() || v.isUndefined()) return std::nullopt;
        if (!v.isDouble()) core::typeMismatch("number", v);
        return qint64(v.toDouble());
    }
    QJsonValue write(const std::optional<qint64>& v) const { return v ? QJsonValue(*v) : QJsonValue(); }
};

struct Outer {
    QString title;
    std::optional<double> weight;
    std::optional<qint64> limit;
    QList<Inner> items;
    bool flag = false;
    ASSISTANT_RECORD(Outer)
    static auto fields() {
        return std::tuple{core::field("title", &Outer::title), core::field("weight", &Outer::weight),
                          core::field("limit", "max_length", &Outer::limit, Truncated{}),
                          core::field("items", &Outer::items), core::field("flag", &Outer::flag)};
    }
};
}  // namespace

class TestCore : public QObject {
    Q_OBJECT
private slots:
    void recordsCompareHashAndPrint() {
        const Outer a{"t", 0.5, 3, {{1, "x"}, {2, "y"}}, true};
        Outer b = a;
        QVERIFY(a == b);
        QCOMPARE(qHash(a), qHash(b));
        b.items[1].name = "z";
        QVERIFY(a != b);
        Outer c = a;
        std::swap(c.items[0], c.items[1]);  // lists compare in order
        QVERIFY(a != c);
        QCOMPARE(core::toString(a),
                 QStringLiteral("Outer(title: t, weight: 0.5, limit: 3, items: [Inner(id: 1, name: x), "
                                "Inner(id: 2, name: y)], flag: true)"));
        QCOMPARE(core::toString(Outer{"", std::nullopt, std::nullopt, {}, false}),
                 QStringLiteral("Outer(title: , weight: null, limit: null, items: [], flag: false)"));
    }

    void jsonRoundTripInDeclaredOrder() {
        const Outer a{"t", 2.0, std::nullopt, {{9007199254740993LL, "big"}}, false};
        const QJsonObject o = core::toJson(a);
        QCOMPARE(o.value("max_length"), QJsonValue());  // absent value written as null
        QVERIFY(o.contains("max_length"));
        QCOMPARE(core::fromJson<Outer>(o), a);
        QCOMPARE(core::fromJson<Inner>(QJsonDocument::fromJson(R"({"id": 9007199254740993, "name": ""})").object()).id,
                 9007199254740993LL);

        // The written bytes keep the declared order (a QJsonObject would sort the keys).
        const QByteArray text = core::toJsonText(a);
        QCOMPARE(text, QByteArray(R"({"title":"t","weight":2.0,"max_length":null,"items":[{"id":9007199254740993,)"
                                  R"("name":"big"}],"flag":false})"));
        QCOMPARE(core::fromJson<Outer>(QJsonDocument::fromJson(text).object()), a);
        QCOMPARE(core::toJsonText(Outer{"\"q\"\n", 0.25, 7, {}, true}),
                 QByteArray("{\"title\":\"\\\"q\\\"\\n\",\"weight\":0.25,\"max_length\":7,\"items\":[],\"flag\":true}"));
    }

    void wholeNumbersWrittenAsFractions() {
        const QByteArray text = "{\"a/b\": {\"c~d\": [1, 2.0, 3e1, 1.5, \"4.0\", {\"\\u0078\": 5.00}]}, \"e\": -1E+2, \"f\": true}";
        QCOMPARE(core::wholeNumbersWrittenAsFractions(text),
                 (QSet<QString>{"/a~1b/c~0d/1", "/a~1b/c~0d/2", "/a~1b/c~0d/5/x", "/e"}));
        // Cut-off text: what came before the cut still counts.
        QCOMPARE(core::wholeNumbersWrittenAsFractions(R"({"x": 1.0, "y": [)"), QSet<QString>{"/x"});
        QCOMPARE(core::wholeNumbersWrittenAsFractions("[7, 1e400, 8]"), QSet<QString>{});
    }

    void readingRules_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("error");  // empty: reads
        QTest::newRow("ok") << QByteArray(R"({"title":"a","items":[],"flag":true})") << "";
        QTest::newRow("truncating converter") << QByteArray(R"({"title":"a","max_length":256.9,"items":[],"flag":true})") << "";
        QTest::newRow("missing required") << QByteArray(R"({"items":[],"flag":true})") << "Outer.title: expected string, got missing";
        QTest::newRow("wrong type") << QByteArray(R"({"title":1,"items":[],"flag":true})") << "Outer.title: expected string, got number";
        QTest::newRow("fraction for integer") << QByteArray(R"({"title":"a","items":[{"id":1.5,"name":""}],"flag":true})")
                                              << "Outer.items: [0]: Inner.id: expected integer, got number";
        QTest::newRow("not a list") << QByteArray(R"({"title":"a","items":{},"flag":true})") << "Outer.items: expected array, got object";
    }
    void readingRules() {
        QFETCH(QByteArray, json);
        QFETCH(QString, error);
        const QJsonObject o = QJsonDocument::fromJson(json).object();
        try {
            const Outer r = core::fromJson<Outer>(o);
            QVERIFY2(error.isEmpty(), "expected a decode error");
            if (o.contains("max_length")) QCOMPARE(r.limit, std::optional<qint64>(256));
        } catch (const core::DecodeError& e) {
            QCOMPARE(e.text(), error);
        }
    }

    void notifierCallsOnlyOnChange() {
        core::Notifier<std::optional<QString>> n;
        int calls = 0;
        const int id = n.addListener([&] { ++calls; });
        n.setValue(QString("a"));
        n.setValue(QString("a"));
        n.setValue(std::nullopt);
        QCOMPARE(calls, 2);
        n.removeListener(id);
        n.setValue(QString("b"));
        QCOMPARE(calls, 2);

        // Lists held by shared pointer differ by identity, not content.
        core::Notifier<std::shared_ptr<const QList<int>>> lists(std::make_shared<const QList<int>>());
        int listCalls = 0;
        lists.addListener([&] { ++listCalls; });
        lists.setValue(std::make_shared<const QList<int>>());
        lists.setValue(lists.value());
        QCOMPARE(listCalls, 1);
    }

    // Workers give way to the window's thread; the window's thread itself is never lowered.
    void workersRunBelowTheWindowThread() {
        const int mine = getpriority(PRIO_PROCESS, 0);
        core::lowerWorkerPriority();
        QCOMPARE(getpriority(PRIO_PROCESS, 0), mine);
        const int worker = core::onWorker([] {
                               core::lowerWorkerPriority();  // a second time: no change
                               return getpriority(PRIO_PROCESS, 0);
                           }).result();
        QCOMPARE(worker, std::max(mine, core::kWorkerNice));
        QCOMPARE(getpriority(PRIO_PROCESS, 0), mine);
    }

    // Qt's painting splits work over the common pool and waits for it on the
    // window's thread: background work on every worker leaves that pool free.
    void backgroundWorkLeavesTheCommonPoolFree() {
        QSemaphore held;
        const int busy = core::workers()->maxThreadCount();
        QList<QFuture<void>> holding;
        for (int i = 0; i < busy; ++i) holding << core::onWorker([&held] { held.acquire(); });
        QThreadPool& common = *QThreadPool::globalInstance();
        QSemaphore ran;
        for (int i = 0; i < common.maxThreadCount(); ++i) common.start([&ran] { ran.release(); });
        // Only a guard against hanging: with the fault these never run until the release.
        const bool allRan = ran.tryAcquire(common.maxThreadCount(), 20000);
        held.release(busy);
        for (QFuture<void>& f : holding) f.waitForFinished();
        QVERIFY(allRan);
    }

    // A worker's heap asks for large pages once; the window's thread never does.
    void workerHeapsAskForLargePages() {
        if (!QFileInfo::exists(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled")))
            QSKIP("this kernel has no large pages for ordinary memory");
        core::prepareWorkerHeaps();
        QVERIFY(!core::useLargePagesForWorkerHeap());
        bool first = false, second = true;
        QByteArray flags;
        std::thread worker([&] {
            first = core::useLargePagesForWorkerHeap();
            second = core::useLargePagesForWorkerHeap();
            // The flags of the mapping a new block of this thread lands in.
            void* block = std::malloc(4096);
            const auto at = quintptr(block);
            QFile smaps(QStringLiteral("/proc/self/smaps"));
            if (smaps.open(QIODevice::ReadOnly)) {
                bool inside = false;
                for (const QByteArray& line : smaps.readAll().split('\n')) {
                    const int dash = line.indexOf('-'), space = line.indexOf(' ');
                    if (dash > 0 && space > dash && !line.startsWith("VmFlags")) {
                        bool ok1 = false, ok2 = false;
                        const quintptr from = line.left(dash).toULongLong(&ok1, 16);
                        const quintptr to = line.mid(dash + 1, space - dash - 1).toULongLong(&ok2, 16);
                        if (ok1 && ok2) inside = at >= from && at < to;
                    } else if (inside && line.startsWith("VmFlags:")) {
                        flags = line;
                    }
                }
            }
            std::free(block);
        });
        worker.join();
        QVERIFY(first);
        QVERIFY(!second);
        QVERIFY2(flags.contains(" hg"), flags.constData());
    }

    // A burst over the budget is run in order, a turn at a time, with what
    // each job posted running before the next job; within the budget it runs at once.
    void pacedQueueSpreadsABurstOverTurns() {
        QObject context;
        QStringList log;
        const auto job = [&](int i) {
            return [&log, &context, i] {
                log << QStringLiteral("job %1").arg(i);
                QMetaObject::invokeMethod(&context, [&log, i] { log << QStringLiteral("posted %1").arg(i); },
                                          Qt::QueuedConnection);
            };
        };
        {
            core::PacedQueue paced(std::chrono::milliseconds(0));
            for (int i = 0; i < 3; ++i) paced.push(job(i));
            QCOMPARE(log, QStringList{"job 0"});
            QTRY_COMPARE(log.size(), 6);
            QCOMPARE(log, (QStringList{"job 0", "posted 0", "job 1", "posted 1", "job 2", "posted 2"}));
        }
        log.clear();
        {
            core::PacedQueue paced(std::chrono::seconds(10));
            for (int i = 0; i < 3; ++i) paced.push(job(i));
            QCOMPARE(log, (QStringList{"job 0", "job 1", "job 2"}));
            QTRY_COMPARE(log.size(), 6);
        }
        // A job that throws stops neither the queue nor the next turns; what was cleared never runs.
        log.clear();
        core::PacedQueue paced(std::chrono::milliseconds(0));
        bool thrown = false;
        try {
            paced.push([] { throw std::runtime_error("a bad event"); });
        } catch (const std::runtime_error&) {
            thrown = true;
        }
        QVERIFY(thrown);
        paced.push(job(0));
        paced.push(job(1));
        QVERIFY(log.isEmpty());  // this turn's budget went to the job that threw
        paced.clear();
        paced.push(job(2));
        QTRY_COMPARE(log, (QStringList{"job 2", "posted 2"}));
    }
};

QTEST_GUILESS_MAIN(TestCore)
#include "test_core.moc"
