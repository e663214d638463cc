// The repository: full download, cache restore, clear, and the incremental
// changes, against a REST source the test controls and real cache boxes.

#include <QSemaphore>
#include <QThreadPool>
#include <QtTest>

#include "app/async.h"
#include "app/locator.h"
#include "app/ui_holders.h"
#include "core/worker_priority.h"
#include "quick_responses/request_batch.h"
#include "storage/box.h"
#include "unit/quick_responses/qr_fixtures.h"
#include "unit/quick_responses/random_lists.h"
#include "unit/quick_responses/reference_algorithms.h"

using namespace qr;
using testing_support::CacheFixture;
using testing_support::FakeAuthorization;
using testing_support::FakeSource;
using testing_support::runTask;

namespace {

template <class Responses>
QList<qint64> ids(const Responses& rs) {
    QList<qint64> out;
    for (const auto& r : rs) out << r.id;
    return out;
}

QuickResponseDetailedData response(qint64 id, const QString& name, std::optional<qint64> parent = std::nullopt) {
    QuickResponseDetailedData r;
    r.id = id;
    r.name = name;
    if (parent) r.parent = Parent{*parent, QStringLiteral("parent")};
    return r;
}

// Counts the announcements of a notifier.
template <class T>
struct Announcements {
    int count = 0;
    Announcements(core::Notifier<T>& n) { n.addListener([this] { ++count; }); }
};

}  // namespace

class TestRepository : public QObject {
    Q_OBJECT

    std::unique_ptr<CacheFixture> cache;
    std::shared_ptr<FakeAuthorization> auth;
    std::shared_ptr<FakeSource> source;
    std::shared_ptr<QuickResponseRepository> repo;
    std::unique_ptr<app::ErrorLogsHolder> errorLogs;
    QList<DownloadProgress> progress;

    void makeRepository() {
        repo = std::make_shared<QuickResponseRepository>(cache->treeStore, cache->responseStore, auth, source);
        repo->setRetryDelays({1, 1});
        repo->setWriteAfterDownload(0);
    }
    void sync() {
        runTask(repo->init([this](const DownloadProgress& p) { progress << p; }));
    }
    // The cache writes that wait for the next turn of the loop, carried out.
    void settle() {
        QTest::qWait(1);
        runTask(cache->treeStore->idle());
        runTask(cache->responseStore->idle());
    }
    qint64 treeBoxLength() const { return cache->treeStore->box()->fileLength(); }
    qint64 responseBoxLength() const { return cache->responseStore->box()->fileLength(); }

    // Two lists: "Greetings" with a section, "Empty list" with nothing.
    void serviceWithSections() {
        QuickResponseCategoryData greetings;
        greetings.id = 1;
        greetings.name = QStringLiteral("Greetings");
        QuickResponseCategoryData empty;
        empty.id = 2;
        empty.name = QStringLiteral("Empty list");
        source->lists = {greetings, empty};
        source->contents.insert(1, QList{response(10, "Section"), response(11, "Hello", 10), response(12, "Bye")});
        source->contents.insert(2, QList<QuickResponseDetailedData>{});
    }

private slots:
    void init() {
        app::Locator::resetInstance("nix");
        cache = std::make_unique<CacheFixture>();
        auth = std::make_shared<FakeAuthorization>();
        auth->signIn(7);
        source = std::make_shared<FakeSource>();
        errorLogs = std::make_unique<app::ErrorLogsHolder>();
        app::setErrorLogsHolder(errorLogs.get());
        progress.clear();
        makeRepository();
    }
    void cleanup() {
        repo.reset();
        cache.reset();
        app::Locator::resetInstance("nix");
    }

    void fullSynchronisation() {
        serviceWithSections();
        Announcements categories(repo->categoriesNotifier());
        sync();

        QCOMPARE(progress, (QList<DownloadProgress>{{2, 0, 0, 0},
                                                    {2, 0, 3, 0}, {2, 0, 3, 0}, {2, 0, 3, 1}, {2, 0, 3, 2},
                                                    {2, 0, 3, 3}, {2, 1, 3, 3},
                                                    {2, 1, 0, 3}, {2, 1, 0, 0}, {2, 2, 0, 0}}));
        QVERIFY(repo->isInitialized());
        QVERIFY(repo->needRebuild());
        QCOMPARE(categories.count, 1);
        const auto& lists = *repo->categoriesNotifier().value();
        QCOMPARE(ids(*lists[0].children), (QList<qint64>{10, 11, 12}));
        const auto& hello = lists[0].children->at(1);
        QCOMPARE(hello.parentId, std::optional<qint64>(10));
        QCOMPARE(hello.parentCategoryId, std::optional<qint64>(1));
        QCOMPARE(hello.text, QStringLiteral("Text of 11"));
        QVERIFY(lists[1].children && lists[1].children->isEmpty());

        // The flat list leaves the section out and carries paths.
        const auto& flat = *repo->quickResponsesNotifier().value();
        QCOMPARE(ids(flat), (QList<qint64>{11, 12}));
        QCOMPARE(flat[0].path, QStringLiteral("Greetings > Section"));
        QCOMPARE(flat[1].path, QStringLiteral("Greetings"));
        QCOMPARE(*repo->treeNotifier().value(), reference::rebuildQuickResponseTree(lists));

        // Both cache entries, under the operator's key; every response asked for once.
        QCOMPARE(runTask(cache->treeStore->read(7)), std::optional(lists));
        QCOMPARE(runTask(cache->responseStore->read(7)), std::optional(flat));
        QCOMPARE(source->detailRequests, (QList<qint64>{10, 11, 12}));
        QCOMPARE(source->contentRequests, (QList<qint64>{1, 2}));
    }

