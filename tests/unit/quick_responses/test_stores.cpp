// The two cache stores on real box files.

#include <QtTest>

#include "quick_responses/box_adapters.h"
#include "storage/box.h"
#include "support/log_capture.h"
#include "unit/quick_responses/qr_fixtures.h"

using namespace qr;
using testing_support::CacheFixture;
using testing_support::runTask;

namespace {

QuickResponseDetailedData response(qint64 id, const QString& name) {
    QuickResponseDetailedData r;
    r.id = id;
    r.name = name;
    r.parent = Parent{3, QStringLiteral("S")};
    r.parentId = 3;
    r.path = QStringLiteral("L > S");
    return r;
}

QuickResponseCategoryData list(qint64 id, QList<QuickResponseDetailedData> children) {
    QuickResponseCategoryData l;
    l.id = id;
    l.name = QStringLiteral("L");
    l.children = std::move(children);
    return l;
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TestStores : public QObject {
    Q_OBJECT

private slots:
    void writeReplacesAndKeysStaySeparate() {
        CacheFixture cache;
        const auto a = response(1, "a"), b = response(2, "b"), c = response(3, "c");
        runTask(cache.responseStore->write(7, {a, b}));
        runTask(cache.responseStore->write(7, {c}));
        QCOMPARE(runTask(cache.responseStore->read(7)), std::optional(QList{c}));
        QCOMPARE(runTask(cache.responseStore->read(8)), std::nullopt);
        // Key 0 (nobody signed in) is an ordinary key.
        runTask(cache.responseStore->write(0, {a}));
        QCOMPARE(runTask(cache.responseStore->read(0)), std::optional(QList{a}));
        QCOMPARE(runTask(cache.responseStore->read(7)), std::optional(QList{c}));
    }

    // The flat list in pieces is stored as the one list they make, in order.
    void flatPiecesAreStoredAsOneList() {
        CacheFixture cache;
        const auto a = response(1, "a"), b = response(2, "b"), c = response(3, "c");
        using Piece = FlatResponses::Piece;
        auto flat = std::make_shared<const FlatResponses>(std::vector<Piece>{
            std::make_shared<const QList<QuickResponseDetailedData>>(QList{a, b}),
            std::make_shared<const QList<QuickResponseDetailedData>>(),
            std::make_shared<const QList<QuickResponseDetailedData>>(QList{c})});
        runTask(cache.responseStore->writeFlat(7, flat));
        QCOMPARE(runTask(cache.responseStore->read(7)), std::optional(QList{a, b, c}));
        cache.reopen();
        QCOMPARE(runTask(cache.responseStore->read(7)), std::optional(QList{a, b, c}));
    }

    void entriesSurviveARestart() {
        CacheFixture cache;
        QList<QuickResponseCategoryData> lists{list(1, {response(1, "Ответ")}), list(2, {})};
        QuickResponseCategoryData noChildren;
        noChildren.id = 3;
        lists << noChildren;
        runTask(cache.treeStore->write(42, lists));
        runTask(cache.responseStore->write(42, {response(1, "Ответ")}));
        cache.reopen();
        const QByteArray file = fileBytes(cache.treeStore->box()->dataPath());
        QCOMPARE(runTask(cache.treeStore->read(42)), std::optional(lists));
        QCOMPARE(runTask(cache.responseStore->read(42)), std::optional(QList{response(1, "Ответ")}));
        // Once read, the box holds the value in the reader's form: the same value, the file untouched.
        QCOMPARE(runTask(cache.treeStore->read(42)), std::optional(lists));
        QCOMPARE(*cache.treeStore->box()->get(42), toBoxValue(lists));
        runTask(cache.treeStore->idle());
        QCOMPARE(fileBytes(cache.treeStore->box()->dataPath()), file);
    }

    // Work on the lists read runs where they were decoded, off the caller's
    // thread, on the lists the caller gets; nothing runs for a missing key.
    void workOnTheListsReadRunsOnTheDecodingWorker() {
        CacheFixture cache;
        const QList<QuickResponseCategoryData> lists{list(1, {response(1, "a"), response(2, "b")})};
        runTask(cache.treeStore->write(5, lists));
        cache.reopen();
        struct Seen {
            QThread* thread = nullptr;
            QList<QuickResponseCategoryData> lists;
            int calls = 0;
        };
        auto seen = std::make_shared<Seen>();
        const auto work = [seen](const QList<QuickResponseCategoryData>& read) {
            seen->thread = QThread::currentThread();
            seen->lists = read;
            ++seen->calls;
        };
        QCOMPARE(runTask(cache.treeStore->readThen(5, work)), std::optional(lists));
        QCOMPARE(seen->calls, 1);
        QVERIFY(seen->thread && seen->thread != QThread::currentThread());
        QCOMPARE(seen->lists, lists);
        QCOMPARE(runTask(cache.treeStore->readThen(6, work)), std::nullopt);
        QCOMPARE(seen->calls, 1);
    }

    void storedEntryIsACopy() {
        CacheFixture cache;
        QList<QuickResponseDetailedData> mine{response(1, "a")};
        runTask(cache.responseStore->write(1, mine));
        mine[0].name = QStringLiteral("changed");
        mine.push_back(response(2, "b"));
        QCOMPARE(runTask(cache.responseStore->read(1)), std::optional(QList{response(1, "a")}));
    }

    void clearDeletesOnlyThatKey() {
        CacheFixture cache;
        runTask(cache.treeStore->write(7, {list(1, {})}));
        runTask(cache.treeStore->write(8, {list(2, {})}));
        runTask(cache.treeStore->clear(7));
        QCOMPARE(runTask(cache.treeStore->read(7)), std::nullopt);
        QVERIFY(runTask(cache.treeStore->read(8)));
        // Clearing a key without entry writes nothing.
        const qint64 length = cache.treeStore->box()->fileLength();
        runTask(cache.treeStore->clear(7));
        QCOMPARE(cache.treeStore->box()->fileLength(), length);
    }

    void failedClearIsLoggedAndSwallowed() {
        CacheFixture cache;
        testing_support::LogCapture log;
        runTask(cache.treeStore->box()->close());
        runTask(cache.responseStore->box()->close());
        runTask(cache.treeStore->clear(7));
        runTask(cache.responseStore->clear(7));
        QCOMPARE(log.lines, QStringList({"QuickResponsesTreeBox: assistant_quick_responses_tree_box clear filed. Box is "
                                         "not initd.",
                                         "QuickResponseBox: assistant_quick_response_box clear filed. Box is not initd."}));
        // Writes and reads do not swallow anything.
        QVERIFY_THROWS_EXCEPTION(core::TextError, runTask(cache.treeStore->write(7, {})));
    }

    // Without an init the first operation opens the box; without a folder it fails.
    void firstUseOpensTheBox() {
        storage::BoxStore nowhere;
        QuickResponseStore lost(nowhere);
        QVERIFY_THROWS_EXCEPTION(core::TextError, runTask(lost.read(1)));
        QVERIFY_THROWS_EXCEPTION(core::TextError, runTask(lost.write(1, {})));
        QVERIFY_THROWS_EXCEPTION(core::TextError, runTask(lost.clear(1)));

        QTemporaryDir dir;
        const auto a = response(1, "a");
        {
            storage::BoxStore boxes;
            boxes.init(dir.path());
            QuickResponseStore store(boxes);
            QVERIFY(!store.box());
            // Both wait for the one opening, in the order they were asked.
            auto writing = store.write(7, {a});
            auto reading = store.read(7);
            runTask(std::move(writing));
            QCOMPARE(runTask(std::move(reading)), std::optional(QList{a}));
            QVERIFY(store.box());
            runTask(store.idle());
        }
        storage::BoxStore boxes;
        boxes.init(dir.path());
        QuickResponseStore store(boxes);
        QCOMPARE(runTask(store.read(7)), std::optional(QList{a}));
    }

    void storesRegisterTheirAdaptersInEitherOrder() {
        for (const bool treeFirst : {true, false}) {
            QTemporaryDir dir;
            storage::BoxStore boxes;
            boxes.init(dir.path());
            QuickResponsesTreeStore tree(boxes);
            QuickResponseStore responses(boxes);
            if (treeFirst) {
                runTask(tree.init());
                runTask(responses.init());
            } else {
                runTask(responses.init());
                runTask(tree.init());
            }
            for (const int id : {2, 3, 4}) QVERIFY(boxes.isAdapterRegistered(id));
        }
    }
};

QTEST_GUILESS_MAIN(TestStores)
#include "test_stores.moc"
