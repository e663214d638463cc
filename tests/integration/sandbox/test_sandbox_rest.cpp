// The sandbox's REST surface, channel authorization, update feed and its
// answers to bad input, against a real sandbox process.
#include "sandbox_harness.h"

#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QXmlStreamReader>

using harness::HttpResult;
using harness::Sandbox;

#define CHECK_ERROR_BODY(result, code)                                                        \
    do {                                                                                      \
        QCOMPARE((result).status, code);                                                      \
        QCOMPARE((result).json.value("success"), QJsonValue(false));                          \
        QVERIFY2(!(result).errorMessage().isEmpty(), (result).body.constData());              \
        QVERIFY2((result).contentType.startsWith("application/json"), (result).contentType); \
    } while (false)

namespace {

QStringList keys(const QJsonObject& o)
{
    QStringList k = o.keys();
    k.sort();
    return k;
}

const QStringList kResponseKeys = [] {
    QStringList k{"id", "name", "sort", "parentId", "parent", "text", "keywords", "enableAI",
                  "path", "children", "parentCategoryId"};
    k.sort();
    return k;
}();

QJsonObject generateBody(const QString& question)
{
    return {{"chat", QJsonArray{QJsonObject{{"role", "user"}, {"content", question}}}},
            {"temperature", 0.7}, {"topP", 0.0}, {"presencePenalty", 0.5}, {"frequencyPenalty", 0.5},
            {"maxLength", 0}, {"stopSequences", ""}};
}

QByteArray form(const QString& socketId, const QString& channel)
{
    QUrlQuery q;
    q.addQueryItem("socket_id", socketId);
    q.addQueryItem("channel_name", channel);
    return q.toString(QUrl::FullyEncoded).toUtf8();
}

struct FeedItem {
    QString version;
    QString enclosureUrl;
    qint64 length = -1;
};

QList<FeedItem> parseFeed(const QByteArray& xml)
{
    const QString ns = "http://www.andymatuschak.org/xml-namespaces/sparkle";
    QList<FeedItem> items;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement())
            continue;
        if (r.name() == u"item")
            items.append(FeedItem{});
        else if (r.name() == u"enclosure" && !items.isEmpty()) {
            items.last().enclosureUrl = r.attributes().value("url").toString();
            items.last().length = r.attributes().value("length").toLongLong();
            items.last().version = r.attributes().value(ns, "version").toString();
        }
    }
    return r.hasError() ? QList<FeedItem>{FeedItem{"parse error: " + r.errorString()}} : items;
}

}  // namespace

class TestSandboxRest : public QObject {
    Q_OBJECT

    std::unique_ptr<Sandbox> sb;
    QByteArray token;

private slots:
    void initTestCase()
    {
        sb = std::make_unique<Sandbox>(QStringList{"--app-secret", "test-secret", "--account",
                                                   "demo@example.com:demo-password:42", "--account",
                                                   "boss@example.com:boss-password:7:admin"});
        QVERIFY2(sb->ok(), qPrintable(sb->error));
        token = sb->accessToken();
        QVERIFY(!token.isEmpty());
    }

    void readyLineNamesEveryAddress()
    {
        const QJsonObject& r = sb->ready;
        const QString api = r.value("apiBaseUrl").toString();
        QVERIFY2(api.startsWith("http://127.0.0.1:") && api.endsWith("/"), qPrintable(api));
        QCOMPARE(r.value("realtimeHost").toString(), QString("127.0.0.1"));
        QVERIFY(r.value("realtimePort").toInt() > 0);
        QCOMPARE(r.value("realtimeTls").toBool(), false);
        QCOMPARE(r.value("appKey").toString(), QString("zentaly-assistant"));
        QVERIFY(r.value("feedUrl").toString().endsWith("/update.xml"));
        QVERIFY(r.value("adminBaseUrl").toString().endsWith("/sandbox/"));
        QCOMPARE(r.value("email").toString(), QString("demo@example.com"));
        QCOMPARE(r.value("password").toString(), QString("demo-password"));
        QCOMPARE(r.value("userId").toInt(), 42);
        for (const char* page : {"cabinetUrl", "helpUrl"})
            QCOMPARE(sb->get(r.value(page).toString()).status, 200);
    }

