// The sandbox's realtime server: handshake, private-channel subscription,
// events caused through the admin API, keep-alive and connection faults.
#include "sandbox_harness.h"

#include <QRegularExpression>

using harness::HttpResult;
using harness::Realtime;
using harness::Sandbox;

namespace {

const QString kChannel = QStringLiteral("private-v1.users.42");

QStringList sortedKeys(const QJsonObject& o)
{
    QStringList k = o.keys();
    k.sort();
    return k;
}

}  // namespace

class TestSandboxRealtime : public QObject {
    Q_OBJECT

    std::unique_ptr<Sandbox> sb;
    QByteArray token;

    QString authFor(const QString& socketId, const QString& channel)
    {
        QUrlQuery form;
        form.addQueryItem("socket_id", socketId);
        form.addQueryItem("channel_name", channel);
        return sb->request("POST", sb->api("broadcasting/auth"), form.toString(QUrl::FullyEncoded).toUtf8(),
                           {{"Authorization", token}}, "application/x-www-form-urlencoded")
            .json.value("auth")
            .toString();
    }

    // Connects and subscribes to the operator's channel the standard way.
    bool subscribed(Realtime& rt)
    {
        if (!rt.open(sb->realtimeUrl()))
            return false;
        rt.send("pusher:subscribe", {{"channel", kChannel}, {"auth", authFor(rt.socketId, kChannel)}});
        const auto ok = rt.next("pusher_internal:subscription_succeeded");
        return ok && ok->value("channel").toString() == kChannel;
    }

    // A raw event as a marker: whatever arrives before it arrived first.
    void sendMarker(const QString& name)
    {
        QCOMPARE(sb->adminCall("POST", "events", {{"event", name}, {"channel", kChannel}, {"data", "{}"}}).status, 200);
    }

private slots:
    void initTestCase()
    {
        sb = std::make_unique<Sandbox>();
        QVERIFY2(sb->ok(), qPrintable(sb->error));
        token = sb->accessToken();
        QVERIFY(!token.isEmpty());
    }

    void cleanup() { sb->adminCall("DELETE", "faults"); }

    void handshakeGivesSocketIdAndActivityTimeout()
    {
        Realtime rt;
        QVERIFY(rt.open(sb->realtimeUrl()));
        const QJsonObject first = rt.messages.first();
        QVERIFY2(first.value("data").isString(), "connection_established data is JSON text");
        QVERIFY(QRegularExpression("^\\d+\\.\\d+$").match(rt.socketId).hasMatch());
        QCOMPARE(Realtime::data(first).value("activity_timeout").toInt(), 120);
        Realtime other;
        QVERIFY(other.open(sb->realtimeUrl()));
        QVERIFY(other.socketId != rt.socketId);
    }

