// The protocol client against the sandbox's realtime server over loopback,
// with the protocol's timings shortened.

#include <QtTest>

#include <QTcpServer>

#include "app/async.h"
#include "services/realtime/pusher_client.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/sandbox_process.h"

using realtime::Backoff;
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

    // Answers the channel authorization with `status` (or `body`) for the next `count` requests.
    void faultAuthorization(int status, int count, QJsonValue body = QJsonValue()) {
        QJsonObject rule{{"pattern", "broadcasting/auth"}, {"status", status}};
        if (count > 0) rule["count"] = count;
        if (!body.isUndefined() && !body.isNull()) rule["body"] = body;
        QCOMPARE(sandbox.admin("POST", "faults/rules", rule).status, 201);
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

    void backoffGrowsToItsCeilingAndResets_data() {
        QTest::addColumn<double>("random");
        QTest::addColumn<QList<int>>("expected");
        // 5 s doubling to 60 s; the jitter takes up to a fifth off each wait.
        QTest::newRow("no jitter") << 0.0 << QList<int>{5000, 10000, 20000, 40000, 60000, 60000};
        QTest::newRow("most jitter") << 0.999 << QList<int>{4001, 8002, 16004, 32008, 48012, 48012};
        QTest::newRow("half jitter") << 0.5 << QList<int>{4500, 9000, 18000, 36000, 54000, 54000};
    }
    void backoffGrowsToItsCeilingAndResets() {
        QFETCH(double, random);
        QFETCH(QList<int>, expected);
        Backoff b;
        QList<int> delays;
        for (qsizetype i = 0; i < expected.size(); ++i) delays << int(b.next(random).count());
        QCOMPARE(delays, expected);
        // Far past the ceiling the doubling does not overflow.
        for (int i = 0; i < 100; ++i) b.next(0.0);
        QCOMPARE(b.next(0.0), std::chrono::milliseconds(60000));
        b.reset();
        QCOMPARE(b.next(0.0), std::chrono::milliseconds(5000));
    }

    // A server that takes the TCP connection and never answers: the attempt
    // fails after the connecting timeout and the client tries again.
    void connectingTimesOutAndRetries() {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QList<QTcpSocket*> accepted;
        QObject::connect(&silent, &QTcpServer::newConnection, [&] {
            while (auto* s = silent.nextPendingConnection()) accepted << s;
        });
        PusherClient::Options o;
        o.host = "127.0.0.1";
        o.port = silent.serverPort();
        o.tls = false;
        o.key = "k";
        o.connectTimeout = 300ms;
        o.reconnectDelay = 100ms;
        QStringList errors;
        PusherClient client(o, [&](const QString& e, std::function<void()> refresh) {
            errors << e;
            refresh();
        });
        QVERIFY(!testing_support::runTask(client.connectAndWait()));
        QCOMPARE(client.state(), PusherClient::State::Unavailable);
        QVERIFY2(errors.value(0).contains("timed out"), qPrintable(errors.join('|')));
        QTRY_VERIFY_WITH_TIMEOUT(accepted.size() >= 2, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(errors.size() >= 2, 5000);
        QVERIFY(client.socketId().isEmpty());

        // Closed by the application while still waiting: the wait ends too.
        o.connectTimeout = 60s;
        PusherClient replaced(o);
        auto waiting = replaced.connectAndWait();
        replaced.disconnectFromServer();
        QVERIFY(!testing_support::runTask(std::move(waiting), 2000));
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
        auto o = f.options();
        o.reconnectDelay = 50ms;
        PusherClient client(o, [&](const QString&, std::function<void()> refresh) {
            ++failures;
            refresh();
        });
        QVERIFY(!testing_support::runTask(client.connectAndWait()));
        QTest::qWait(1500);
        // Waits of 50, 100, 200, 400, 800 ms: a handful of attempts, where a
        // fixed delay would have made thirty.
        QVERIFY2(failures >= 3 && failures <= 8, qPrintable(QString::number(failures)));
        f.sandbox.admin("PATCH", "faults", QJsonObject{{"refuseWebsockets", false}});
        QTRY_COMPARE_WITH_TIMEOUT(client.state(), PusherClient::State::Connected, 5000);
    }

    // A failed authorization (500, a network-level failure, a signature the
    // server refuses) is retried on the same connection until subscribed.
    void failedSubscriptionIsRetried_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonValue>("body");
        QTest::addColumn<QString>("logged");
        QTest::newRow("500") << 500 << QJsonValue() << "authorization answered 500";
        QTest::newRow("not JSON") << 200 << QJsonValue("<html>proxy</html>") << "authorization answered 200";
        QTest::newRow("refused signature") << 200 << QJsonValue(QJsonObject{{"auth", "zentaly-assistant:0000"}})
                                           << "the server refused it";
    }
    void failedSubscriptionIsRetried() {
        QFETCH(int, status);
        QFETCH(QJsonValue, body);
        QFETCH(QString, logged);
        Fixture f;
        f.faultAuthorization(status, 2, body);
        PusherClient client(f.options());
        QStringList refusals;
        QObject::connect(&client, &PusherClient::subscriptionError, [&](const QString&, const QString& e) { refusals << e; });
        testing_support::LogCapture log;
        client.subscribePrivate(f.channel, f.token.toUtf8());
        QVERIFY(testing_support::runTask(client.connectAndWait()));
        QTRY_VERIFY_WITH_TIMEOUT(client.isSubscribed(f.channel), 5000);
        QCOMPARE(refusals.size(), 2);
        QCOMPARE(f.authRequests(), 3);
        // One line per failure, one when it worked again; no token in them.
        const QStringList failures = log.lines.filter("subscription to " + f.channel + " failed");
        QCOMPARE(failures.size(), 2);
        QVERIFY2(failures.first().contains(logged), qPrintable(failures.first()));
        QVERIFY(log.lines.contains("pusher: subscribed to " + f.channel + " after 2 failed attempts"));
        QVERIFY(!log.joined().contains(f.token));
    }

    // A 401 asks for a renewed token once and retries with it at once; a
    // service that keeps refusing gets no second renewal, only back-off.
    void refusedTokenIsRenewedOnce() {
        Fixture f;
        QList<QByteArray> rejected;
        QByteArray fresh = "renewed-token";
        PusherClient client(f.options());
        client.setAuthorizationRenewal([&](QByteArray r) -> QCoro::Task<std::optional<QByteArray>> {
            rejected << r;
            co_return std::optional<QByteArray>(fresh);
        });
        QStringList refusals;
        QObject::connect(&client, &PusherClient::subscriptionError, [&](const QString&, const QString& e) { refusals << e; });

        // One refusal: renewed at once, no back-off, subscribed with the new value.
        client.subscribePrivate(f.channel, "stale-token");
        fresh = f.token.toUtf8();
        QVERIFY(testing_support::runTask(client.connectAndWait()));
        QTRY_VERIFY_WITH_TIMEOUT(client.isSubscribed(f.channel), 5000);
        QCOMPARE(rejected, QList<QByteArray>{"stale-token"});
        QVERIFY(refusals.isEmpty());
        QCOMPARE(f.authRequests(), 2);

        // The service refuses every token: one renewal, then retries after the back-off only.
        f.faultAuthorization(401, 0);
        f.sandbox.admin("POST", "websockets/close", QJsonObject{});
        QTRY_VERIFY_WITH_TIMEOUT(refusals.size() >= 3, 8000);
        QCOMPARE(rejected.size(), 2);
        f.sandbox.admin("DELETE", "faults");
        QTRY_VERIFY_WITH_TIMEOUT(client.isSubscribed(f.channel), 8000);
        QCOMPARE(rejected.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestPusherClient)
#include "test_pusher_client.moc"
