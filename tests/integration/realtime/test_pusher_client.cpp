// The protocol client against the sandbox's realtime server over loopback,
// with the protocol's timings shortened.

#include <QtTest>

#include "app/async.h"
#include "services/realtime/pusher_client.h"
#include "support/run_task.h"
#include "support/sandbox_process.h"

using realtime::PusherClient;

namespace {
using namespace std::chrono_literals;

struct Fixture {
    testing_support::SandboxProcess sandbox;
    QString token;
    QString channel;

    explicit Fixture(QStringList args = {}) : sandbox(args) {
        const auto answer = sandbox.request("POST", QUrl(sandbox.apiBaseUrl() + "v1/tokens"),
                                            QJsonObject{{"email", sandbox.email()},
                                                        {"password", sandbox.password()},
                                                        {"appId", "webchat"}});
        token = answer.body.toObject().value("data").toObject().value("accessToken").toString();
        channel = QString("private-v1.users.%1").arg(sandbox.userId());
    }

    PusherClient::Options options() const {
        const auto c = sandbox.config();
        PusherClient::Options o;
        o.host = c.realtimeHost;
        o.port = c.realtimePort;
        o.tls = c.realtimeTls;
        o.key = c.realtimeKey;
        o.authEndpoint = c.apiBaseUrl + "broadcasting/auth";
        o.reconnectDelay = 200ms;
        o.pongTimeout = 300ms;
        return o;
    }

    int authRequests() {
        const auto log = sandbox.admin("GET", "requests?path=/api/broadcasting/auth").body.toObject();
        return log.value("requests").toArray().size();
    }

    int createList(const QString& name) {
        return sandbox.admin("POST", "lists", QJsonObject{{"name", name}}).status;
    }
};
}  // namespace

class TestPusherClient : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { app::setErrorHandler([](std::exception_ptr) {}); }

    void addressHasTheProtocolQuery() {
        PusherClient::Options o;
        o.host = "ws.example.com";
        o.port = 6001;
        o.key = "VexoraLinkMainCode";
        PusherClient client(o);
        const QUrl url = client.connectionUrl();
        QCOMPARE(url.scheme(), QString("wss"));
        QCOMPARE(url.path(), QString("/app/VexoraLinkMainCode"));
        QVERIFY(url.query().startsWith("client=zentaly-assistant-qt&version="));
        QVERIFY(url.query().endsWith("&protocol=7"));
    }

    void subscribesReceivesAndResubscribes() {
        Fixture f;
        QStringList errors;
        PusherClient client(f.options(), [&](const QString& e, std::function<void()> refresh) {
            errors << e;
            refresh();
        });
        QStringList lists;
        client.subscribePrivate(f.channel, f.token.toUtf8());
        client.bind(f.channel, "quickResponseList", [&](const QString& data) { lists << data; });
        QVERIFY(testing_support::runTask(client.connectAndWait()));
        QTRY_VERIFY(client.isSubscribed(f.channel));
        QCOMPARE(f.authRequests(), 1);

        QCOMPARE(f.createList("From the admin"), 201);
        QTRY_COMPARE(lists.size(), 1);
        QVERIFY(lists.first().contains("From the admin"));
        const QJsonObject envelope = QJsonDocument::fromJson(lists.first().toUtf8()).object();
        QVERIFY(envelope.value("payload").toObject().contains("data"));

        // The server drops every socket: reconnect after the delay, authorise afresh, subscribe again.
        const QString firstSocket = client.socketId();
        f.sandbox.admin("POST", "websockets/close", QJsonObject{});
        QTRY_VERIFY(client.state() == PusherClient::State::Unavailable || client.socketId() != firstSocket);
        QTRY_VERIFY_WITH_TIMEOUT(client.isSubscribed(f.channel) && client.socketId() != firstSocket, 5000);
        QCOMPARE(f.authRequests(), 2);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(f.createList("After the reconnect"), 201);
        QTRY_COMPARE(lists.size(), 2);

        // Left by the application: no events, and no new subscription after a reconnect.
        client.unsubscribe(f.channel);
        QCOMPARE(f.createList("Nobody listens"), 201);
        f.sandbox.admin("POST", "websockets/close", QJsonObject{});
        QTRY_VERIFY_WITH_TIMEOUT(client.state() == PusherClient::State::Connected && client.socketId() != firstSocket, 5000);
        QTest::qWait(300);
        QCOMPARE(lists.size(), 2);
        QCOMPARE(f.authRequests(), 2);
    }

    void refusedAuthorizationLeavesTheChannelOut() {
        Fixture f;
        PusherClient client(f.options());
        QStringList refusals;
        QObject::connect(&client, &PusherClient::subscriptionError, [&](const QString&, const QString& e) { refusals << e; });
        // Another operator's channel: the service refuses to authorise it.
        client.subscribePrivate("private-v1.users.999999", f.token.toUtf8());
        QVERIFY(testing_support::runTask(client.connectAndWait()));
        QTRY_COMPARE(refusals.size(), 1);
        QVERIFY(!client.isSubscribed("private-v1.users.999999"));
        QVERIFY(refusals.first().contains("403") || refusals.first().contains("401"));
    }

    void silenceLeadsToPingThenReconnect() {
        Fixture f({"--activity-timeout", "1"});
        PusherClient client(f.options(), [](const QString&, std::function<void()> refresh) { refresh(); });
        QVERIFY(testing_support::runTask(client.connectAndWait()));
        QTRY_COMPARE(client.state(), PusherClient::State::Connected);
        const QString first = client.socketId();
        // Answered pings keep the connection.
        QTest::qWait(1600);
        QCOMPARE(client.socketId(), first);
        f.sandbox.admin("PATCH", "faults", QJsonObject{{"answerPings", false}});
        QTRY_VERIFY_WITH_TIMEOUT(client.socketId() != first && client.state() == PusherClient::State::Connected, 6000);
    }

    void refusedConnectionsRetryWithoutBusyLooping() {
        Fixture f;
        f.sandbox.admin("PATCH", "faults", QJsonObject{{"refuseWebsockets", true}});
        int failures = 0;
        PusherClient client(f.options(), [&](const QString&, std::function<void()> refresh) {
            ++failures;
            refresh();
        });
        QVERIFY(!testing_support::runTask(client.connectAndWait()));
        QTest::qWait(700);
        // One attempt per reconnect delay (200 ms), not a storm.
        QVERIFY2(failures >= 2 && failures <= 6, qPrintable(QString::number(failures)));
        f.sandbox.admin("PATCH", "faults", QJsonObject{{"refuseWebsockets", false}});
        QTRY_COMPARE_WITH_TIMEOUT(client.state(), PusherClient::State::Connected, 5000);
    }
};

QTEST_GUILESS_MAIN(TestPusherClient)
#include "test_pusher_client.moc"