    void signInAnswersTheTokenRecord()
    {
        const HttpResult r = sb->post(sb->api("v1/tokens"),
                                      {{"email", "BOSS@example.com"}, {"password", "boss-password"}, {"appId", "webchat"}});
        QCOMPARE(r.status, 200);
        QCOMPARE(r.json.value("success"), QJsonValue(true));
        const QJsonObject d = r.json.value("data").toObject();
        QCOMPARE(keys(d), QStringList({"accessToken", "accessTokenEndTime", "cabinetUserId", "cabinetUserIsAdmin",
                                       "refreshToken", "refreshTokenEndTime"}));
        QCOMPARE(d.value("cabinetUserId").toInteger(), 7);
        QCOMPARE(d.value("cabinetUserIsAdmin").toBool(), true);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QVERIFY(qAbs(d.value("accessTokenEndTime").toInteger() - (now + 24 * 3600)) < 60);
        QVERIFY(qAbs(d.value("refreshTokenEndTime").toInteger() - (now + 30 * 24 * 3600)) < 60);
        QVERIFY(d.value("accessToken").toString() != d.value("refreshToken").toString());
        // Each sign-in gets tokens of its own.
        QVERIFY(sb->login().value("accessToken").toString() != QString::fromUtf8(token));
    }

    void signInRejectsBadInput_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("wrong password") << QByteArray(R"({"email":"demo@example.com","password":"nope","appId":"webchat"})") << 401;
        QTest::newRow("unknown e-mail") << QByteArray(R"({"email":"x@example.com","password":"demo-password","appId":"webchat"})") << 401;
        QTest::newRow("no appId") << QByteArray(R"({"email":"demo@example.com","password":"demo-password"})") << 422;
        QTest::newRow("other appId") << QByteArray(R"({"email":"demo@example.com","password":"demo-password","appId":"web"})") << 422;
        QTest::newRow("password not text") << QByteArray(R"({"email":"demo@example.com","password":1,"appId":"webchat"})") << 422;
        QTest::newRow("malformed JSON") << QByteArray(R"({"email":"demo@example.com",)") << 400;
        QTest::newRow("JSON array") << QByteArray("[]") << 400;
        QTest::newRow("empty body") << QByteArray() << 400;
    }
    void signInRejectsBadInput()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        const HttpResult r = sb->request("POST", sb->api("v1/tokens"), body);
        CHECK_ERROR_BODY(r, status);
    }

    void protectedRoutesNeedAValidAccessToken_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("authorization");
        const QList<QPair<QByteArray, QString>> routes{
            {"GET", "v1/quickResponseLists"},
            {"GET", "v1/quickResponseLists/1/quickResponses"},
            {"GET", "v1/quickResponseLists/1/quickResponses/101"},
            {"GET", "v1/licenses"},
            {"GET", "v1/licenses/1001/apps/msbot/ai/models"},
            {"POST", "v1/licenses/1001/apps/msbot/ai/models/support-assistant/generateMessage"},
            {"POST", "broadcasting/auth"},
        };
        for (const auto& [method, path] : routes) {
            QTest::addRow("%s %s, no header", method.constData(), qPrintable(path)) << method << path << QByteArray();
            QTest::addRow("%s %s, unknown token", method.constData(), qPrintable(path)) << method << path << QByteArray("0123abcd");
            // The token goes as it is, with no scheme word in front.
            QTest::addRow("%s %s, Bearer prefix", method.constData(), qPrintable(path)) << method << path << QByteArray("Bearer ");
        }
    }
    void protectedRoutesNeedAValidAccessToken()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, authorization);
        if (authorization == "Bearer ")
            authorization += token;
        QList<QPair<QByteArray, QByteArray>> headers;
        if (!authorization.isEmpty())
            headers.append({"Authorization", authorization});
        const HttpResult r = sb->request(method, sb->api(path), harness::toJson(generateBody("Hi")), headers);
        CHECK_ERROR_BODY(r, 401);
    }

    void refreshTokenIsNoAccessToken()
    {
        const QByteArray refresh = sb->login().value("refreshToken").toString().toUtf8();
        CHECK_ERROR_BODY(sb->get(sb->api("v1/licenses"), refresh), 401);
    }

    void listsAndResponsesHaveTheRecordKeys()
    {
        const HttpResult lists = sb->get(sb->api("v1/quickResponseLists"), token);
        QCOMPARE(lists.status, 200);
        QCOMPARE(lists.json.value("success"), QJsonValue(true));
        const QJsonArray all = lists.json.value("data").toArray();
        QCOMPARE(all.size(), 5);
        int responses = 0;
        for (const QJsonValue& v : all) {
            const QJsonObject list = v.toObject();
            QCOMPARE(keys(list), QStringList({"children", "id", "name", "permission", "sort"}));
            const HttpResult content =
                sb->get(sb->api(QString("v1/quickResponseLists/%1/quickResponses").arg(list.value("id").toInteger())), token);
            QCOMPARE(content.status, 200);
            QSet<qint64> ids;
            for (const QJsonValue& rv : content.json.value("data").toArray())
                ids.insert(rv.toObject().value("id").toInteger());
            for (const QJsonValue& rv : content.json.value("data").toArray()) {
                const QJsonObject r = rv.toObject();
                QCOMPARE(keys(r), kResponseKeys);
                QVERIFY(r.value("id").isDouble() && r.value("name").isString() && r.value("enableAI").isBool());
                // parent and parentId name the same section of the same list.
                if (!r.value("parentId").isNull()) {
                    QCOMPARE(r.value("parent").toObject().value("id"), r.value("parentId"));
                    QVERIFY(r.value("parent").toObject().value("name").isString());
                    QVERIFY(ids.contains(r.value("parentId").toInteger()));
                } else {
                    QVERIFY(r.value("parent").isNull());
                }
                const HttpResult detail = sb->get(
                    sb->api(QString("v1/quickResponseLists/%1/quickResponses/%2")
                                .arg(list.value("id").toInteger())
                                .arg(r.value("id").toInteger())),
                    token);
                QCOMPARE(detail.status, 200);
                QCOMPARE(detail.json.value("data").toObject(), r);
                ++responses;
            }
        }
        QVERIFY(responses > 20);
    }

    void demoDataCoversTheEdgeCases()
    {
        QMap<QString, QJsonArray> byList;
        for (const QJsonValue& v : sb->get(sb->api("v1/quickResponseLists"), token).json.value("data").toArray()) {
            const QJsonObject list = v.toObject();
            byList[list.value("name").toString()] =
                sb->get(sb->api(QString("v1/quickResponseLists/%1/quickResponses").arg(list.value("id").toInteger())), token)
                    .json.value("data").toArray();
        }
        QVERIFY(byList.contains("Respostas rápidas"));
        QVERIFY(byList.contains("Быстрые ответы"));
        QVERIFY(byList.values().contains(QJsonArray()));  // a list without responses

        bool nullText = false, emptyText = false, multiLine = false;
        int deepest = 0;
        for (const QJsonArray& responses : std::as_const(byList)) {
            QHash<qint64, qint64> parentOf;
            QSet<qint64> sections;
            for (const QJsonValue& v : responses) {
                const QJsonObject r = v.toObject();
                if (!r.value("parentId").isNull()) {
                    parentOf.insert(r.value("id").toInteger(), r.value("parentId").toInteger());
                    sections.insert(r.value("parentId").toInteger());
                }
            }
            for (const QJsonValue& v : responses) {
                const QJsonObject r = v.toObject();
                const qint64 id = r.value("id").toInteger();
                if (sections.contains(id))
                    continue;
                nullText |= r.value("text").isNull();
                emptyText |= r.value("text") == QJsonValue("");
                multiLine |= r.value("text").toString().count('\n') >= 5;
                int depth = 0;
                for (qint64 at = id; parentOf.contains(at); at = parentOf.value(at))
                    ++depth;
                deepest = std::max(deepest, depth);
            }
        }
        QVERIFY(nullText);
        QVERIFY(emptyText);
        QVERIFY(multiLine);
        QCOMPARE(deepest, 3);  // a response inside sections nested three deep
    }

    void unknownIdsAre404_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("list") << "v1/quickResponseLists/999/quickResponses";
        QTest::newRow("response of another list") << "v1/quickResponseLists/1/quickResponses/201";
        QTest::newRow("response") << "v1/quickResponseLists/1/quickResponses/999";
        QTest::newRow("non-numeric id") << "v1/quickResponseLists/abc/quickResponses";
        QTest::newRow("licence") << "v1/licenses/999/apps/msbot/ai/models";
        QTest::newRow("licence without bots") << "v1/licenses/1003/apps/msbot/ai/models";
    }
    void unknownIdsAre404()
    {
        QFETCH(QString, path);
        CHECK_ERROR_BODY(sb->get(sb->api(path), token), 404);
    }

    void refreshRotatesTheTokens()
    {
        const QJsonObject first = sb->login();
        const QByteArray refresh = first.value("refreshToken").toString().toUtf8();
        const HttpResult r = sb->request("POST", sb->api("v1/tokens/refresh"), {}, {{"Refresh", refresh}});
        QCOMPARE(r.status, 200);
        const QJsonObject second = r.json.value("data").toObject();
        QCOMPARE(second.value("cabinetUserId").toInteger(), 42);
        QVERIFY(second.value("accessToken") != first.value("accessToken"));
        QCOMPARE(sb->get(sb->api("v1/licenses"), second.value("accessToken").toString().toUtf8()).status, 200);
        // A refresh token is good for one use.
        CHECK_ERROR_BODY(sb->request("POST", sb->api("v1/tokens/refresh"), {}, {{"Refresh", refresh}}), 401);
        CHECK_ERROR_BODY(sb->request("POST", sb->api("v1/tokens/refresh")), 401);
        // An access token is no refresh token.
        CHECK_ERROR_BODY(sb->request("POST", sb->api("v1/tokens/refresh"), {},
                                     {{"Refresh", second.value("accessToken").toString().toUtf8()}}),
                         401);
    }

    void tokensExpire()
    {
        Sandbox shortLived({"--access-ttl", "1", "--refresh-ttl", "600"});
        QVERIFY2(shortLived.ok(), qPrintable(shortLived.error));
        const QJsonObject t = shortLived.login();
        const QByteArray access = t.value("accessToken").toString().toUtf8();
        QVERIFY(t.value("accessTokenEndTime").toInteger() - QDateTime::currentSecsSinceEpoch() <= 1);
        QVERIFY(harness::waitUntil([&] { return shortLived.get(shortLived.api("v1/licenses"), access).status == 401; }));
        const HttpResult expired = shortLived.get(shortLived.api("v1/licenses"), access);
        CHECK_ERROR_BODY(expired, 401);
        QVERIFY2(expired.errorMessage().contains("expired"), qPrintable(expired.errorMessage()));

        // The refresh token still works, until the admin API expires it.
        const QByteArray refresh = t.value("refreshToken").toString().toUtf8();
        const HttpResult renewed = shortLived.request("POST", shortLived.api("v1/tokens/refresh"), {}, {{"Refresh", refresh}});
        QCOMPARE(renewed.status, 200);
        const QByteArray refresh2 = renewed.json.value("data").toObject().value("refreshToken").toString().toUtf8();
        QCOMPARE(shortLived.adminCall("POST", "tokens/expire", {{"kind", "refresh"}}).status, 200);
        const HttpResult refused = shortLived.request("POST", shortLived.api("v1/tokens/refresh"), {}, {{"Refresh", refresh2}});
        CHECK_ERROR_BODY(refused, 401);
        QVERIFY2(refused.errorMessage().contains("expired"), qPrintable(refused.errorMessage()));
    }

    void licencesAndModels()
    {
        const HttpResult r = sb->get(sb->api("v1/licenses"), token);
        QCOMPARE(r.status, 200);
        QMap<qint64, QJsonObject> licences;
        for (const QJsonValue& v : r.json.value("data").toArray()) {
            const QJsonObject l = v.toObject();
            QCOMPARE(keys(l), QStringList({"app", "licenseId", "licenseName", "licenseTo", "meOwner", "status"}));
            licences.insert(l.value("licenseId").toInteger(), l);
        }
        int bots = 0;
        for (const QJsonValue& app : licences.value(1001).value("app").toArray())
            bots += app.toObject().value("type") == QJsonValue("msbot");
        QCOMPARE(bots, 2);  // two bots of one licence share its models

        const QJsonObject models = sb->get(sb->api("v1/licenses/1001/apps/msbot/ai/models"), token).json;
        const QJsonArray items = models.value("data").toObject().value("items").toArray();
        QCOMPARE(items.size(), 3);
        int defaults = 0;
        for (const QJsonValue& m : items) {
            QCOMPARE(m.toObject().size(), 13);
            QVERIFY(m.toObject().value("temperature").isDouble());
            defaults += m.toObject().value("defaultModel").toBool();
        }
        QCOMPARE(defaults, 1);
        const HttpResult empty = sb->get(sb->api("v1/licenses/1002/apps/msbot/ai/models"), token);
        QCOMPARE(empty.status, 200);
        QCOMPARE(empty.json.value("data").toObject().value("items").toArray().size(), 0);
    }

    void generatedAnswersAreDeterministic()
    {
        const QString path = sb->api("v1/licenses/1001/apps/msbot/ai/models/support-assistant/generateMessage");
        auto answer = [&](const QJsonObject& body) {
            const HttpResult r = sb->post(path, body, token);
            return r.status == 200 ? r.json.value("data").toObject().value("responseMessage").toString()
                                   : QStringLiteral("status %1").arg(r.status);
        };
        const QString hello = answer(generateBody("Hello"));
        QVERIFY2(hello.contains("Hello"), qPrintable(hello));
        QCOMPARE(answer(generateBody("Hello")), hello);
        QVERIFY(answer(generateBody("Where is my parcel?")) != hello);
        QJsonObject shortBody = generateBody("Hello");
        shortBody.insert("maxLength", 10);
        QCOMPARE(answer(shortBody), hello.left(10));
        CHECK_ERROR_BODY(sb->post(sb->api("v1/licenses/1001/apps/msbot/ai/models/nope/generateMessage"),
                                  generateBody("Hi"), token),
                         404);
    }

    void generateMessageChecksItsBody_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        auto without = [](const char* key) {
            QJsonObject b = generateBody("Hi");
            b.remove(key);
            return harness::toJson(b);
        };
        auto with = [](const char* key, const QJsonValue& v) {
            QJsonObject b = generateBody("Hi");
            b.insert(key, v);
            return harness::toJson(b);
        };
        QTest::newRow("malformed JSON") << QByteArray("{\"chat\": [") << 400;
        QTest::newRow("no chat") << without("chat") << 422;
        QTest::newRow("empty chat") << with("chat", QJsonArray()) << 422;
        QTest::newRow("chat entry without content") << with("chat", QJsonArray{QJsonObject{{"role", "user"}}}) << 422;
        QTest::newRow("no temperature") << without("temperature") << 422;
        QTest::newRow("topP as text") << with("topP", "0.5") << 422;
        QTest::newRow("fractional maxLength") << with("maxLength", 1.5) << 422;
        QTest::newRow("stopSequences null") << with("stopSequences", QJsonValue()) << 422;
        QTest::newRow("blank question") << harness::toJson(generateBody("  ")) << 422;
    }
    void generateMessageChecksItsBody()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        const HttpResult r = sb->request("POST", sb->api("v1/licenses/1001/apps/msbot/ai/models/support-assistant/generateMessage"),
                                         body, {{"Authorization", token}});
        CHECK_ERROR_BODY(r, status);
    }

    void channelAuthorizationSignsTheOperatorsChannel()
    {
        const QString channel = "private-v1.users.42";
        const HttpResult r = sb->request("POST", sb->api("broadcasting/auth"), form("1234.5678", channel),
                                         {{"Authorization", token}}, "application/x-www-form-urlencoded");
        QCOMPARE(r.status, 200);
        const QByteArray mac = QMessageAuthenticationCode::hash("1234.5678:" + channel.toUtf8(), "test-secret",
                                                                QCryptographicHash::Sha256);
        QCOMPARE(r.json.value("auth").toString(), "zentaly-assistant:" + QString::fromLatin1(mac.toHex()));
        // The same answer for a JSON body.
        const HttpResult json = sb->post(sb->api("broadcasting/auth"),
                                         {{"socket_id", "1234.5678"}, {"channel_name", channel}}, token);
        QCOMPARE(json.json, r.json);
    }

    void channelAuthorizationRefuses_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("another operator's channel") << form("1.2", "private-v1.users.7") << 403;
        QTest::newRow("a public channel") << form("1.2", "v1.users.42") << 403;
        QTest::newRow("no socket_id") << QByteArray("channel_name=private-v1.users.42") << 422;
        QTest::newRow("no channel_name") << QByteArray("socket_id=1.2") << 422;
        QTest::newRow("socket_id carrying a channel") << form("1.2:private-v1.users.7", "private-v1.users.42") << 422;
    }
    void channelAuthorizationRefuses()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        const HttpResult r = sb->request("POST", sb->api("broadcasting/auth"), body, {{"Authorization", token}},
                                         "application/x-www-form-urlencoded");
        CHECK_ERROR_BODY(r, status);
    }

    void badRequestsGetTheErrorBody_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("unknown API route") << QByteArray("GET") << "api/v2/quickResponseLists" << QByteArray() << 404;
        QTest::newRow("unknown page") << QByteArray("GET") << "nothing/here" << QByteArray() << 404;
        QTest::newRow("unknown admin route") << QByteArray("GET") << "sandbox/nothing" << QByteArray() << 404;
        QTest::newRow("wrong method") << QByteArray("DELETE") << "api/v1/tokens" << QByteArray() << 405;
        QTest::newRow("admin: malformed JSON") << QByteArray("POST") << "sandbox/lists" << QByteArray("{\"name\":") << 400;
        QTest::newRow("admin: not an object") << QByteArray("POST") << "sandbox/lists" << QByteArray("[1]") << 400;
        QTest::newRow("admin: binary garbage") << QByteArray("POST") << "sandbox/events" << QByteArray("\x00\xff\xfe", 3) << 400;
    }
    void badRequestsGetTheErrorBody()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        CHECK_ERROR_BODY(sb->request(method, sb->root(path), body), status);
    }

    void oversizedBodiesAre413()
    {
        const QByteArray big(1024 * 1024 + 1, 'x');
        CHECK_ERROR_BODY(sb->request("POST", sb->api("v1/tokens"), big), 413);
        CHECK_ERROR_BODY(sb->request("POST", sb->admin("lists"), big), 413);
        QCOMPARE(sb->get(sb->api("v1/licenses"), token).status, 200);
    }

    void garbageOnTheSocketLeavesTheServerUp()
    {
        QTcpSocket raw;
        raw.connectToHost("127.0.0.1", quint16(sb->ready.value("httpPort").toInt()));
        QVERIFY(raw.waitForConnected(5000));
        raw.write(QByteArray("\x16\x03\x01 NOT HTTP AT ALL\r\n\r\n\xff\xfe", 24));
        raw.write("GET /api/v1/licenses HTTP/1.1\r\nContent-Length: -5\r\n\r\n");
        raw.flush();
        QTest::qWait(200);
        QVERIFY(sb->running());
        QCOMPARE(sb->get(sb->api("v1/licenses"), token).status, 200);
    }

    void updateFeedFollowsTheAdminVersion()
    {
        const QString feed = sb->ready.value("feedUrl").toString();
        QList<FeedItem> items = parseFeed(sb->get(feed).body);
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0].version, QString("1.0.0"));

        QCOMPARE(sb->adminCall("PUT", "appcast", {{"version", "2.5.0"}, {"notes", "Faster search"}}).status, 200);
        const HttpResult r = sb->get(feed);
        QVERIFY(r.contentType.contains("xml"));
        items = parseFeed(r.body);
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0].version, QString("2.5.0"));
        const HttpResult download = sb->get(items[0].enclosureUrl);
        QCOMPARE(download.status, 200);
        QCOMPARE(download.body.size(), items[0].length);

        CHECK_ERROR_BODY(sb->adminCall("PUT", "appcast", {{"version", "2.5 beta!"}}), 422);
        QCOMPARE(sb->adminCall("PUT", "appcast", {{"version", QJsonValue()}}).status, 200);
        QCOMPARE(parseFeed(sb->get(feed).body).size(), 0);
        QCOMPARE(sb->adminCall("PUT", "appcast", {{"version", "1.0.0"}}).status, 200);
    }

    void tlsServesHttpsAndWss()
    {
        QTemporaryDir dir;
        QProcess openssl;
        openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                                  "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", dir.filePath("key.pem"), "-out",
                                  dir.filePath("cert.pem")});
        QVERIFY2(openssl.waitForFinished(60000) && openssl.exitCode() == 0,
                 "openssl is needed to make a test certificate: " + openssl.readAllStandardError());

        Sandbox secure({"--tls-cert", dir.filePath("cert.pem"), "--tls-key", dir.filePath("key.pem")});
        QVERIFY2(secure.ok(), qPrintable(secure.error));
        QVERIFY(secure.ready.value("apiBaseUrl").toString().startsWith("https://127.0.0.1:"));
        QVERIFY(secure.ready.value("realtimeTls").toBool());

        // Untrusted without the certificate, trusted with it.
        QCOMPARE(secure.get(secure.api("v1/quickResponseLists")).status, 0);
        QFile certFile(dir.filePath("cert.pem"));
        QVERIFY(certFile.open(QIODevice::ReadOnly));
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setCaCertificates(QSslCertificate::fromData(certFile.readAll()));
        secure.setTls(conf);
        const HttpResult login = secure.post(secure.api("v1/tokens"), {{"email", "demo@example.com"},
                                                                       {"password", "demo-password"},
                                                                       {"appId", "webchat"}});
        QVERIFY2(login.status == 200, qPrintable(login.networkError));
        const QByteArray access = login.json.value("data").toObject().value("accessToken").toString().toUtf8();
        QCOMPARE(secure.get(secure.api("v1/quickResponseLists"), access).status, 200);

        harness::Realtime realtime(conf);
        QVERIFY(realtime.open(secure.realtimeUrl()));
        QVERIFY(!realtime.socketId.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSandboxRest)
#include "test_sandbox_rest.moc"
