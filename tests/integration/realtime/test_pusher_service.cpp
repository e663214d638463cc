// The realtime service end to end: the sandbox's admin changes arrive on the
// operator's channel and patch the repository and its cache.

#include <QtTest>

#include "app/async.h"
#include "app/locator.h"
#include "auth/authorization_fields_store.h"
#include "auth/authorization_repository.h"
#include "auth/authorization_store.h"
#include "quick_responses/quick_response_repository.h"
#include "quick_responses/quick_response_stores.h"
#include "services/realtime/pusher_service.h"
#include "storage/box_store.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/sandbox_process.h"

using testing_support::runTask;
using namespace std::chrono_literals;
using app::RealtimeState;

class TestPusherService : public QObject {
    Q_OBJECT
    std::unique_ptr<testing_support::SandboxProcess> sandbox;
    QTemporaryDir dir;
    std::unique_ptr<storage::BoxStore> boxes;
    std::shared_ptr<auth::AuthorizationRepository> authorization;
    std::shared_ptr<qr::QuickResponsesTreeStore> treeStore;
    std::shared_ptr<qr::QuickResponseRepository> repository;
    std::shared_ptr<realtime::PusherService> pusher;
    QStringList errors;

    bool hasList(const QString& name) {
        const auto lists = repository->categoriesNotifier().value();
        return lists && std::any_of(lists->begin(), lists->end(), [&](const auto& l) { return l.name == name; });
    }
    int authRequests() {
        return sandbox->admin("GET", "requests?path=/api/broadcasting/auth").body.toObject().value("requests").toArray().size();
    }
    int liveSockets() {
        return sandbox->admin("GET", "websockets").body.toObject().value("connections").toArray().size();
    }
    RealtimeState state() { return pusher->status().value().state; }
    int subscriptions() { return pusher->status().value().subscriptions; }
    // Every state the service announces, in order.
    QList<RealtimeState> states;
    void recordStates() {
        // The service itself, not the member: the locator may keep it past this test.
        pusher->status().addListener([this, service = pusher.get()] { states << service->status().value().state; });
    }

private slots:
    void init() {
        errors.clear();
        app::setErrorHandler([this](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const core::AppError& a) {
                errors << a.text();
            } catch (...) {
                errors << "?";
            }
        });
        sandbox = std::make_unique<testing_support::SandboxProcess>();
        app::ServiceConfig::setCurrent(sandbox->config());
        boxes = std::make_unique<storage::BoxStore>();
        boxes->init(dir.path());
        auto store = std::make_shared<auth::AuthorizationStore>(auth::AuthorizationStore::kBoxName, *boxes);
        auto fields = std::make_shared<auth::AuthorizationFieldsStore>(auth::AuthorizationFieldsStore::kBoxName, *boxes);
        runTask(store->init());
        runTask(fields->init());
        authorization = std::make_shared<auth::AuthorizationRepository>(store, fields);
        runTask(authorization->init());
        treeStore = std::make_shared<qr::QuickResponsesTreeStore>(*boxes);
        auto responseStore = std::make_shared<qr::QuickResponseStore>(*boxes);
        runTask(treeStore->init());
        runTask(responseStore->init());
        repository = std::make_shared<qr::QuickResponseRepository>(treeStore, responseStore, authorization);
        realtime::PusherClient::Options timings;
        timings.reconnectDelay = 200ms;
        timings.maxReconnectDelay = 1s;
        timings.pongTimeout = 300ms;
        pusher = std::make_shared<realtime::PusherService>(authorization, timings);

        app::Locator::resetInstance("nix");
        app::locator().singleton<app::IAuthorizationRepository>({}, [this] { return authorization; });
        app::locator().singleton<app::IQuickResponseRepository>({}, [this] { return repository; });
        app::locator().singleton<app::IPusherService>({}, [this] { return pusher; });

