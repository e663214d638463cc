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
        pusher = std::make_shared<realtime::PusherService>(authorization, timings);

        app::Locator::resetInstance("nix");
        app::locator().singleton<app::IAuthorizationRepository>({}, [this] { return authorization; });
        app::locator().singleton<app::IQuickResponseRepository>({}, [this] { return repository; });
        app::locator().singleton<app::IPusherService>({}, [this] { return pusher; });

        runTask(authorization->login(sandbox->email(), sandbox->password(), false));
        runTask(repository->init([](const qr::DownloadProgress&) {}));
    }
    void cleanup() {
        pusher.reset();
        repository.reset();
        treeStore.reset();
        authorization.reset();
        boxes.reset();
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

    void startWithoutOperatorFails() {
        authorization->authData().setValue(std::nullopt);
        QVERIFY_THROWS_EXCEPTION(core::TextError, runTask(pusher->start()));
    }
};

QTEST_GUILESS_MAIN(TestPusherService)
#include "test_pusher_service.moc"