    void refusesWrongKeyOrProtocol_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("code");
        QTest::newRow("unknown key") << "someone-else" << "protocol=7&client=t&version=1" << 4001;
        QTest::newRow("no protocol") << "zentaly-assistant" << "client=t&version=1" << 4007;
        QTest::newRow("protocol 6") << "zentaly-assistant" << "protocol=6&client=t&version=1" << 4007;
    }
    void refusesWrongKeyOrProtocol()
    {
        QFETCH(QString, key);
        QFETCH(QString, query);
        QFETCH(int, code);
        Realtime rt;
        QVERIFY(!rt.open(sb->realtimeUrl(key, query)));
        const auto error = rt.next("pusher:error");
        QVERIFY(error);
        QCOMPARE(Realtime::data(*error).value("code").toInt(), code);
        QVERIFY(harness::waitUntil([&] { return rt.closed; }));
        QCOMPARE(int(rt.socket.closeCode()), code);
    }

    void subscriptionNeedsTheChannelSignature_data()
    {
        QTest::addColumn<QString>("auth");
        QTest::addColumn<QString>("channel");
        QTest::newRow("no auth") << QString() << kChannel;
        QTest::newRow("garbage") << "zentaly-assistant:00ff" << kChannel;
        QTest::newRow("signature of another socket") << "other-socket" << kChannel;
        QTest::newRow("signature without the key") << "no-key" << kChannel;
        QTest::newRow("signature for another channel") << "valid" << "private-v1.users.7";
    }
    void subscriptionNeedsTheChannelSignature()
    {
        QFETCH(QString, auth);
        QFETCH(QString, channel);
        Realtime rt;
        QVERIFY(rt.open(sb->realtimeUrl()));
        if (auth == "other-socket")
            auth = authFor("1.1", kChannel);
        else if (auth == "no-key")
            auth = authFor(rt.socketId, kChannel).section(':', 1);
        else if (auth == "valid")
            auth = authFor(rt.socketId, kChannel);
        rt.send("pusher:subscribe", {{"channel", channel}, {"auth", auth}});
        const auto refused = rt.next("pusher:subscription_error");
        QVERIFY(refused);
        QCOMPARE(refused->value("channel").toString(), channel);
        QCOMPARE(Realtime::data(*refused).value("status").toInt(), 401);
        QCOMPARE(rt.count("pusher_internal:subscription_succeeded"), 0);
        // Not subscribed: events for the channel do not reach this socket.
        QCOMPARE(sb->adminCall("POST", "events", {{"event", "quickResponse"}, {"channel", channel}, {"data", "{}"}})
                     .json.value("delivered").toInt(),
                 0);
    }

    void adminChangesReachTheChannelAsEnvelopes()
    {
        Realtime rt;
        QVERIFY(subscribed(rt));

        struct Step {
            QByteArray method;
            QString path;
            QJsonObject body;
            QString event;
            QString type;
        };
        const HttpResult created = sb->adminCall("POST", "lists", {{"name", "Returns"}, {"sort", 9}});
        QCOMPARE(created.status, 201);
        QCOMPARE(created.json.value("delivered").toInt(), 1);
        const qint64 listId = created.json.value("list").toObject().value("id").toInteger();
        const QString list = QString("lists/%1").arg(listId);

        QList<Step> steps{
            {"PATCH", list, {{"name", "Returns and refunds"}}, "quickResponseList", "edit"},
            {"POST", list + "/responses", {{"id", 9001}, {"name", "Section"}}, "quickResponse", "create"},
            {"POST", list + "/responses", {{"id", 9002}, {"name", "Label"}, {"text", "Print it"}, {"parentId", 9001}},
             "quickResponse", "create"},
            {"PATCH", list + "/responses/9002", {{"text", "Print the label"}, {"enableAI", true}}, "quickResponse", "edit"},
            {"DELETE", list + "/responses/9001", {}, "quickResponse", "destroy"},
            {"DELETE", list, {}, "quickResponseList", "destroy"},
        };
        auto check = [&](const QString& event, const QString& type) -> QJsonObject {
            const auto message = rt.next(event);
            // The event's data is JSON text holding the envelope.
            if (!message || message->value("channel").toString() != kChannel || !message->value("data").isString())
                return {};
            const QJsonObject envelope = Realtime::data(*message);
            const QJsonObject payload = envelope.value("payload").toObject();
            const QJsonArray records = payload.value("data").toArray();
            const QJsonObject meta = payload.value("meta").toObject();
            if (records.size() != 1 || meta.value("type").toString() != event || !envelope.value("queue").isString()
                || meta.value("userId") != QJsonValue("42"))
                return {};
            const QJsonObject record = records.first().toObject();
            return record.value("type").toString() == type ? record : QJsonObject();
        };
        QJsonObject record = check("quickResponseList", "create");  // of the list created above
        QCOMPARE(sortedKeys(record.value("quickResponseList").toObject()),
                 QStringList({"children", "id", "name", "permission", "sort"}));
        QCOMPARE(record.value("quickResponseList").toObject().value("id").toInteger(), listId);

        for (const Step& step : steps) {
            const HttpResult r = sb->adminCall(step.method, step.path, step.body);
            QVERIFY2(r.status == 200 || r.status == 201, r.body.constData());
            QCOMPARE(r.json.value("delivered").toInt(), 1);
            record = check(step.event, step.type);
            QVERIFY2(!record.isEmpty(), qPrintable(step.method + ' ' + step.path));
            QCOMPARE(record.value("quickResponseList").toObject().value("id").toInteger(), listId);
            if (step.event == "quickResponse") {
                const QJsonObject response = record.value("quickResponse").toObject();
                QCOMPARE(response.size(), 11);
                QCOMPARE(response, r.json.value("response").toObject());
            }
            if (step.path.endsWith("9002") && step.method == "PATCH") {
                const QJsonObject response = record.value("quickResponse").toObject();
                QCOMPARE(response.value("text").toString(), QString("Print the label"));
                QCOMPARE(response.value("parent").toObject().value("name").toString(), QString("Section"));
                // The REST API agrees with the event.
                const HttpResult detail = sb->get(sb->api(QString("v1/quickResponseLists/%1/quickResponses/9002").arg(listId)), token);
                QCOMPARE(detail.json.value("data").toObject(), response);
            }
        }
        QCOMPARE(sb->get(sb->api(QString("v1/quickResponseLists/%1/quickResponses").arg(listId)), token).status, 404);
    }

    void silentChangesSendNothing()
    {
        Realtime rt;
        QVERIFY(subscribed(rt));
        const HttpResult r = sb->adminCall("POST", "lists?silent=1", {{"name", "Quiet"}});
        QCOMPARE(r.status, 201);
        QCOMPARE(r.json.value("delivered").toInt(), 0);
        sendMarker("marker");
        QVERIFY(rt.next("marker"));
        QCOMPARE(rt.count("quickResponseList"), 0);
        sb->adminCall("DELETE", QString("lists/%1?silent=1").arg(r.json.value("list").toObject().value("id").toInteger()));
    }

    void rawEventsGoOutVerbatim()
    {
        Realtime rt;
        QVERIFY(subscribed(rt));
        const QString broken = "{\"payload\": not json";
        HttpResult r = sb->adminCall("POST", "events", {{"event", "quickResponse"}, {"data", broken}});
        QCOMPARE(r.json.value("delivered").toInt(), 1);
        const auto message = rt.next("quickResponse");
        QVERIFY(message);
        QCOMPARE(message->value("data").toString(), broken);
        // An object is sent as its JSON text; another operator's channel is not this one.
        r = sb->adminCall("POST", "events", {{"event", "quickResponse"}, {"userId", 7}, {"data", QJsonObject{{"a", 1}}}});
        QCOMPARE(r.json.value("delivered").toInt(), 0);
        QCOMPARE(sb->adminCall("POST", "events", {{"data", "x"}}).status, 422);
    }

    void unsubscribeStopsEvents()
    {
        Realtime rt;
        QVERIFY(subscribed(rt));
        rt.send("pusher:unsubscribe", {{"channel", kChannel}});
        rt.send("pusher:ping", {});
        QVERIFY(rt.next("pusher:pong"));  // the unsubscribe has been handled
        QCOMPARE(sb->adminCall("POST", "events", {{"event", "quickResponse"}, {"data", "{}"}}).json.value("delivered").toInt(), 0);
    }

    void pingsAreAnsweredUnlessFaulted()
    {
        Realtime rt;
        QVERIFY(rt.open(sb->realtimeUrl()));
        rt.send("pusher:ping", {});
        const auto pong = rt.next("pusher:pong");
        QVERIFY(pong);

        QCOMPARE(sb->adminCall("PATCH", "faults", {{"answerPings", false}}).status, 200);
        const qint64 since = sb->adminCall("GET", "websockets/messages").json.value("lastSeq").toInteger();
        rt.send("pusher:ping", {});
        // Wait until the server has read the ping, then make sure nothing answered it.
        auto messagesSince = [&] {
            return sb->request("GET", sb->admin(QString("websockets/messages?since=%1").arg(since))).json.value("messages").toArray();
        };
        QVERIFY(harness::waitUntil([&] {
            for (const QJsonValue& m : messagesSince()) {
                const QJsonObject o = m.toObject();
                if (o.value("direction") == QJsonValue("in") && o.value("socketId").toString() == rt.socketId)
                    return true;
            }
            return false;
        }));
        QTest::qWait(100);
        QCOMPARE(rt.count("pusher:pong"), 1);
        for (const QJsonValue& m : messagesSince())
            QVERIFY(m.toObject().value("message").toObject().value("event") != QJsonValue("pusher:pong"));
    }

    void serverPingsAnIdleClientAndDropsASilentOne()
    {
        Sandbox quick({"--activity-timeout", "1", "--pong-timeout", "1"});
        QVERIFY2(quick.ok(), qPrintable(quick.error));
        Realtime answering, silent;
        QVERIFY(answering.open(quick.realtimeUrl()));
        QVERIFY(silent.open(quick.realtimeUrl()));
        QObject::connect(&answering.socket, &QWebSocket::textMessageReceived, [&](const QString& text) {
            if (text.contains("pusher:ping"))
                answering.send("pusher:pong", {});
        });
        QVERIFY(silent.next("pusher:ping", 5000));
        QVERIFY(harness::waitUntil([&] { return silent.closed; }, 5000));
        QCOMPARE(int(silent.socket.closeCode()), 4201);
        // The client that answers is pinged again and stays.
        QVERIFY(answering.next("pusher:ping", 5000));
        QVERIFY(answering.next("pusher:ping", 5000));
        QVERIFY(!answering.closed);
    }

    void closeAndRefuseConnections()
    {
        Realtime a, b;
        QVERIFY(subscribed(a));
        QVERIFY(b.open(sb->realtimeUrl()));
        QCOMPARE(sb->adminCall("GET", "websockets").json.value("connections").toArray().size(), 2);
        HttpResult r = sb->adminCall("POST", "websockets/close", {{"code", 4200}, {"reason", "maintenance"}});
        QCOMPARE(r.json.value("closed").toInt(), 2);
        QVERIFY(harness::waitUntil([&] { return a.closed && b.closed; }));
        QCOMPARE(int(a.socket.closeCode()), 4200);
        QCOMPARE(a.socket.closeReason(), QString("maintenance"));
        QVERIFY(harness::waitUntil([&] {
            return sb->adminCall("GET", "websockets").json.value("connections").toArray().isEmpty();
        }));

        QCOMPARE(sb->adminCall("PATCH", "faults", {{"refuseWebsockets", true}}).status, 200);
        Realtime refused;
        QVERIFY(!refused.open(sb->realtimeUrl()));
        QCOMPARE(refused.socket.error(), QAbstractSocket::ConnectionRefusedError);
        QCOMPARE(sb->adminCall("PATCH", "faults", {{"refuseWebsockets", false}}).status, 200);
        Realtime again;
        QVERIFY(again.open(sb->realtimeUrl()));

        QCOMPARE(sb->adminCall("POST", "websockets/close", {{"code", 1005}}).status, 422);
    }

    void badFramesGetProtocolErrors_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("reply");
        QTest::newRow("not JSON") << "hello" << "pusher:error";
        QTest::newRow("JSON without event") << R"({"data":{}})" << "pusher:error";
        QTest::newRow("unknown event") << R"({"event":"pusher:dance","data":{}})" << "pusher:error";
        QTest::newRow("client event") << R"({"event":"client-typing","channel":"private-v1.users.42","data":{}})" << "pusher:error";
        QTest::newRow("subscribe without channel") << R"({"event":"pusher:subscribe","data":{}})" << "pusher:error";
        QTest::newRow("presence channel") << R"({"event":"pusher:subscribe","data":{"channel":"presence-x","auth":"a:b"}})"
                                          << "pusher:subscription_error";
    }
    void badFramesGetProtocolErrors()
    {
        QFETCH(QString, frame);
        QFETCH(QString, reply);
        Realtime rt;
        QVERIFY(rt.open(sb->realtimeUrl()));
        rt.socket.sendTextMessage(frame);
        QVERIFY(rt.next(reply));
        rt.socket.sendBinaryMessage("\x01\x02");
        QVERIFY(rt.next("pusher:error"));
        // The connection is still served.
        rt.send("pusher:ping", {});
        QVERIFY(rt.next("pusher:pong"));
    }

    void messageLogHidesSignatures()
    {
        Realtime rt;
        QVERIFY(subscribed(rt));
        const QString auth = authFor(rt.socketId, kChannel);
        const HttpResult log = sb->adminCall("GET", "websockets/messages");
        QVERIFY(!log.body.contains(auth.section(':', 1).toUtf8()));
        QVERIFY(log.body.contains("<redacted>"));
    }
};

QTEST_GUILESS_MAIN(TestSandboxRealtime)
#include "test_sandbox_realtime.moc"