        runTask(authorization->login(sandbox->email(), sandbox->password(), false));
        runTask(repository->init([](const qr::DownloadProgress&) {}));
    }
    void cleanup() {
        // The locator holds the services too; released first, they end here and
        // their sockets cannot call back into the next test.
        app::Locator::resetInstance("nix");
        pusher.reset();
        repository.reset();
        treeStore.reset();
        authorization.reset();
        boxes.reset();
        states.clear();
        sandbox.reset();
        app::setErrorHandler({});
    }

    void startSubscribesAndChangesArrive() {
        testing_support::LogCapture log;
        runTask(pusher->start());
        QCOMPARE(log.lines, (QStringList{"pusher: init", "!!! INIT CHANNEL 42", "pusher: ws created", "!!! ADD LISTENER",
                                         "!!! ADD LISTENER", "pusher: listeners added", "pusher: client connected"}));
        QTRY_VERIFY(pusher->client()->isSubscribed("private-v1.users.42"));
        QCOMPARE(pusher->channelCount(), 1);
        QCOMPARE(pusher->listenerCount(), 2);

        QCOMPARE(sandbox->admin("POST", "lists", QJsonObject{{"name", "Made in realtime"}}).status, 201);
        QTRY_VERIFY(hasList("Made in realtime"));
        // The cache follows.
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
            const auto cached = runTask(treeStore->read(42));
            return cached && std::any_of(cached->begin(), cached->end(),
                                         [](const auto& l) { return l.name == QString("Made in realtime"); });
        }()), 5000);

        // The server drops the connection: a new authorization, and events flow again.
        sandbox->admin("POST", "websockets/close", QJsonObject{});
        QTRY_COMPARE_WITH_TIMEOUT(authRequests(), 2, 5000);
        QTRY_VERIFY(pusher->client()->isSubscribed("private-v1.users.42"));
        QVERIFY(errors.join('\n').contains("pusher: connection error"));
        QCOMPARE(sandbox->admin("POST", "lists", QJsonObject{{"name", "After the drop"}}).status, 201);
        QTRY_VERIFY(hasList("After the drop"));

        // A text that is not an event is dropped with its error; nothing changes.
        const auto before = repository->categoriesNotifier().value();
        sandbox->admin("POST", "events", QJsonObject{{"event", "quickResponseList"}, {"data", "not json"}});
        QTRY_VERIFY(errors.size() >= 2);
        QCOMPARE(repository->categoriesNotifier().value(), before);
    }

    void clearStopsEventsAndSignInAgainLeavesOneSocket() {
        runTask(pusher->start());
        QTRY_VERIFY(pusher->client()->isSubscribed("private-v1.users.42"));
        testing_support::LogCapture log;
        runTask(pusher->clear());
        QCOMPARE(log.lines, QStringList{"Pusher cleared channels = 0, listeners = 0"});
        sandbox->admin("POST", "lists", QJsonObject{{"name", "Nobody hears this"}});
        QTest::qWait(300);
        QVERIFY(!hasList("Nobody hears this"));

        // Signed in again: one channel, two listeners, one live socket.
        runTask(pusher->start());
        QTRY_VERIFY(pusher->client()->isSubscribed("private-v1.users.42"));
        QCOMPARE(pusher->channelCount(), 1);
        QCOMPARE(pusher->listenerCount(), 2);
        QTRY_COMPARE(liveSockets(), 1);
        // A start without a clear (a renewed token) does not double anything either.
        runTask(pusher->start());
        QCOMPARE(pusher->listenerCount(), 2);
        QTRY_COMPARE(liveSockets(), 1);
        // Events sent before the subscription is confirmed are not for this client.
        QTRY_VERIFY(pusher->client()->isSubscribed("private-v1.users.42"));
        sandbox->admin("POST", "lists", QJsonObject{{"name", "Heard once"}});
        QTRY_VERIFY(hasList("Heard once"));
        const auto lists = repository->categoriesNotifier().value();
        QCOMPARE(std::count_if(lists->begin(), lists->end(), [](const auto& l) { return l.name == QString("Heard once"); }), 1);
    }

    // Live only once subscribed; every way of losing the channel shows as
    // Offline/Reconnecting with the moment it was lost, and every way back
    // counts one more subscription.
    void statusFollowsTheChannel() {
        recordStates();
        QCOMPARE(pusher->status().value(), app::RealtimeStatus{});
        runTask(pusher->start());
        QTRY_COMPARE(state(), RealtimeState::Live);
        QCOMPARE(states, (QList<RealtimeState>{RealtimeState::Connecting, RealtimeState::Live}));
        QCOMPARE(subscriptions(), 1);
        QVERIFY(!pusher->status().value().since.isValid());

        // The server goes away and refuses to come back for a while.
        const QDateTime before = QDateTime::currentDateTime();
        sandbox->admin("PATCH", "faults", QJsonObject{{"refuseWebsockets", true}});
        sandbox->admin("POST", "websockets/close", QJsonObject{});
        QTRY_COMPARE(state(), RealtimeState::Offline);
        const QDateTime since = pusher->status().value().since;
        QVERIFY(since.isValid() && since >= before.addSecs(-1) && since <= QDateTime::currentDateTime());
        QTRY_VERIFY(states.count(RealtimeState::Reconnecting) >= 2);
        // The moment stays while the attempts go on.
        QCOMPARE(pusher->status().value().since, since);
        sandbox->admin("PATCH", "faults", QJsonObject{{"refuseWebsockets", false}});
        QTRY_COMPARE_WITH_TIMEOUT(state(), RealtimeState::Live, 5000);
        QCOMPARE(subscriptions(), 2);
        QVERIFY(!pusher->status().value().since.isValid());

        // The channel authorization fails twice after a drop: retried until subscribed.
        states.clear();
        QCOMPARE(sandbox->admin("POST", "faults/rules",
                                QJsonObject{{"pattern", "broadcasting/auth"}, {"status", 500}, {"count", 2}})
                     .status,
                 201);
        testing_support::LogCapture log;
        sandbox->admin("POST", "websockets/close", QJsonObject{});
        QTRY_COMPARE_WITH_TIMEOUT(subscriptions(), 3, 5000);
        QCOMPARE(state(), RealtimeState::Live);
        QCOMPARE(log.lines.filter("failed (").size(), 2);
        QVERIFY(states.count(RealtimeState::Offline) >= 3);  // the drop and the two refusals
        QCOMPARE(sandbox->admin("POST", "lists", QJsonObject{{"name", "After the refusals"}}).status, 201);
        QTRY_VERIFY(hasList("After the refusals"));

        // A server that stops answering pings is left and reconnected.
        sandbox->admin("PATCH", "config", QJsonObject{{"activityTimeout", 1}});
        sandbox->admin("POST", "websockets/close", QJsonObject{});
        QTRY_COMPARE_WITH_TIMEOUT(subscriptions(), 4, 5000);
        sandbox->admin("PATCH", "faults", QJsonObject{{"answerPings", false}});
        QTRY_COMPARE_WITH_TIMEOUT(subscriptions(), 5, 8000);
        sandbox->admin("PATCH", "faults", QJsonObject{{"answerPings", true}});
        QTRY_COMPARE_WITH_TIMEOUT(state(), RealtimeState::Live, 5000);

        runTask(pusher->clear());
        QCOMPARE(pusher->status().value(), app::RealtimeStatus{});
        // The socket left open after sign-out changes nothing on screen.
        sandbox->admin("POST", "websockets/close", QJsonObject{});
        QTest::qWait(500);
        QCOMPARE(state(), RealtimeState::Idle);
    }

    // "connected" is written when the server established the connection, not
    // when the first attempt gave up; the channel comes up once it can.
    void connectedIsLoggedOnlyWhenConnected() {
        recordStates();
        sandbox->admin("PATCH", "faults", QJsonObject{{"refuseWebsockets", true}});
        app::setErrorHandler({});  // the program's own handler writes the failures
        testing_support::LogCapture log;
        runTask(pusher->start());
        QVERIFY2(!log.lines.contains("pusher: client connected"), qPrintable(log.joined()));
        QCOMPARE(state(), RealtimeState::Offline);
        QVERIFY(pusher->status().value().since.isValid());
        QTRY_VERIFY(states.count(RealtimeState::Reconnecting) >= 3);
        // Each failed attempt is one line; the stack trace came once.
        const auto failures = log.lines.filter("pusher: connection error").size();
        const auto stacks = log.lines.filter(QRegularExpression("^#0 ")).size();
        QVERIFY2(failures >= 3 && stacks == 1, qPrintable(log.joined()));
        sandbox->admin("PATCH", "faults", QJsonObject{{"refuseWebsockets", false}});
        QTRY_COMPARE_WITH_TIMEOUT(state(), RealtimeState::Live, 5000);
        QCOMPARE(log.lines.count("pusher: client connected"), 1);
        QCOMPARE(subscriptions(), 1);
        QCOMPARE(states.first(), RealtimeState::Connecting);
    }

    // The access token runs out while connected: the next authorization is
    // refused, the token renewed once, and the channel comes back with it.
    void expiredTokenIsRenewedForTheChannel() {
        runTask(pusher->start());
        QTRY_COMPARE(state(), RealtimeState::Live);
        const QString oldToken = authorization->authData().value()->accessToken;
        sandbox->admin("POST", "tokens/expire", QJsonObject{{"kind", "access"}});
        testing_support::LogCapture log;
        sandbox->admin("POST", "websockets/close", QJsonObject{});
        QTRY_COMPARE_WITH_TIMEOUT(subscriptions(), 2, 8000);
        QCOMPARE(state(), RealtimeState::Live);
        QVERIFY(authorization->authData().value());
        QVERIFY(authorization->authData().value()->accessToken != oldToken);
        const auto statuses = sandbox->admin("GET", "requests?path=/api/broadcasting/auth").body.toObject()
                                  .value("requests").toArray();
        QCOMPARE(statuses.size(), 3);
        QCOMPARE(statuses.at(1).toObject().value("status").toInt(), 401);
        QCOMPARE(statuses.at(2).toObject().value("status").toInt(), 200);
        QVERIFY(!log.joined().contains(oldToken));
        QCOMPARE(sandbox->admin("POST", "lists", QJsonObject{{"name", "With the new token"}}).status, 201);
        QTRY_VERIFY(hasList("With the new token"));
    }

    void startWithoutOperatorFails() {
        authorization->authData().setValue(std::nullopt);
        QVERIFY_THROWS_EXCEPTION(core::TextError, runTask(pusher->start()));
    }
};

QTEST_GUILESS_MAIN(TestPusherService)
#include "test_pusher_service.moc"
