// The quick-responses machine, the single-item machine and the progress holder.

#include <QtTest>

#include "app/async.h"
#include "app/locator.h"
#include "app/ui_holders.h"
#include "quick_responses/machines.h"
#include "support/log_capture.h"
#include "unit/quick_responses/qr_fixtures.h"
#include "unit/quick_responses/random_lists.h"
#include "unit/quick_responses/reference_algorithms.h"

using namespace qr;
using testing_support::runTask;

namespace {

QString stateName(const QuickResponsesState& s) {
    return std::visit(
        [](const auto& v) -> QString {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, QuickResponsesIdleState>) return "Idle";
            if constexpr (std::is_same_v<T, QuickResponsesInitialLoadingState>) return "InitialLoading";
            if constexpr (std::is_same_v<T, QuickResponsesDownloadProgressState>) return "Progress";
            if constexpr (std::is_same_v<T, QuickResponsesTreeState>) return "Tree";
            if constexpr (std::is_same_v<T, QuickResponsesFailureState>) return "Failure";
            return "Search";
        },
        s);
}

QuickResponseDetailedData response(qint64 id, const QString& name, std::optional<QString> text,
                                   std::optional<QString> keywords = std::nullopt) {
    QuickResponseDetailedData r;
    r.id = id;
    r.name = name;
    r.text = std::move(text);
    r.keywords = std::move(keywords);
    return r;
}

// The cache's flat list, read only once the test lets it.
class HeldFlatStore : public app::IQuickResponseStore {
public:
    explicit HeldFlatStore(std::shared_ptr<app::IQuickResponseStore> inner) : inner_(std::move(inner)) {}
    bool released = false;
    QCoro::Task<> init() override { return inner_->init(); }
    QCoro::Task<> write(qint64 key, QList<QuickResponseDetailedData> rs) override { return inner_->write(key, rs); }
    QCoro::Task<std::optional<QList<QuickResponseDetailedData>>> read(qint64 key) override {
        while (!released) co_await QCoro::sleepFor(std::chrono::milliseconds(2));
        co_return co_await inner_->read(key);
    }
    QCoro::Task<> clear(qint64 key) override { return inner_->clear(key); }

private:
    std::shared_ptr<app::IQuickResponseStore> inner_;
};

}  // namespace

class TestMachines : public QObject {
    Q_OBJECT

    std::unique_ptr<testing_support::CacheFixture> cache;
    std::shared_ptr<testing_support::FakeAuthorization> auth;
    std::shared_ptr<testing_support::FakeSource> source;
    std::shared_ptr<QuickResponseRepository> repo;
    std::unique_ptr<QuickResponsesMachine> machine;
    QStringList states;
    QList<DownloadProgress> progress;
    QStringList errors;

