// The quick responses against the sandbox service over loopback, with real
// cache boxes: first start, restart from the cache, update, two operators,
// overtaken and failed downloads, and realtime changes through the channel.

#include <QtTest>

#include "app/async.h"
#include "app/locator.h"
#include "app/service_config.h"
#include "app/ui_holders.h"
#include "quick_responses/arrangement.h"
#include "quick_responses/machines.h"
#include "services/realtime/pusher_service.h"
#include "support/sandbox_process.h"
#include "unit/quick_responses/qr_fixtures.h"
#include "unit/quick_responses/reference_algorithms.h"

using namespace qr;
using testing_support::runTask;

namespace {

using namespace std::chrono_literals;

template <class Responses>
QList<qint64> sortedIds(const Responses& rs) {
    QList<qint64> out;
    for (const auto& r : rs) out << r.id;
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

class TestQuickResponsesSandbox : public QObject {
    Q_OBJECT

    std::unique_ptr<testing_support::SandboxProcess> sandbox;
    std::unique_ptr<testing_support::CacheFixture> cache;
    std::shared_ptr<testing_support::FakeAuthorization> auth;
    std::shared_ptr<QuickResponseRepository> repo;
    std::unique_ptr<app::ErrorLogsHolder> errorLogs;
    QStringList errors;

    void start(QStringList args = {}) {
        sandbox = std::make_unique<testing_support::SandboxProcess>(args);
        app::ServiceConfig::setCurrent(sandbox->config());
        app::Locator::resetInstance("nix");
        auth = std::make_shared<testing_support::FakeAuthorization>();
        app::locator().singleton<app::IAuthorizationRepository>({}, [this] { return auth; });
        signIn(sandbox->email(), sandbox->password());
        cache = std::make_unique<testing_support::CacheFixture>();
        newRepository();
    }

    // A real token from the service: the requests carry it.
    void signIn(const QString& email, const QString& password) {
        const auto answer = sandbox->request("POST", QUrl(sandbox->apiBaseUrl() + "v1/tokens"),
                                             QJsonObject{{"email", email}, {"password", password}, {"appId", "webchat"}});
        QCOMPARE(answer.status, 200);
        auth->data.setValue(core::fromJson<auth::AuthResponseData>(answer.body.toObject().value("data").toObject()));
    }

    // As after a restart of the program: new repository, boxes read again.
    void newRepository(bool reopenCache = false) {
        if (reopenCache) {
            repo.reset();
            cache->reopen();
        }
        repo = std::make_shared<QuickResponseRepository>(cache->treeStore, cache->responseStore, auth);
        // The cache is compared with memory as soon as a download ends.
        repo->setWriteAfterDownload(0);
    }

    int apiRequests() {
        return int(sandbox->admin("GET", "requests?path=/api/v1/*").body.toObject().value("requests").toArray().size());
    }

    // The service's lists with their responses, as the admin API sees them.
    QJsonArray serviceLists() { return sandbox->admin("GET", "lists").body.toObject().value("lists").toArray(); }

    void checkMatchesService() {
        const QJsonArray expected = serviceLists();
        const auto& lists = *repo->categoriesNotifier().value();
        QCOMPARE(lists.size(), expected.size());
        for (int i = 0; i < lists.size(); ++i) {
            const QJsonObject e = expected[i].toObject();
            QCOMPARE(lists[i].id, e.value("id").toInteger());
            QCOMPARE(lists[i].name.value_or("<none>"), e.value("name").toString("<none>"));
            const QJsonArray children = e.value("children").toArray();
            QCOMPARE(lists[i].children.value_or(QList<QuickResponseDetailedData>{}).size(), children.size());
            for (const auto& r : *lists[i].children) {
                const auto match = std::find_if(children.begin(), children.end(),
                                                [&](const QJsonValue& c) { return c.toObject().value("id").toInteger() == r.id; });
                QVERIFY(match != children.end());
                QCOMPARE(r.name, match->toObject().value("name").toString());
                QCOMPARE(r.text.value_or("<none>"), match->toObject().value("text").toString("<none>"));
                QCOMPARE(r.parentCategoryId, std::optional<qint64>(lists[i].id));
            }
        }
    }

private slots:
    void init() {
        errorLogs = std::make_unique<app::ErrorLogsHolder>();
        app::setErrorLogsHolder(errorLogs.get());
        errors.clear();
        app::setErrorHandler([this](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const core::AppError& error) {
                errors << error.text();
            }
        });
    }
    void cleanup() {
        repo.reset();
        cache.reset();
        sandbox.reset();
        app::setErrorHandler({});
        app::Locator::resetInstance("nix");
    }

    void firstStartDownloadsThenRestartRestores() {
        start();
        QuickResponsesMachine machine(repo);
        QList<DownloadProgress> progress;
        machine.addListener([&](const QuickResponsesState& s) {
            if (const auto* p = std::get_if<QuickResponsesDownloadProgressState>(&s)) progress << p->progress;
        });
        runTask(machine.handle(QuickResponsesInitialLoadingEvent{}));
        QVERIFY(std::holds_alternative<QuickResponsesTreeState>(machine.state()));
        QVERIFY(repo->isInitialized());
        checkMatchesService();
        const int lists = int(serviceLists().size());
        QCOMPARE(progress.first(), (DownloadProgress{lists, 0, 0, 0}));
        QCOMPARE(progress.last().categoriesDone, lists);
        QVERIFY(progress.size() > lists * 3);
        QVERIFY(errorLogs->state().isEmpty());

        // The demo data: sections three deep, paths through them.
        const auto flat = *repo->quickResponsesNotifier().value();
        QVERIFY(std::any_of(flat.begin(), flat.end(),
                            [](const auto& r) { return r.path->count(QStringLiteral(" > ")) >= 3; }));
        const auto found = runTask(machine.search(QStringLiteral("ЗДРАВСТВУЙТЕ")));
        QVERIFY(!found.isEmpty());
        QCOMPARE(found, reference::search(flat.toList(), QStringLiteral("ЗДРАВСТВУЙТЕ")));

        // Restart: everything from the cache at once, then checked against the
        // service in the background; nothing differs, so nothing changes.
        const auto lists0 = *repo->categoriesNotifier().value();
        newRepository(true);
        QuickResponsesMachine restarted(repo);
        runTask(restarted.handle(QuickResponsesInitialLoadingEvent{}));
        QVERIFY(std::holds_alternative<QuickResponsesTreeState>(restarted.state()));
        const auto restoredLists = repo->categoriesNotifier().value();
        QCOMPARE(*restoredLists, lists0);
        QCOMPARE(*repo->quickResponsesNotifier().value(), flat);
        QCOMPARE(*repo->treeNotifier().value(), arrangeTree(lists0));
        QTRY_VERIFY_WITH_TIMEOUT(repo->isInitialized(), 10000);
        QCOMPARE(repo->categoriesNotifier().value(), restoredLists);
    }

    // Changes made while the program was closed are there within seconds of the start.
    void aStartFromTheCacheCatchesUp() {
        start();
        runTask(repo->init({}));
        const qint64 key = sandbox->userId();
        const QJsonObject list = serviceLists()[0].toObject();
        const qint64 listId = list.value("id").toInteger();
        const qint64 responseId = list.value("children").toArray()[0].toObject().value("id").toInteger();
        sandbox->admin("PATCH", QStringLiteral("lists/%1/responses/%2?silent=1").arg(listId).arg(responseId),
                       QJsonObject{{"name", "Edited while closed"}, {"text", "new text"}});
        sandbox->admin("POST", "lists?silent=1", QJsonObject{{"name", "Created while closed"}});

        newRepository(true);
        QuickResponsesMachine restarted(repo);
        runTask(restarted.handle(QuickResponsesInitialLoadingEvent{}));
        QTRY_VERIFY_WITH_TIMEOUT(repo->isInitialized(), 10000);
        checkMatchesService();
        QCOMPARE(runTask(cache->treeStore->read(key)), std::optional(*repo->categoriesNotifier().value()));
        QCOMPARE(runTask(cache->responseStore->read(key)), std::optional(*repo->quickResponsesNotifier().value()));
        QVERIFY(errors.isEmpty());
    }

    void updateKeepsTheListsUntilTheNewOnesAreIn() {
        start();
        QuickResponsesMachine machine(repo);
        runTask(machine.handle(QuickResponsesInitialLoadingEvent{}));
        const qint64 key = sandbox->userId();
        const auto storedBefore = runTask(cache->treeStore->read(key));
        const qint64 listId = serviceLists()[0].toObject().value("id").toInteger();
        const auto created = sandbox->admin("POST", QStringLiteral("lists/%1/responses?silent=1").arg(listId),
                                            QJsonObject{{"name", "Added quietly"}, {"text", "new text"}});
        QCOMPARE(created.status, 201);
        // Slow lists: what is held can be seen while the new download waits.
        sandbox->admin("POST", "faults/rules", QJsonObject{{"pattern", "v1/quickResponseLists"}, {"delayMs", 400}});

        QStringList states;
        machine.addListener([&](const QuickResponsesState& s) { states << QString::number(s.index()); });
        machine.add(QuickResponseUpdateEvent{});
        QVERIFY(QTest::qWaitFor([&] { return states.contains("1"); }, 10000));  // InitialLoading
        QCOMPARE(runTask(cache->treeStore->read(key)), storedBefore);
        QVERIFY(!repo->categoriesNotifier().value()->isEmpty());
        QVERIFY(repo->quickResponsesNotifier().value());
        QVERIFY(QTest::qWaitFor([&] { return states.contains("3"); }, 20000));  // Tree
        QVERIFY(errors.isEmpty());
        checkMatchesService();
        const auto stored = runTask(cache->responseStore->read(key));
        QVERIFY(stored && std::any_of(stored->begin(), stored->end(),
                                      [](const auto& r) { return r.name == QStringLiteral("Added quietly"); }));
    }

    // Offline, a fault or a refusal during an update: every list stays, in
    // memory and in the boxes, and the operator is told why.
    void failedUpdateKeepsEverything_data() {
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<QString>("says");
        QTest::newRow("503") << QJsonObject{{"pattern", "v1/quickResponseLists"}, {"status", 503}} << "error 503";
        QTest::newRow("401") << QJsonObject{{"pattern", "v1/quickResponseLists*"}, {"status", 401}} << "refused access";
        QTest::newRow("not JSON") << QJsonObject{{"pattern", "v1/quickResponseLists"}, {"status", 200}, {"body", "<html>proxy</html>"}}
                                  << "cannot be read";
        QTest::newRow("garbled record") << QJsonObject{{"pattern", "v1/quickResponseLists/*/quickResponses/*"}, {"status", 200},
                                                       {"body", QJsonObject{{"success", true}, {"data", QJsonObject{{"id", "x"}}}}}}
                                        << "cannot be read";
        // A response's answer is read on a worker after its list, a list's responses on a worker, and a
        // long answer is parsed on one: their failures read the same.
        QTest::newRow("record not JSON") << QJsonObject{{"pattern", "v1/quickResponseLists/*/quickResponses/*"},
                                                        {"status", 200}, {"body", "<html>proxy</html>"}}
                                         << "cannot be read";
        QTest::newRow("garbled list") << QJsonObject{{"pattern", "v1/quickResponseLists/*/quickResponses"}, {"status", 200},
                                                     {"body", QJsonObject{{"success", true}, {"data", QJsonArray{QJsonObject{{"id", "x"}}}}}}}
                                      << "cannot be read";
        QTest::newRow("long answer, not JSON")
            << QJsonObject{{"pattern", "v1/quickResponseLists/*/quickResponses"}, {"status", 200},
                           {"body", "<html>" + QString(64 * 1024, u'x') + "</html>"}}
            << "cannot be read";
        QTest::newRow("the records fail for good") << QJsonObject{{"pattern", "v1/quickResponseLists/*/quickResponses/*"},
                                                                   {"status", 500}}
                                                   << "error 500";
    }
    void failedUpdateKeepsEverything() {
        QFETCH(QJsonObject, rule);
        QFETCH(QString, says);
        start();
        QuickResponsesMachine machine(repo);
        runTask(machine.handle(QuickResponsesInitialLoadingEvent{}));
        const auto lists = repo->categoriesNotifier().value();
        const auto flat = repo->quickResponsesNotifier().value();
        const qint64 key = sandbox->userId();
        const auto storedLists = runTask(cache->treeStore->read(key));
        const auto storedFlat = runTask(cache->responseStore->read(key));
        QCOMPARE(sandbox->admin("POST", "faults/rules", rule).status, 201);
        runTask(machine.handle(QuickResponseUpdateEvent{}));
        QVERIFY(std::holds_alternative<QuickResponsesTreeState>(machine.state()));
        QVERIFY2(machine.updateFailure().value().contains(says), qPrintable(machine.updateFailure().value()));
        QCOMPARE(repo->categoriesNotifier().value(), lists);
        QCOMPARE(repo->quickResponsesNotifier().value(), flat);
        QCOMPARE(runTask(cache->treeStore->read(key)), storedLists);
        QCOMPARE(runTask(cache->responseStore->read(key)), storedFlat);
        QVERIFY(!errorLogs->state().isEmpty());

        // Once the fault is gone the next update goes through and the note goes.
        sandbox->admin("DELETE", "faults");
        runTask(machine.handle(QuickResponseUpdateEvent{}));
        QVERIFY(machine.updateFailure().value().isEmpty());
        checkMatchesService();
    }

    void operatorsKeepSeparateEntries() {
        start({"--account", "demo@example.com:demo-password:42", "--account", "other@example.com:other-password:43"});
        runTask(repo->init({}));
        const auto first = *repo->categoriesNotifier().value();
        signIn("other@example.com", "other-password");
        const qint64 listId = first[0].id;
        sandbox->admin("POST", QStringLiteral("lists/%1/responses?silent=1").arg(listId), QJsonObject{{"name", "Only later"}});
        newRepository();
        runTask(repo->init({}));
        QCOMPARE(runTask(cache->treeStore->read(42)), std::optional(first));
        QCOMPARE(runTask(cache->treeStore->read(43)), std::optional(*repo->categoriesNotifier().value()));
        QVERIFY(first != *repo->categoriesNotifier().value());
        // An update by operator 43 leaves 42's entries alone.
        runTask(repo->clear(true));
        QCOMPARE(runTask(cache->treeStore->read(43)), std::nullopt);
        QCOMPARE(runTask(cache->responseStore->read(43)), std::nullopt);
        QVERIFY(runTask(cache->treeStore->read(42)));
        QVERIFY(runTask(cache->responseStore->read(42)));
    }

    void clearDuringADownload() {
        start();
        sandbox->admin("POST", "faults/rules", QJsonObject{{"pattern", "v1/quickResponseLists"}, {"delayMs", 300}});
        bool failed = false;
        QString text;
        auto download = [&]() -> QCoro::Task<> {
            try {
                QuickResponseRepository::ProgressCallback none;
                co_await repo->init(std::move(none));
            } catch (const core::TextError& e) {
                failed = true;
                text = e.text();
            }
        };
        auto running = download();
        QTest::qWait(50);
        runTask(repo->clear());
        QVERIFY(QTest::qWaitFor([&] { return failed; }, 10000));
        QCOMPARE(text, QStringLiteral("current session not mached"));
        QVERIFY(repo->categoriesNotifier().value()->isEmpty());
        QVERIFY(!repo->quickResponsesNotifier().value());
        QVERIFY(repo->treeNotifier().value()->categories.isEmpty());
        QVERIFY(!repo->isInitialized());
        QCOMPARE(runTask(cache->treeStore->read(sandbox->userId())), std::nullopt);
    }

    void failedDownloadChangesNothing() {
        start();
        runTask(repo->init({}));
        const auto lists = repo->categoriesNotifier().value();
        const auto flat = repo->quickResponsesNotifier().value();
        const auto tree = repo->treeNotifier().value();
        const qint64 key = sandbox->userId();
        const auto storedLists = runTask(cache->treeStore->read(key));
        const qint64 listId = lists->last().id;
        sandbox->admin("POST", "faults/rules",
                       QJsonObject{{"pattern", QStringLiteral("v1/quickResponseLists/%1/quickResponses").arg(listId)},
                                   {"status", 500}});
        QVERIFY_THROWS_EXCEPTION(core::TransportError, runTask(repo->init({})));
        QCOMPARE(repo->categoriesNotifier().value(), lists);
        QCOMPARE(repo->quickResponsesNotifier().value(), flat);
        QCOMPARE(repo->treeNotifier().value(), tree);
        QCOMPARE(runTask(cache->treeStore->read(key)), storedLists);
    }

    void failedRecordsAreTriedAgainOrFailTheDownload_data() {
        QTest::addColumn<QString>("environment");
        QTest::addColumn<int>("count");
        QTest::newRow("portions, fails twice") << "nix" << 2;
        QTest::newRow("one at a time, fails twice") << "mac" << 2;
        QTest::newRow("portions, fails for good") << "nix" << 0;
        QTest::newRow("one at a time, fails for good") << "mac" << 0;
    }
    void failedRecordsAreTriedAgainOrFailTheDownload() {
        QFETCH(QString, environment);
        QFETCH(int, count);
        start();
        app::Locator::resetInstance(environment);
        app::locator().singleton<app::IAuthorizationRepository>({}, [this] { return auth; });
        const QJsonObject list = serviceLists()[0].toObject();
        const qint64 listId = list.value("id").toInteger();
        const qint64 failing = list.value("children").toArray()[1].toObject().value("id").toInteger();
        QJsonObject rule{{"pattern", QStringLiteral("v1/quickResponseLists/%1/quickResponses/%2").arg(listId).arg(failing)},
                         {"status", 500}};
        if (count) rule.insert("count", count);
        sandbox->admin("POST", "faults/rules", rule);
        if (count) {
            runTask(repo->init({}));
            checkMatchesService();
            QVERIFY(errorLogs->state().isEmpty());
            return;
        }
        QVERIFY_THROWS_EXCEPTION(core::TransportError, runTask(repo->init({})));
        QCOMPARE(errorLogs->state().size(), 1);
        QVERIFY(errorLogs->state()[0].contains(QStringLiteral("quickResponses/%1").arg(failing)));
        // A first start that failed leaves nothing behind.
        QVERIFY(repo->categoriesNotifier().value()->isEmpty());
        QVERIFY(!repo->quickResponsesNotifier().value());
        QCOMPARE(runTask(cache->treeStore->read(sandbox->userId())), std::nullopt);
    }

    void bothPathsGiveTheSameTree() {
        start({"--dataset", "large:600"});
        runTask(repo->init({}));
        const auto tree = *repo->treeNotifier().value();
        const auto flat = *repo->quickResponsesNotifier().value();
        app::Locator::resetInstance("mac");
        app::locator().singleton<app::IAuthorizationRepository>({}, [this] { return auth; });
        newRepository();
        runTask(repo->init({}));
        QCOMPARE(*repo->treeNotifier().value(), tree);
        QCOMPARE(sortedIds(*repo->quickResponsesNotifier().value()), sortedIds(flat));
        checkMatchesService();
    }

    // Events sent while the channel was down never arrive: after the
    // resubscription the lists catch up with the service, and what the
    // operator has in front of them is patched, not replaced.
    void changesMadeWhileTheChannelWasDownArriveAfterTheReconnect() {
        start();
        QuickResponsesMachine machine(repo);
        runTask(machine.handle(QuickResponsesInitialLoadingEvent{}));
        app::locator().singleton<app::IQuickResponseRepository>({}, [this] { return repo; });
        realtime::PusherClient::Options timings;
        timings.reconnectDelay = 200ms;
        timings.maxReconnectDelay = 400ms;
        auto pusher = std::make_shared<realtime::PusherService>(auth, timings);
        machine.followRealtime(pusher);
        runTask(pusher->start());
        QTRY_VERIFY_WITH_TIMEOUT(pusher->status().value().state == app::RealtimeState::Live, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(repo->isInitialized(), 10000);
        const auto untouched = repo->categoriesNotifier().value()->last();

        sandbox->admin("PATCH", "faults", QJsonObject{{"refuseWebsockets", true}});
        sandbox->admin("POST", "websockets/close", QJsonObject{{"abort", true}});
        QTRY_VERIFY_WITH_TIMEOUT(pusher->status().value().state != app::RealtimeState::Live, 10000);
        QList<QPair<qint64, qint64>> responses;  // list id, response id
        for (const QJsonValue& l : serviceLists())
            for (const QJsonValue& r : l.toObject().value("children").toArray())
                responses << qMakePair(l.toObject().value("id").toInteger(), r.toObject().value("id").toInteger());
        QVERIFY(responses.size() >= 5);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(sandbox->admin("PATCH", QStringLiteral("lists/%1/responses/%2").arg(responses[i].first).arg(responses[i].second),
                                    QJsonObject{{"name", QStringLiteral("Edited offline %1").arg(i)}}).status, 200);
        QTest::qWait(500);
        sandbox->admin("PATCH", "faults", QJsonObject{{"refuseWebsockets", false}});

        const auto held = [&](const QString& name) {
            for (const auto& l : *repo->categoriesNotifier().value())
                for (const auto& r : l.children.value_or(QList<QuickResponseDetailedData>{}))
                    if (r.name == name) return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(held("Edited offline 4"), 15000);
        checkMatchesService();
        QTRY_COMPARE(runTask(cache->treeStore->read(sandbox->userId())), std::optional(*repo->categoriesNotifier().value()));
        // A list nobody touched is the very same data as before.
        QCOMPARE(repo->categoriesNotifier().value()->last().children.has_value(), untouched.children.has_value());
        if (untouched.children && !untouched.children->isEmpty())
            QCOMPARE(repo->categoriesNotifier().value()->last().children->constData(), untouched.children->constData());
        runTask(pusher->clear());
    }

    void realtimeChangesReachTheRepositoryAndTheCache() {
        start();
        runTask(repo->init({}));
        app::locator().singleton<app::IQuickResponseRepository>({}, [this] { return repo; });
        realtime::PusherService pusher(auth);
        runTask(pusher.start());
        // Events go only to subscribed sockets: wait for the subscription.
        const QString channel = realtime::PusherService::channelName(sandbox->userId());
        QVERIFY(QTest::qWaitFor([&] {
            const auto connections = sandbox->admin("GET", "websockets").body.toObject().value("connections").toArray();
            return std::any_of(connections.begin(), connections.end(), [&](const QJsonValue& c) {
                return c.toObject().value("channels").toArray().contains(channel);
            });
        }, 10000));
        const qint64 key = sandbox->userId();
        const QJsonObject list = serviceLists()[0].toObject();
        const qint64 listId = list.value("id").toInteger();
        const qint64 responseId = list.value("children").toArray()[0].toObject().value("id").toInteger();
        const auto flatHas = [&](const QString& name) {
            const auto& flat = repo->quickResponsesNotifier().value();
            return flat && std::any_of(flat->begin(), flat->end(), [&](const auto& r) { return r.name == name; });
        };

        // An edit, a new response, a new list, a deleted list.
        QCOMPARE(sandbox->admin("PATCH", QStringLiteral("lists/%1/responses/%2").arg(listId).arg(responseId),
                                QJsonObject{{"name", "Renamed live"}}).status, 200);
        QVERIFY(QTest::qWaitFor([&] { return flatHas("Renamed live"); }, 10000));
        sandbox->admin("POST", QStringLiteral("lists/%1/responses").arg(listId), QJsonObject{{"name", "Born live"}});
        QVERIFY(QTest::qWaitFor([&] { return flatHas("Born live"); }, 10000));
        const auto createdList = sandbox->admin("POST", "lists", QJsonObject{{"name", "Live list"}});
        const qint64 newListId = createdList.body.toObject().value("list").toObject().value("id").toInteger();
        QVERIFY(QTest::qWaitFor([&] { return repo->categoriesNotifier().value()->last().id == newListId; }, 10000));
        sandbox->admin("DELETE", QStringLiteral("lists/%1").arg(newListId));
        QVERIFY(QTest::qWaitFor([&] { return repo->categoriesNotifier().value()->last().id != newListId; }, 10000));
        QVERIFY(errors.isEmpty());

        // Both cache entries hold the state after the changes.
        QTRY_COMPARE(runTask(cache->treeStore->read(key)), std::optional(*repo->categoriesNotifier().value()));
        QTRY_COMPARE(runTask(cache->responseStore->read(key)), std::optional(*repo->quickResponsesNotifier().value()));

        // A malformed event is dropped with its error; the next one still applies.
        sandbox->admin("POST", "events", QJsonObject{{"event", "quickResponse"}, {"data", "{not json"}});
        QVERIFY(QTest::qWaitFor([&] { return !errors.isEmpty(); }, 10000));
        sandbox->admin("PATCH", QStringLiteral("lists/%1/responses/%2").arg(listId).arg(responseId),
                       QJsonObject{{"name", "Renamed again"}});
        QVERIFY(QTest::qWaitFor([&] { return flatHas("Renamed again"); }, 10000));
        runTask(pusher.clear());
    }
};

QTEST_GUILESS_MAIN(TestQuickResponsesSandbox)
#include "test_qr_sandbox.moc"