    void operatorWithoutLists() {
        sync();
        QCOMPARE(progress, QList<DownloadProgress>{DownloadProgress{}});
        QVERIFY(repo->isInitialized());
        QCOMPARE(runTask(cache->treeStore->read(7)), std::optional(QList<QuickResponseCategoryData>{}));
        QCOMPARE(runTask(cache->responseStore->read(7)), std::optional(QList<QuickResponseDetailedData>{}));
        makeRepository();
        QVERIFY(!runTask(repo->initFromLocalStorage()));
    }

    void listWhoseContentHasNoChildren() {
        source->addList(1, 2);
        QuickResponseCategoryData nothing;
        nothing.id = 2;
        source->lists << nothing;
        source->contents.insert(2, std::nullopt);
        sync();
        QCOMPARE(source->detailRequests, (QList<qint64>{1, 2}));
        QCOMPARE(progress.last(), (DownloadProgress{2, 1, 2, 2}));  // nothing reported for the second list
        QVERIFY(!repo->categoriesNotifier().value()->at(1).children);
        QVERIFY(repo->isInitialized());
    }

    void portionSizes_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("sizes");
        QTest::newRow("250") << 250 << QList<int>{100, 100, 50};
        QTest::newRow("100") << 100 << QList<int>{100};
        QTest::newRow("101") << 101 << QList<int>{100, 1};
        QTest::newRow("200") << 200 << QList<int>{100, 100};
        QTest::newRow("0") << 0 << QList<int>{0};
    }
    void portionSizes() {
        QFETCH(int, count);
        QFETCH(QList<int>, sizes);
        QCOMPARE(qr::portionSizes(count, 100), sizes);
    }

    void quickFailuresAreTriedAgain() {
        source->addList(1, 250);
        source->failuresLeft = {{150, 2}, {7, 1}};
        sync();
        // Three tries at most.
        const QList<qint64> collected = ids(*repo->categoriesNotifier().value()->at(0).children);
        QCOMPARE(collected.size(), 250);
        QCOMPARE(source->detailRequests.count(150), 3);
        QCOMPARE(source->detailRequests.count(7), 2);
        QCOMPARE(errorLogs->state().size(), 0);
        QVERIFY(source->maxInFlight <= 200);
        QVERIFY(repo->isInitialized());
    }

    void portionsWaitForEveryRequest() {
        source->addList(1, 250);
        sync();
        QCOMPARE(repo->categoriesNotifier().value()->at(0).children->size(), 250);
        QCOMPARE(source->detailRequests.size(), 250);
        QCOMPARE(QSet<qint64>(source->detailRequests.begin(), source->detailRequests.end()).size(), 250);
        QVERIFY(source->maxInFlight > 1);
        QCOMPARE(progress.last(), (DownloadProgress{1, 1, 250, 250}));
    }

    // The responses asked for at once stay within the cap, and all arrive.
    void detailsInFlightAreCapped() {
        source->addList(1, 60);
        repo->setDetailsInFlight(3);
        sync();
        QCOMPARE(repo->categoriesNotifier().value()->at(0).children->size(), 60);
        QVERIFY(source->maxInFlight > 1);
        QVERIFY(source->maxInFlight <= 3);
    }

    void sequentialPathOnMac() {
        app::Locator::resetInstance("mac");
        source->addList(1, 5);
        source->failuresLeft = {{2, 1}, {4, 2}};
        sync();
        QCOMPARE(source->detailRequests, (QList<qint64>{1, 2, 2, 3, 4, 4, 4, 5}));
        QCOMPARE(source->maxInFlight, 1);
        QCOMPARE(ids(*repo->categoriesNotifier().value()->at(0).children), (QList<qint64>{1, 2, 3, 4, 5}));
        QCOMPARE(progress.last(), (DownloadProgress{1, 1, 5, 5}));
    }

    void failedDownloadChangesNothing_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("mac");
        for (const char* env : {"nix", "mac"}) {
            QTest::addRow("lists request, %s", env) << "lists" << env;
            QTest::addRow("a list's content, %s", env) << "content" << env;
            QTest::addRow("a response failing every try, %s", env) << "response" << env;
            QTest::addRow("a response that cannot be read, %s", env) << "garbled" << env;
            QTest::addRow("a response not found, %s", env) << "gone" << env;
        }
    }
    void failedDownloadChangesNothing() {
        QFETCH(QString, fault);
        QFETCH(QString, mac);
        app::Locator::resetInstance(mac);
        // What a previous download left.
        source->addList(1, 3);
        sync();
        const auto lists = repo->categoriesNotifier().value();
        const auto flat = repo->quickResponsesNotifier().value();
        const auto tree = repo->treeNotifier().value();
        settle();
        const qint64 treeLength = treeBoxLength(), responseLength = responseBoxLength();

        source->addList(2, 300, 100);
        if (fault == "lists") source->failLists = true;
        if (fault == "content") source->failingLists = {2};
        if (fault == "response") source->failingResponses = {250};
        if (fault == "garbled") source->garbledResponses = {101};
        if (fault == "gone") source->goneResponses = {102};
        QVERIFY_THROWS_EXCEPTION(core::AppError, sync());
        settle();
        if (fault == "response") QCOMPARE(source->detailRequests.count(250), 3);
        QCOMPARE(repo->categoriesNotifier().value(), lists);
        QCOMPARE(repo->quickResponsesNotifier().value(), flat);
        QCOMPARE(repo->treeNotifier().value(), tree);
        QCOMPARE(treeBoxLength(), treeLength);
        QCOMPARE(responseBoxLength(), responseLength);
    }

    void clearOvertakesADownload_data() {
        QTest::addColumn<bool>("whileListsLoad");
        QTest::addColumn<QString>("text");
        QTest::newRow("while the lists load") << true << QStringLiteral("current session not mached");
        QTest::newRow("while responses load") << false << QStringLiteral("current session not matched");
    }
    void clearOvertakesADownload() {
        QFETCH(bool, whileListsLoad);
        QFETCH(QString, text);
        source->addList(1, 3);
        source->addList(2, 3, 100);
        qsizetype reportedBeforeClear = -1;
        const auto clearNow = [&] {
            reportedBeforeClear = progress.size();
            app::spawn(repo->clear());  // runs to its end at once
        };
        if (whileListsLoad) source->onListsRequested = clearNow;
        else source->onDetailRequested = [&](qint64 id) { if (id == 2) clearNow(); };
        try {
            sync();
            QFAIL("the download should have failed");
        } catch (const core::TextError& e) {
            QCOMPARE(e.text(), text);
        }
        QVERIFY(repo->categoriesNotifier().value()->isEmpty());
        QVERIFY(!repo->quickResponsesNotifier().value());
        QVERIFY(repo->treeNotifier().value()->categories.isEmpty());
        QVERIFY(!repo->isInitialized());
        QCOMPARE(runTask(cache->treeStore->read(7)), std::nullopt);
        // No progress after the clear.
        QCOMPARE(progress.size(), reportedBeforeClear);
    }

    void reconcileChangesOnlyWhatDiffers() {
        source->addList(1, 3);
        source->addList(2, 3, 100);
        sync();
        const auto before = *repo->categoriesNotifier().value();
        Announcements categories(repo->categoriesNotifier());
        Announcements flat(repo->quickResponsesNotifier());
        settle();
        const qint64 treeLength = treeBoxLength();
        // Nothing differs: nothing announced, nothing written.
        QVERIFY(!runTask(repo->reconcile()));
        settle();
        QCOMPARE(categories.count + flat.count, 0);
        QCOMPARE(treeBoxLength(), treeLength);

        // Meanwhile on the service: a response renamed, a list added.
        (*source->contents.find(2))->operator[](1).name = QStringLiteral("Renamed");
        source->addList(3, 2, 200);
        QVERIFY(runTask(repo->reconcile()));
        const auto& lists = *repo->categoriesNotifier().value();
        QCOMPARE(ids(lists), (QList<qint64>{1, 2, 3}));
        QCOMPARE(lists[1].children->at(1).name, QStringLiteral("Renamed"));
        // The untouched list is the very data held before.
        QCOMPARE(lists[0].children->constData(), before[0].children->constData());
        QCOMPARE(runTask(cache->treeStore->read(7)), std::optional(lists));
        QCOMPARE(runTask(cache->responseStore->read(7)),
                 std::optional(reference::flatList(lists, true)));
        QVERIFY(repo->isInitialized());
    }

    void aStaleCacheIsBroughtUpToDate_data() {
        QTest::addColumn<bool>("flatOnly");
        QTest::newRow("edited while closed") << false;
        QTest::newRow("only the flat list's write was lost") << true;
    }
    void aStaleCacheIsBroughtUpToDate() {
        QFETCH(bool, flatOnly);
        source->addList(1, 3);
        sync();
        if (flatOnly) {
            auto stale = *repo->quickResponsesNotifier().value();
            runTask(cache->responseStore->write(7, stale.toList().mid(1)));
        } else {
            (*source->contents.find(1))->operator[](0).name = QStringLiteral("Edited while closed");
        }
        repo.reset();
        cache->reopen();
        makeRepository();
        QVERIFY(runTask(repo->initFromLocalStorage()));
        QVERIFY(runTask(repo->reconcile()));
        const auto& lists = *repo->categoriesNotifier().value();
        const auto expected = reference::flatList(lists, true);
        QCOMPARE(*repo->quickResponsesNotifier().value(), expected);
        QCOMPARE(expected.size(), 3);
        if (!flatOnly) QCOMPARE(lists[0].children->at(0).name, QStringLiteral("Edited while closed"));
        QCOMPARE(runTask(cache->treeStore->read(7)), std::optional(lists));
        QCOMPARE(runTask(cache->responseStore->read(7)), std::optional(expected));
    }

    void changesDuringADownloadAreKept() {
        source->addList(1, 3);
        source->addList(2, 3, 100);
        sync();
        // The download has read list 1 already when its response 1 is renamed
        // and a list is created on the service; the events arrive meanwhile.
        source->onDetailRequested = [&](qint64 id) {
            if (id != 101) return;
            source->onDetailRequested = {};
            repo->editQuickResponse(1, response(1, "Renamed by event"));
            QuickResponseCategoryData created;
            created.id = 9;
            created.name = QStringLiteral("Created");
            repo->addCategory(created);
            repo->destroyQuickResponse(2, 102);
        };
        // And one change whose event was missed.
        (*source->contents.find(2))->operator[](0).name = QStringLiteral("Missed");
        QVERIFY(runTask(repo->reconcile()));
        const auto& lists = *repo->categoriesNotifier().value();
        QCOMPARE(ids(lists), (QList<qint64>{1, 2, 9}));
        QCOMPARE(lists[0].children->at(0).name, QStringLiteral("Renamed by event"));
        QCOMPARE(ids(*lists[1].children), (QList<qint64>{100, 101}));
        QCOMPARE(lists[1].children->at(0).name, QStringLiteral("Missed"));
        QCOMPARE(*repo->treeNotifier().value(), reference::rebuildQuickResponseTree(lists));
    }

    // The end of a download makes the flat list and the tree on a worker; an
    // event that arrives meanwhile is kept and shown with them.
    void changesDuringTheFinalBuildAreKept() {
        source->addList(1, 3);
        source->addList(2, 3, 100);
        sync();
        (*source->contents.find(2))->operator[](0).name = QStringLiteral("Missed");
        bool scheduled = false;
        runTask(repo->init([&](const DownloadProgress& p) {
            // The last report comes right before the lists are built.
            if (scheduled || p.categoriesDone != 2) return;
            scheduled = true;
            QTimer::singleShot(0, [&] { repo->editQuickResponse(1, response(2, "Renamed during the build")); });
        }));
        QVERIFY(scheduled);
        const auto& lists = *repo->categoriesNotifier().value();
        QCOMPARE(lists[0].children->at(1).name, QStringLiteral("Renamed during the build"));
        QCOMPARE(lists[1].children->at(0).name, QStringLiteral("Missed"));
        QCOMPARE(*repo->treeNotifier().value(), reference::rebuildQuickResponseTree(lists));
        QCOMPARE(*repo->quickResponsesNotifier().value(), reference::flatList(lists, true));
    }

    // Two downloads that end close together: the later one's lists wait for
    // the earlier one's to be made, and both succeed.
    void overlappingDownloadsBothFinish() {
        source->addList(1, 1500);
        source->addList(2, 1500, 5000);
        auto first = repo->init({});
        auto second = repo->reconcile();
        runTask(std::move(first));
        runTask(std::move(second));
        const auto& lists = *repo->categoriesNotifier().value();
        QCOMPARE(ids(lists), (QList<qint64>{1, 2}));
        QCOMPARE(lists[1].children->size(), 1500);
        QCOMPARE(*repo->quickResponsesNotifier().value(), reference::flatList(lists, true));
        QVERIFY(repo->isInitialized());
    }

    void readAheadServesTheRestoreUnlessSomethingCameBetween_data() {
        QTest::addColumn<QString>("between");
        QTest::addColumn<bool>("taken");
        QTest::newRow("nothing") << "" << true;
        QTest::newRow("another operator's") << "other key" << false;
        QTest::newRow("a change") << "change" << false;
        QTest::newRow("a sign-out") << "clear" << false;
    }
    void readAheadServesTheRestoreUnlessSomethingCameBetween() {
        QFETCH(QString, between);
        QFETCH(bool, taken);
        serviceWithSections();
        sync();
        const auto lists = *repo->categoriesNotifier().value();
        repo.reset();
        cache->reopen();
        makeRepository();
        repo->readAhead(between == "other key" ? 8 : 7);
        // Written behind the read ahead: the box now says which read the restore took.
        auto changed = lists;
        changed[0].name = QStringLiteral("Changed in the box");
        runTask(cache->treeStore->write(7, changed));
        if (between == "change") repo->editCategory(changed[0]);
        if (between == "clear") runTask(repo->clear());
        QVERIFY(runTask(repo->initFromLocalStorage()));
        const auto& expected = taken ? lists : changed;
        QCOMPARE(*repo->categoriesNotifier().value(), expected);
        QCOMPARE(*repo->treeNotifier().value(), reference::rebuildQuickResponseTree(expected));
    }

    void restoreFromCache() {
        serviceWithSections();
        sync();
        const auto lists = *repo->categoriesNotifier().value();
        const auto flat = *repo->quickResponsesNotifier().value();
        repo.reset();
        cache->reopen(false);
        makeRepository();
        // The tree comes first; the flat list's box is opened after it.
        std::optional<bool> flatOpenWhenTreeShown;
        repo->treeNotifier().addListener([&] {
            if (!flatOpenWhenTreeShown) flatOpenWhenTreeShown = cache->boxes->isBoxOpen(QuickResponseStore::kBoxName);
        });
        QVERIFY(runTask(repo->initFromLocalStorage()));
        QCOMPARE(flatOpenWhenTreeShown, std::optional(false));
        QCOMPARE(*repo->categoriesNotifier().value(), lists);
        QCOMPARE(*repo->quickResponsesNotifier().value(), flat);
        QCOMPARE(*repo->treeNotifier().value(), reference::rebuildQuickResponseTree(lists));
        // Read from two boxes, the texts are still held once.
        QHash<qint64, QString> listNames;
        std::function<void(const QList<qr::QuickResponseDetailedData>&)> collect = [&](const auto& responses) {
            for (const auto& r : responses) {
                listNames.insert(r.id, r.name);
                if (r.children) collect(*r.children);
            }
        };
        for (const auto& list : *repo->categoriesNotifier().value())
            if (list.children) collect(*list.children);
        for (const auto& r : *repo->quickResponsesNotifier().value())
            QVERIFY(r.name.isEmpty() || r.name.constData() == listNames.value(r.id).constData());
        QVERIFY(!repo->isInitialized());
        QVERIFY(!repo->needRebuild());
        QCOMPARE(source->listRequests, 1);  // only the first download asked the service
    }

    // The flat list's entry lost from its box while the lists' stayed: the
    // restore makes it from the lists, without asking the service.
    void restoreRemakesALostFlatList() {
        serviceWithSections();
        sync();
        const auto flat = *repo->quickResponsesNotifier().value();
        runTask(cache->responseStore->clear(7));
        repo.reset();
        cache->reopen(false);
        makeRepository();
        QVERIFY(runTask(repo->initFromLocalStorage()));
        QCOMPARE(*repo->quickResponsesNotifier().value(), flat);
        QCOMPARE(source->listRequests, 1);
        // Brought up to date with the service, nothing differs.
        QVERIFY(!runTask(repo->reconcile()));
        QCOMPARE(*repo->quickResponsesNotifier().value(), flat);
    }

    // The lists are the operator's once they are in memory: the sync ends
    // before its cache write, which comes once the screen had the processor,
    // with any change made meanwhile.
    void syncEndsBeforeItsCacheWrite() {
        repo->setWriteAfterDownload(300);
        serviceWithSections();
        sync();
        QVERIFY(repo->isInitialized());
        QVERIFY(repo->quickResponsesNotifier().value());
        QCOMPARE(runTask(cache->treeStore->read(7)), std::nullopt);
        QCOMPARE(runTask(cache->responseStore->read(7)), std::nullopt);

        QuickResponseCategoryData added;
        added.id = 3;
        added.name = QStringLiteral("Added meanwhile");
        repo->addCategory(added);
        QTRY_VERIFY(runTask(cache->responseStore->read(7)).has_value());
        settle();
        QCOMPARE(runTask(cache->treeStore->read(7)), std::optional(*repo->categoriesNotifier().value()));
        QCOMPARE(ids(*runTask(cache->treeStore->read(7))), (QList<qint64>{1, 2, 3}));
        QCOMPARE(FlatResponses(*runTask(cache->responseStore->read(7))), *repo->quickResponsesNotifier().value());
    }

    // Signed out while the cache is read: nothing read comes back after the clear.
    void clearDuringARestoreLeavesNothing() {
        serviceWithSections();
        sync();
        repo.reset();
        cache->reopen();
        makeRepository();
        bool restored = true;
        bool done = false;
        // The workers are held until the clear has come, so the read is under way then.
        QThreadPool& workers = *core::workers();
        QSemaphore held;
        const int count = workers.maxThreadCount();
        for (int i = 0; i < count; ++i) workers.start([&held] { held.acquire(); });
        app::spawn([](QuickResponseRepository& r, bool& out, bool& finished) -> QCoro::Task<> {
            out = co_await r.initFromLocalStorage();
            finished = true;
        }(*repo, restored, done));
        QVERIFY(!done);
        app::spawn(repo->clear());
        held.release(count);
        QTRY_VERIFY(done);
        QVERIFY(!restored);
        QVERIFY(repo->categoriesNotifier().value()->isEmpty());
        QVERIFY(!repo->quickResponsesNotifier().value());
        QVERIFY(repo->treeNotifier().value()->categories.isEmpty());
    }

    void operatorsKeepSeparateEntries() {
        source->addList(1, 2);
        sync();
        auth->signIn(8);
        *source = FakeSource();
        source->addList(5, 1, 50);
        makeRepository();
        sync();
        auth->signIn(7);
        makeRepository();
        QVERIFY(runTask(repo->initFromLocalStorage()));
        QCOMPARE(repo->categoriesNotifier().value()->at(0).id, 1);
        // An update clears only the current operator's entries.
        runTask(repo->clear(true));
        QCOMPARE(runTask(cache->treeStore->read(7)), std::nullopt);
        QCOMPARE(runTask(cache->responseStore->read(7)), std::nullopt);
        QVERIFY(runTask(cache->treeStore->read(8)));
        // Nobody signed in: key 0.
        auth->signOut();
        QCOMPARE(repo->cacheKey(), qint64(0));
    }

    void clearWithoutUpdateKeepsTheCache() {
        source->addList(1, 2);
        sync();
        const int session = repo->sessionCounter();
        runTask(repo->clear());
        QCOMPARE(repo->sessionCounter(), session + 1);
        QVERIFY(!repo->isInitialized());
        QVERIFY(repo->categoriesNotifier().value()->isEmpty());
        QVERIFY(!repo->quickResponsesNotifier().value());
        QVERIFY(runTask(cache->treeStore->read(7)));
    }

    void listChanges() {
        QuickResponseCategoryData a;
        a.id = 1;
        a.name = QStringLiteral("A");
        a.permission = QStringLiteral("rw");
        a.children = QList{response(1, "x")};
        repo->addCategory(a);
        const auto lists = repo->categoriesNotifier().value();
        Announcements categories(repo->categoriesNotifier());

        // An edit of an unknown list adds no phantom list; a second create no second copy.
        QuickResponseCategoryData b;
        b.id = 2;
        repo->editCategory(b);
        QCOMPARE(repo->categoriesNotifier().value()->size(), 1);
        repo->addCategory(b);
        b.name = QStringLiteral("B");
        repo->addCategory(b);
        QCOMPARE(repo->categoriesNotifier().value()->size(), 2);
        QCOMPARE(repo->categoriesNotifier().value()->at(1).name, QStringLiteral("B"));

        // An edit takes name and sort, even without value; the rest stays.
        QuickResponseCategoryData edit;
        edit.id = 1;
        edit.sort = 4;
        edit.permission = QStringLiteral("ignored");
        repo->editCategory(edit);
        const auto& edited = repo->categoriesNotifier().value()->at(0);
        QVERIFY(!edited.name);
        QCOMPARE(edited.sort, std::optional<qint64>(4));
        QCOMPARE(edited.permission, QStringLiteral("rw"));
        QCOMPARE(edited.children, a.children);

        repo->destroyCategory(2);
        QCOMPARE(repo->categoriesNotifier().value()->size(), 1);
        repo->destroyCategory(99);  // nothing to remove

        // Patched in place: the same list object, nothing announced.
        QCOMPARE(repo->categoriesNotifier().value(), lists);
        QCOMPARE(categories.count, 0);
        // The writes start at the next turn of the event loop.
        QTRY_COMPARE(runTask(cache->treeStore->read(7)), std::optional(*lists));
        QCOMPARE(runTask(cache->responseStore->read(7)), std::optional(*repo->quickResponsesNotifier().value()));
    }

    void responseChanges() {
        QuickResponseCategoryData l;
        l.id = 1;
        l.name = QStringLiteral("L");
        repo->addCategory(l);
        Announcements flat(repo->quickResponsesNotifier());

        // Unknown list: nothing changes, nothing is written.
        settle();
        const qint64 treeLength = treeBoxLength(), responseLength = responseBoxLength();
        repo->addQuickResponse(99, response(1, "x"));
        repo->editQuickResponse(99, response(1, "x"));
        repo->destroyQuickResponse(99, 1);
        settle();
        QCOMPARE(flat.count, 0);
        QCOMPARE(treeBoxLength(), treeLength);
        QCOMPARE(responseBoxLength(), responseLength);

        // Taken in: parentId from parent, the list id; a second create of the
        // same id is an edit, never a second row.
        auto hello = response(5, "Hello", 3);
        hello.parentId = 77;
        hello.text = QStringLiteral("Hi!");
        repo->addQuickResponse(1, hello);
        hello.text = QStringLiteral("Hi there!");
        repo->addQuickResponse(1, hello);
        const auto& children = *repo->categoriesNotifier().value()->at(0).children;
        QCOMPARE(ids(children), (QList<qint64>{5}));
        QCOMPARE(children[0].text, QStringLiteral("Hi there!"));
        QCOMPARE(children[0].parentId, std::optional<qint64>(3));
        QCOMPARE(children[0].parentCategoryId, std::optional<qint64>(1));
        QCOMPARE(flat.count, 2);
        repo->addQuickResponse(1, response(6, "Other", 3));

        // An edit takes the texts (a missing text removes it) and keeps the place.
        auto edit = response(5, "Hello again");
        edit.keywords = QStringLiteral("kw");
        repo->editQuickResponse(1, edit);
        for (const auto& r : *repo->categoriesNotifier().value()->at(0).children) {
            if (r.id != 5) continue;
            QCOMPARE(r.name, QStringLiteral("Hello again"));
            QVERIFY(!r.text);
            QCOMPARE(r.keywords, QStringLiteral("kw"));
            QCOMPARE(r.parent, std::optional(Parent{3, "parent"}));
            QCOMPARE(r.parentCategoryId, std::optional<qint64>(1));
        }
        // An edit of a response that is not there never adds it.
        repo->editQuickResponse(1, response(7, "new"));
        QCOMPARE(repo->categoriesNotifier().value()->at(0).children->size(), 2);

        // Deleting removes every match; the last one leaves an empty list.
        repo->destroyQuickResponse(1, 6);
        repo->destroyQuickResponse(1, 5);
        QVERIFY(repo->categoriesNotifier().value()->at(0).children->isEmpty());
        QVERIFY(!repo->treeNotifier().value()->categories[0].children);
        QVERIFY(repo->quickResponsesNotifier().value()->isEmpty());
    }

    void deletedSectionLeavesItsResponsesSearchable() {
        QuickResponseCategoryData l;
        l.id = 1;
        l.name = QStringLiteral("L");
        repo->addCategory(l);
        repo->addQuickResponse(1, response(10, "S"));
        repo->addQuickResponse(1, response(11, "in S", 10));
        QCOMPARE(ids(*repo->quickResponsesNotifier().value()), (QList<qint64>{10, 11}));  // sections too
        QCOMPARE(repo->quickResponsesNotifier().value()->at(1).path, QStringLiteral("L > S"));
        repo->destroyQuickResponse(1, 10);
        QCOMPARE(ids(*repo->quickResponsesNotifier().value()), QList<qint64>{11});
        QCOMPARE(repo->quickResponsesNotifier().value()->at(0).path, QStringLiteral("L"));
        QVERIFY(repo->treeNotifier().value()->categories[0].children->isEmpty());
    }

    void treeAnnouncesOnlyValueChanges() {
        QuickResponseCategoryData l;
        l.id = 1;
        repo->addCategory(l);
        repo->addQuickResponse(1, response(2, "orphan", 50));  // never in the tree
        Announcements tree(repo->treeNotifier());
        auto edit = response(2, "renamed");
        repo->editQuickResponse(1, edit);
        QCOMPARE(tree.count, 0);
        repo->addQuickResponse(1, response(3, "visible"));
        QCOMPARE(tree.count, 1);
        QVERIFY(repo->needRebuild());
        repo->setRebuildDone();
        QVERIFY(!repo->needRebuild());
    }

    void changesMatchPlainAlgorithmsAndSurviveARestart() {
        QRandomGenerator rng(3);
        const auto start = testing_support::realisticLists(300, 3, 5);
        for (const auto& l : start) repo->addCategory(l);
        for (int step = 0; step < 60; ++step) {
            const int op = int(rng.bounded(6));
            const qint64 listId = 1000 + rng.bounded(4);
            auto r = response(1 + rng.bounded(320), QStringLiteral("r%1").arg(step),
                              rng.bounded(2) ? std::optional<qint64>(1 + rng.bounded(320)) : std::nullopt);
            QuickResponseCategoryData l;
            l.id = listId;
            l.name = QStringLiteral("list %1").arg(step);
            switch (op) {
            case 0: repo->addQuickResponse(listId, r); break;
            case 1: repo->editQuickResponse(listId, r); break;
            case 2: repo->destroyQuickResponse(listId, r.id); break;
            case 3: repo->editCategory(l); break;
            case 4: if (rng.bounded(4) == 0) repo->destroyCategory(listId); break;
            default: if (rng.bounded(4) == 0) repo->addCategory(l); break;
            }
            const auto& lists = *repo->categoriesNotifier().value();
            if (repo->quickResponsesNotifier().value())
                QCOMPARE(*repo->quickResponsesNotifier().value(), reference::flatList(lists, false));
            QCOMPARE(*repo->treeNotifier().value(), reference::rebuildQuickResponseTree(lists));
        }
        const auto lists = *repo->categoriesNotifier().value();
        const auto flat = *repo->quickResponsesNotifier().value();
        settle();  // the pending cache writes
        repo.reset();
        cache->reopen(false);
        makeRepository();
        // The tree comes first; the flat list's box is opened after it.
        std::optional<bool> flatOpenWhenTreeShown;
        repo->treeNotifier().addListener([&] {
            if (!flatOpenWhenTreeShown) flatOpenWhenTreeShown = cache->boxes->isBoxOpen(QuickResponseStore::kBoxName);
        });
        QVERIFY(runTask(repo->initFromLocalStorage()));
        QCOMPARE(flatOpenWhenTreeShown, std::optional(false));
        QCOMPARE(*repo->categoriesNotifier().value(), lists);
        QCOMPARE(*repo->quickResponsesNotifier().value(), flat);
    }

    void editsOfLongListsMatchPlainAlgorithms() {
        // Edits change the responses where they are: lists of several flat
        // pieces, sections renamed, a response repeated under other parents,
        // and copies taken before an edit must keep what they held.
        QRandomGenerator rng(17);
        auto start = testing_support::realisticLists(1100, 2, 6);
        auto repeated = start[1].children->at(3);
        repeated.parentId = start[1].children->at(0).id;
        repeated.parent.reset();
        start[1].children->push_back(repeated);
        for (const auto& l : start) repo->addCategory(l);
        for (int step = 0; step < 40; ++step) {
            // Every other step nothing outside holds the lists, and the edit copies nothing.
            std::optional<QList<QuickResponseCategoryData>> before;
            const auto flatBefore = repo->quickResponsesNotifier().value();
            const auto flatCopy = flatBefore->toList();
            if (step % 2) before = *repo->categoriesNotifier().value();
            // Fresh records, not sharing the lists' arrays.
            const auto snapshot = before ? reference::flatList(*before, false) : QList<QuickResponseDetailedData>();
            const int at = int(rng.bounded(2));
            const auto& list = repo->categoriesNotifier().value()->at(at);
            const auto* responses = list.children->constData();
            auto r = step % 5 == 0 ? repeated : list.children->at(int(rng.bounded(int(list.children->size()))));
            r.name = QStringLiteral("edited %1").arg(step);
            if (rng.bounded(2)) r.text = QStringLiteral("text %1").arg(step);
            repo->editQuickResponse(list.id, r);
            const auto& lists = *repo->categoriesNotifier().value();
            const QString context = QStringLiteral("step %1").arg(step);
            QVERIFY2(*repo->quickResponsesNotifier().value() == reference::flatList(lists, false), qPrintable(context));
            QVERIFY2(*repo->treeNotifier().value() == reference::rebuildQuickResponseTree(lists), qPrintable(context));
            QVERIFY2(*flatBefore == flatCopy, qPrintable(context));
            if (before) QVERIFY2(reference::flatList(*before, false) == snapshot, qPrintable(context));
            // The repeated response takes its first copy's parent: a change of shape, which may copy.
            else if (step % 5 != 0) QVERIFY2(lists[at].children->constData() == responses, qPrintable(context));
        }
    }

    // The first change after a restore finds the index without paths and
    // flat pieces: the tree shows it at once, the flat list follows from a
    // worker, and a write started before it comes holds the change all the same.
    void firstChangeAfterARestoreIsPreparedOnAWorker() {
        const auto start =
            testing_support::realisticLists(int(QuickResponseRepository::kColdResponsesForWorker) + 500, 3);
        for (const auto& l : start) repo->addCategory(l);
        settle();
        const auto restart = [&] {
            repo.reset();
            cache->reopen();
            makeRepository();
            QVERIFY(runTask(repo->initFromLocalStorage()));
        };
        restart();
        auto edited = start[1].children->at(10);
        edited.name = QStringLiteral("Edited after the restore");
        const auto flatBefore = repo->quickResponsesNotifier().value();
        repo->editQuickResponse(start[1].id, edited);
        auto lists = *repo->categoriesNotifier().value();
        QCOMPARE(*repo->treeNotifier().value(), reference::rebuildQuickResponseTree(lists));
        QCOMPARE(repo->quickResponsesNotifier().value(), flatBefore);  // still being prepared
        QTRY_VERIFY(repo->quickResponsesNotifier().value() != flatBefore);
        QCOMPARE(*repo->quickResponsesNotifier().value(), reference::flatList(lists, false));
        // The next change reuses what the worker made: its flat list comes at once.
        edited.name = QStringLiteral("Edited again");
        repo->editQuickResponse(start[1].id, edited);
        QCOMPARE(*repo->quickResponsesNotifier().value(),
                 reference::flatList(*repo->categoriesNotifier().value(), false));

        settle();
        restart();
        edited.name = QStringLiteral("Edited just before quitting");
        repo->editQuickResponse(start[1].id, edited);
        lists = *repo->categoriesNotifier().value();
        repo->flushCacheWrites();  // as quitting does
        settle();
        QCOMPARE(runTask(cache->treeStore->read(7)), std::optional(lists));
        QCOMPARE(runTask(cache->responseStore->read(7)), std::optional(reference::flatList(lists, false)));
    }

    // A restore or a download leaves the index without what changes reuse;
    // once the lists have been quiet a while it is made on a worker, so the
    // first change of the day publishes at once, as later ones do.
    void indexIsReadiedForChangesOnceQuiet_data() {
        QTest::addColumn<bool>("restore");
        QTest::newRow("after a restore") << true;
        QTest::newRow("after a download") << false;
    }
    void indexIsReadiedForChangesOnceQuiet() {
        QFETCH(bool, restore);
        source->addList(1, int(QuickResponseRepository::kColdResponsesForWorker) + 500, 1);
        source->addList(2, 40, 100000);
        repo->setWarmAfterQuiet(10);
        sync();
        if (restore) {
            settle();
            repo.reset();
            cache->reopen();
            makeRepository();
            repo->setWarmAfterQuiet(10);
            QVERIFY(runTask(repo->initFromLocalStorage()));
        }
        QVERIFY(!repo->readyForChanges());
        QTRY_VERIFY(repo->readyForChanges());
        const auto flatBefore = repo->quickResponsesNotifier().value();
        auto edited = repo->categoriesNotifier().value()->at(0).children->at(7);
        edited.name = QStringLiteral("Edited once warm");
        repo->editQuickResponse(1, edited);
        const auto& lists = *repo->categoriesNotifier().value();
        QVERIFY(repo->quickResponsesNotifier().value() != flatBefore);
        QCOMPARE(*repo->quickResponsesNotifier().value(), reference::flatList(lists, false));
        QCOMPARE(*repo->treeNotifier().value(), reference::rebuildQuickResponseTree(lists));
    }

    void burstOfChangesIsWrittenOnce() {
        QuickResponseCategoryData l;
        l.id = 1;
        repo->addCategory(l);
        settle();
        const int stale = cache->treeStore->box()->staleFrames();
        for (int i = 0; i < 5; ++i) repo->addQuickResponse(1, response(i, "r"));
        QCOMPARE(cache->treeStore->box()->staleFrames(), stale);
        settle();
        QCOMPARE(cache->treeStore->box()->staleFrames(), stale + 1);
        QCOMPARE(cache->responseStore->box()->staleFrames(), stale + 1);
        QCOMPARE(runTask(cache->responseStore->read(7))->size(), 5);
    }

    void laterOperationsAreNotUndoneByPendingWrites() {
        // An update right after a change: the cache stays empty.
        QuickResponseCategoryData l;
        l.id = 1;
        repo->addCategory(l);
        runTask(repo->clear(true));
        settle();
        QCOMPARE(runTask(cache->treeStore->read(7)), std::nullopt);
        QCOMPARE(runTask(cache->responseStore->read(7)), std::nullopt);

        // A download right after a change: its lists are what stays.
        source->addList(5, 2);
        repo->addCategory(l);
        sync();
        settle();
        QCOMPARE(runTask(cache->treeStore->read(7)), std::optional(*repo->categoriesNotifier().value()));

        // A change by another operator is written under that operator's key.
        repo->addCategory(l);
        auth->signIn(8);
        l.id = 2;
        repo->addCategory(l);
        settle();
        QCOMPARE(runTask(cache->treeStore->read(7))->size(), 2);
        QCOMPARE(runTask(cache->treeStore->read(8))->size(), 3);
    }

    // Quitting while a download's write still waits for its turn writes it.
    // Last: the boxes of this process write at once from here on, as when quitting.
    void quittingWritesADownloadNotWrittenYet() {
        repo->setWriteAfterDownload(60000);
        serviceWithSections();
        sync();
        QCOMPARE(runTask(cache->treeStore->read(7)), std::nullopt);
        const qint64 before = treeBoxLength();
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
        QCOMPARE(runTask(cache->treeStore->read(7)).value_or(QList<QuickResponseCategoryData>()).size(), 2);
        QVERIFY(runTask(cache->responseStore->read(7)));
        settle();
        QVERIFY(treeBoxLength() > before);
    }

    // The flat list's box, not opened yet when quitting begins, is opened
    // then and written before the loop ends.
    void quittingOpensTheFlatBoxToWriteIt() {
        repo.reset();
        cache->reopen(false);
        makeRepository();
        repo->setWriteAfterDownload(60000);
        serviceWithSections();
        sync();
        QVERIFY(!cache->boxes->isBoxOpen(QuickResponseStore::kBoxName));
        const QList<QuickResponseDetailedData> flat = repo->quickResponsesNotifier().value()->toList();
        const QString file = cache->dir.filePath(QString::fromLatin1(QuickResponseStore::kBoxName) + ".box");
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
        // On disk before any other event: after quitting none would come.
        QVERIFY(QFileInfo(file).size() > 0);
        repo.reset();
        cache->reopen();
        QCOMPARE(runTask(cache->responseStore->read(7)), std::optional(flat));
    }
};

QTEST_GUILESS_MAIN(TestRepository)
#include "test_repository.moc"