    void setResponses(QList<QuickResponseDetailedData> rs) {
        repo->quickResponsesNotifier().setValue(std::make_shared<const FlatResponses>(std::move(rs)));
    }
    SearchResults lastResults() const {
        return std::get<QuickResponsesSearchState>(machine->state()).results;
    }

private slots:
    void init() {
        app::Locator::resetInstance("nix");
        cache = std::make_unique<testing_support::CacheFixture>();
        auth = std::make_shared<testing_support::FakeAuthorization>();
        auth->signIn(3);
        source = std::make_shared<testing_support::FakeSource>();
        repo = std::make_shared<QuickResponseRepository>(cache->treeStore, cache->responseStore, auth, source);
        // The cache is compared with memory as soon as a download ends.
        repo->setWriteAfterDownload(0);
        machine = std::make_unique<QuickResponsesMachine>(repo);
        states.clear();
        progress.clear();
        errors.clear();
        machine->addListener([this](const QuickResponsesState& s) {
            states << stateName(s);
            if (const auto* p = std::get_if<QuickResponsesDownloadProgressState>(&s)) progress << p->progress;
        });
        app::setErrorHandler([this](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const core::AppError& error) {
                errors << error.text();
            }
        });
    }
    void cleanup() {
        app::setErrorHandler({});
        machine.reset();
        repo.reset();
        cache.reset();
    }

    void search_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<qint64>>("found");
        QTest::newRow("upper-case Cyrillic") << "ПРИВЕТ" << QList<qint64>{1};
        QTest::newRow("keywords take no part") << "secretword" << QList<qint64>{};
        QTest::newRow("a single space") << " " << QList<qint64>{1, 2, 3};
        QTest::newRow("name without text") << "ONLY NAME" << QList<qint64>{3};
        QTest::newRow("nothing trimmed") << "привет " << QList<qint64>{1};
        QTest::newRow("order kept") << "O" << QList<qint64>{2, 3};
    }
    void search() {
        QFETCH(QString, query);
        QFETCH(QList<qint64>, found);
        setResponses({response(1, "Greeting", QStringLiteral("Скажите привет клиенту")),
                      response(2, "Bye", QStringLiteral("See you"), QStringLiteral("secretword")),
                      response(3, "Only name", std::nullopt)});
        runTask(machine->handle(QuickResponsesSearchEvent{query}));
        QList<qint64> ids;
        for (const auto& r : lastResults()) ids << r.id;
        QCOMPARE(ids, found);
    }

    void substringTest() {
        // The vectorised search against the plain one, across block edges.
        QRandomGenerator rng(13);
        const QString alphabet = QStringLiteral("abдж ");
        for (int round = 0; round < 20000; ++round) {
            QString hay, needle;
            for (int i = int(rng.bounded(40)); i > 0; --i) hay += alphabet[int(rng.bounded(5))];
            for (int i = 1 + int(rng.bounded(5)); i > 0; --i) needle += alphabet[int(rng.bounded(5))];
            if (rng.bounded(3) == 0 && hay.size() >= needle.size()) {
                const int at = int(rng.bounded(int(hay.size() - needle.size()) + 1));
                hay.replace(at, needle.size(), needle);
            }
            QCOMPARE(SearchIndex::contains(hay, needle), hay.contains(needle));
        }
    }

    // Lists handed to the index in the background are searched in the order
    // given: a search waits for the last one, and a list set directly
    // meanwhile is not overwritten by an older background one.
    void indexBuiltInBackground() {
        const auto flat = [](const QString& name) {
            return std::make_shared<const FlatResponses>(QList{response(1, name, std::nullopt)});
        };
        const auto names = [](const SearchResults& found) {
            QStringList out;
            for (const auto& r : found) out << r.name;
            return out;
        };
        SearchIndex index;
        index.setInBackground(flat("Alpha"));
        index.setInBackground(flat("Beta"));
        QCOMPARE(names(runTask(index.findLatest("a"))), QStringList{"Beta"});
        index.setInBackground(flat("Gamma"));
        index.set(flat("Delta"));
        QCOMPARE(names(runTask(index.findLatest("a"))), QStringList{"Delta"});
        QCOMPARE(names(index.find("a")), QStringList{"Delta"});
        index.setInBackground(nullptr);
        QVERIFY(runTask(index.findLatest("a")).isEmpty());
    }

    // A first list waits for its screen's paint: a search does not wait for
    // that, and without one the list is indexed when the wait is over. Later
    // lists are not held back.
    void firstListIndexedLaterUnlessSearched() {
        const auto flat = [](const QString& name) {
            return std::make_shared<const FlatResponses>(QList{response(1, name, std::nullopt)});
        };
        SearchIndex searched;
        searched.setFirstBuildDelay(3600 * 1000);
        searched.setInBackground(flat("Alpha"));
        QVERIFY(searched.find("a").isEmpty());
        QCOMPARE(runTask(searched.findLatest("a")).size(), 1);

        SearchIndex idle;
        idle.setFirstBuildDelay(20);
        idle.setInBackground(flat("Alpha"));
        QTRY_COMPARE(idle.find("a").size(), 1);
        idle.setFirstBuildDelay(3600 * 1000);
        idle.setInBackground(flat("Beta"));
        QTRY_COMPARE(idle.find("b").size(), 1);
    }

    void emptyQueryShowsTheTree() {
        testing_support::LogCapture log;
        runTask(machine->handle(QuickResponsesSearchEvent{QString()}));
        QCOMPARE(states, QStringList{"Tree"});
        QCOMPARE(log.lines, QStringList{"Search event - ''..."});
    }

    void searchWithoutDataIsEmpty() {
        runTask(machine->handle(QuickResponsesSearchEvent{QStringLiteral("x")}));
        QCOMPARE(states, QStringList{"Search"});
        QVERIFY(lastResults().isEmpty());
    }

    void searchAgreesWithTheRuleAcrossChanges() {
        // Changes take lower-cased texts over from the previous list; results must not tell.
        QRandomGenerator rng(5);
        // Lists longer than a piece of the flat list.
        auto lists = testing_support::realisticLists(1200, 2, 9);
        repo->addCategory(lists[0]);
        repo->addCategory(lists[1]);
        const QStringList queries{"ЗАКАЗ", "order", "o", "ДОСТАВКА возврат", "Spasibo", "ly", "section 1"};
        for (int step = 0; step < 40; ++step) {
            auto r = lists[0].children->at(int(rng.bounded(int(lists[0].children->size()))));
            // The name alone, the text alone, or both.
            const int what = step % 3;
            if (what != 1) r.name = QStringLiteral("Заказ %1").arg(step);
            if (what != 0) {
                if (rng.bounded(2)) r.text = QStringLiteral("NEW ORDER text %1").arg(step);
                else r.text.reset();
            }
            repo->editQuickResponse(1000, r);
            const auto flat = repo->quickResponsesNotifier().value()->toList();
            for (const auto& q : queries) QCOMPARE(runTask(machine->search(q)), reference::search(flat, q));
        }
    }

    void resultsFollowChangesUnderTheQuery() {
        // What Enter copies out is the response as the service now holds it.
        setResponses({response(1, "Zebra", QStringLiteral("old text")), response(2, "Other", std::nullopt)});
        runTask(machine->handle(QuickResponsesSearchEvent{QStringLiteral("zebra")}));
        QCOMPARE(lastResults().at(0).text, std::optional<QString>(QStringLiteral("old text")));
        // A search with nothing changed under it shows its results once.
        const qsizetype before = states.size();
        runTask(machine->handle(QuickResponsesSearchEvent{QStringLiteral("zebr")}));
        QTest::qWait(100);
        QCOMPARE(states.size(), before + 1);
        setResponses({response(1, "Zebra", QStringLiteral("new text")), response(2, "Other", std::nullopt)});
        QTRY_COMPARE(lastResults().at(0).text, std::optional<QString>(QStringLiteral("new text")));
        // A newer search is not overtaken by the refresh of an older one: once
        // its results are shown, no other query's are.
        QList<qint64> shown;
        const int listener = machine->addListener([&shown](const QuickResponsesState& s) {
            if (const auto* r = std::get_if<QuickResponsesSearchState>(&s))
                for (const auto& found : r->results) shown << found.id;
        });
        setResponses({response(1, "Zebra", QStringLiteral("newer text")), response(2, "Other", std::nullopt)});
        runTask(machine->handle(QuickResponsesSearchEvent{QStringLiteral("other")}));
        const qsizetype afterSearch = shown.size();
        QTest::qWait(300);
        machine->removeListener(listener);
        QVERIFY(afterSearch > 0);
        QCOMPARE(shown.mid(afterSearch - 1), QList<qint64>(shown.size() - afterSearch + 1, 2));
        // With the field cleared, a change leaves the tree shown.
        runTask(machine->handle(QuickResponsesSearchEvent{QString()}));
        setResponses({response(1, "Zebra", QStringLiteral("last text")), response(2, "Other", std::nullopt)});
        QTest::qWait(300);
        QCOMPARE(states.last(), QStringLiteral("Tree"));
    }

    void resultsOutliveTheListTheyCameFrom() {
        // Results point into the searched list: a new list must not change or free them.
        setResponses({response(1, "Order", QStringLiteral("first")), response(2, "Other", std::nullopt),
                      response(3, "Order two", QStringLiteral("third"))});
        runTask(machine->handle(QuickResponsesSearchEvent{QStringLiteral("order")}));
        const SearchResults found = lastResults();
        setResponses({response(7, "Order seven", std::nullopt)});
        const QList<QuickResponseDetailedData> expected{response(1, "Order", QStringLiteral("first")),
                                                        response(3, "Order two", QStringLiteral("third"))};
        QCOMPARE(found, expected);
        QCOMPARE(found.at(1).name, QStringLiteral("Order two"));
        QCOMPARE(runTask(machine->search(QStringLiteral("order"))).toList(),
                 QList<QuickResponseDetailedData>{response(7, "Order seven", std::nullopt)});
        // A state built from a plain list reads the same as the list.
        const QuickResponsesSearchState fromList{expected};
        QCOMPARE(fromList.results, found);
        QVERIFY(SearchResults().isEmpty());
    }

    void firstStartDownloadsThenRestores() {
        source->addList(1, 2);
        testing_support::LogCapture log;
        runTask(machine->handle(QuickResponsesInitialLoadingEvent{}));
        QCOMPARE(log.lines, QStringList({"!!! ON INITIAL LOADING EVENT INIT PUSHER SUBSCRIBE", "Initialize pusher",
                                         "Initialize pusher listeners", "Try to get cached data",
                                         "Cached data doesn't exist, sync init quick responses service",
                                         "Already initialized, showing tree view"}));
        QCOMPARE(states.last(), QStringLiteral("Tree"));
        QCOMPARE(states.count("Progress"), progress.size());
        QCOMPARE(progress.last(), (DownloadProgress{1, 1, 2, 2}));

        // Initialized: the next event shows the tree at once.
        log.lines.clear();
        states.clear();
        runTask(machine->handle(QuickResponsesInitialLoadingEvent{}));
        QCOMPARE(log.lines, QStringList{"Already initialized, showing tree view"});
        QCOMPARE(states, QStringList{"Tree"});

        // A new machine on a new repository restores from the cache, without requests.
        repo = std::make_shared<QuickResponseRepository>(cache->treeStore, cache->responseStore, auth, source);
        repo->setWriteAfterDownload(0);
        machine = std::make_unique<QuickResponsesMachine>(repo);
        log.lines.clear();
        source->onListsRequested = [this] {
            // Shown from the cache before the service has answered.
            QVERIFY(std::holds_alternative<QuickResponsesTreeState>(machine->state()));
            QCOMPARE(repo->quickResponsesNotifier().value()->size(), 2);
        };
        runTask(machine->handle(QuickResponsesInitialLoadingEvent{}));
        QVERIFY(!log.lines.contains("Already initialized, showing tree view"));
        QVERIFY(std::holds_alternative<QuickResponsesTreeState>(machine->state()));
        // Then brought up to date with the service in the background.
        QTRY_VERIFY(repo->isInitialized());
        QCOMPARE(source->listRequests, 2);
        QVERIFY(log.lines.contains("Quick responses are up to date with the service"));
    }

    void cachedTreeShownBeforeItsFlatListAndSearchWaitsForIt() {
        source->addList(1, 2);
        runTask(machine->handle(QuickResponsesInitialLoadingEvent{}));
        auto held = std::make_shared<HeldFlatStore>(cache->responseStore);
        repo = std::make_shared<QuickResponseRepository>(cache->treeStore, held, auth, source);
        machine = std::make_unique<QuickResponsesMachine>(repo);
        states.clear();
        machine->addListener([this](const QuickResponsesState& s) { states << stateName(s); });

        machine->add(QuickResponsesInitialLoadingEvent{});
        QTRY_COMPARE(states, QStringList{"Tree"});
        QVERIFY(!repo->quickResponsesNotifier().value());
        // Typed at once: the results wait for the flat list instead of coming back empty.
        machine->add(QuickResponsesSearchEvent{QStringLiteral("response 2")});
        QTest::qWait(30);
        QCOMPARE(states, QStringList{"Tree"});
        held->released = true;
        QTRY_COMPARE(states, (QStringList{"Tree", "Search"}));
        QCOMPARE(lastResults().size(), 1);
        QCOMPARE(lastResults().begin()->id, 2);
        // The end of the restore does not take the results away again.
        QTRY_VERIFY(repo->isInitialized());
        QTest::qWait(20);
        QCOMPARE(states.last(), QStringLiteral("Search"));
    }

    void updateClearsAndLoadsAgain() {
        source->addList(1, 2);
        runTask(machine->handle(QuickResponsesInitialLoadingEvent{}));
        states.clear();
        source->addList(2, 1, 50);
        machine->add(QuickResponseUpdateEvent{});
        QVERIFY(QTest::qWaitFor([&] { return states.contains("Tree"); }, 5000));
        QCOMPARE(states.first(), QStringLiteral("InitialLoading"));
        QCOMPARE(source->listRequests, 2);
        QCOMPARE(repo->categoriesNotifier().value()->size(), 2);
        QVERIFY(repo->isInitialized());
    }

    void failedFirstDownloadSaysWhyAndRecovers_data() {
        QTest::addColumn<QString>("retry");
        QTest::newRow("try again") << "update";
        QTest::newRow("the channel is back") << "reconcile";
    }
    void failedFirstDownloadSaysWhyAndRecovers() {
        QFETCH(QString, retry);
        app::ErrorLogsHolder errorLogs;
        app::setErrorLogsHolder(&errorLogs);
        source->addList(1, 2);
        source->failingLists = {1};
        machine->add(QuickResponsesInitialLoadingEvent{});
        QTRY_VERIFY(std::holds_alternative<QuickResponsesFailureState>(machine->state()));
        QCOMPARE(std::get<QuickResponsesFailureState>(machine->state()).message,
                 QStringLiteral("The quick responses could not be downloaded: the service answered with error 500."));
        QCOMPARE(errorLogs.state().size(), 1);
        QVERIFY(errors.isEmpty());

        source->failingLists.clear();
        if (retry == "update") machine->add(QuickResponseUpdateEvent{});
        else machine->add(QuickResponsesReconcileEvent{});
        QTRY_VERIFY(std::holds_alternative<QuickResponsesTreeState>(machine->state()));
        QCOMPARE(repo->quickResponsesNotifier().value()->size(), 2);
        app::setErrorLogsHolder(nullptr);
    }

    void failedUpdateKeepsTheListsAndSaysWhy() {
        source->addList(1, 2);
        runTask(machine->handle(QuickResponsesInitialLoadingEvent{}));
        const auto lists = repo->categoriesNotifier().value();
        const auto cached = runTask(cache->treeStore->read(3));
        source->failLists = true;
        states.clear();
        runTask(machine->handle(QuickResponseUpdateEvent{}));
        QCOMPARE(states, (QStringList{"InitialLoading", "Tree"}));
        QCOMPARE(repo->categoriesNotifier().value(), lists);
        QCOMPARE(runTask(cache->treeStore->read(3)), cached);
        QVERIFY(machine->updateFailure().value().contains(QStringLiteral("error 500")));

        // A download that succeeds again clears the note.
        source->failLists = false;
        runTask(machine->handle(QuickResponsesReconcileEvent{}));
        QVERIFY(machine->updateFailure().value().isEmpty());
        QVERIFY(errors.isEmpty());
    }

    // A check of the service that read it before an update failed does not
    // take that failure's note away when it ends.
    void aCheckOlderThanAFailedUpdateLeavesItsNote() {
        source->addList(1, 2);
        runTask(machine->handle(QuickResponsesInitialLoadingEvent{}));
        int requests = 0;
        source->onListsRequested = [&] {
            if (++requests > 1) return;
            // The check is reading the lists: an update starts now and fails.
            source->failLists = true;
            machine->add(QuickResponseUpdateEvent{});
            QVERIFY(QTest::qWaitFor([&] { return !machine->updateFailure().value().isEmpty(); }, 5000));
            source->failLists = false;
        };
        runTask(machine->handle(QuickResponsesReconcileEvent{}));
        source->onListsRequested = nullptr;
        QVERIFY(requests > 1);  // the check's, then the update's (with its retries)
        QVERIFY(machine->updateFailure().value().contains(QStringLiteral("error 500")));
        // A check that begins after the failure clears it.
        runTask(machine->handle(QuickResponsesReconcileEvent{}));
        QVERIFY(machine->updateFailure().value().isEmpty());
    }

    void searchRunsWhileADownloadWaits() {
        source->addList(1, 2);
        setResponses({response(9, "old", std::nullopt)});
        source->onListsRequested = [this] { machine->add(QuickResponsesSearchEvent{QStringLiteral("old")}); };
        runTask(machine->handle(QuickResponsesInitialLoadingEvent{}));
        const int search = int(states.indexOf("Search"));
        QVERIFY(search >= 0 && search < states.indexOf("Tree"));
    }

    void showItem() {
        ShowItemMachine items;
        QList<ItemsState> seen;
        items.addListener([&](const ItemsState& s) { seen << s; });
        const auto five = response(5, "five", std::nullopt);
        items.add(ShowItemEvent{five});
        items.add(ShowItemEvent{five});  // announced again
        items.add(ShowItemEmptyEvent{});
        items.add(ShowItemSectionEvent{});  // nothing
        QCOMPARE(seen.size(), 3);
        QCOMPARE(std::get<ShowItemQuickResponseState>(seen[1]).response, five);
        QVERIFY(std::holds_alternative<ShowItemEmptyState>(items.state()));
        QCOMPARE(items.currentQuickResponse(), std::optional(five));
    }

    void progressHolderAnnouncesChangesOnly() {
        ProgressHolder holder;
        int announced = 0;
        holder.addListener([&](const DownloadProgress&) { ++announced; });
        holder.clearProgress();
        QCOMPARE(announced, 0);
        holder.setProgress({2, 0, 0, 0});
        holder.setProgress({2, 0, 0, 0});
        QCOMPARE(announced, 1);
        holder.clearProgress();
        QCOMPARE(announced, 2);
        QCOMPARE(holder.state(), DownloadProgress{});
    }
};

QTEST_GUILESS_MAIN(TestMachines)
#include "test_machines.moc"
