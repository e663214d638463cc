// The sandbox's admin API: faults, the request log, data changes, licences
// and data sets.
#include "sandbox_harness.h"

#include <QElapsedTimer>

using harness::HttpResult;
using harness::Sandbox;

namespace {

int countResponses(const QJsonArray& lists)
{
    int n = 0;
    for (const QJsonValue& l : lists)
        n += int(l.toObject().value("children").toArray().size());
    return n;
}

QJsonObject findResponse(Sandbox& sb, qint64 listId, qint64 id)
{
    for (const QJsonValue& l : sb.adminCall("GET", "lists").json.value("lists").toArray()) {
        if (l.toObject().value("id").toInteger() != listId)
            continue;
        for (const QJsonValue& r : l.toObject().value("children").toArray()) {
            if (r.toObject().value("id").toInteger() == id)
                return r.toObject();
        }
    }
    return {};
}

}  // namespace

class TestSandboxAdmin : public QObject {
    Q_OBJECT

    std::unique_ptr<Sandbox> sb;
    QByteArray token;

private slots:
    void initTestCase()
    {
        sb = std::make_unique<Sandbox>(QStringList{"--seed", "3"});
        QVERIFY2(sb->ok(), qPrintable(sb->error));
        token = sb->accessToken();
        QVERIFY(!token.isEmpty());
    }

    void cleanup() { QCOMPARE(sb->adminCall("POST", "reset").status, 200); }

    void statusRuleServesTheNextRequests()
    {
        const HttpResult rule = sb->adminCall("POST", "faults/rules", {{"pattern", "v1/licenses"}, {"status", 503}, {"count", 2}});
        QCOMPARE(rule.status, 201);
        for (int i = 0; i < 2; ++i) {
            const HttpResult r = sb->get(sb->api("v1/licenses"), token);
            QCOMPARE(r.status, 503);
            QCOMPARE(r.json.value("success"), QJsonValue(false));
            QVERIFY(!r.errorMessage().isEmpty());
        }
        QCOMPARE(sb->get(sb->api("v1/licenses"), token).status, 200);
        QVERIFY(sb->adminCall("GET", "faults").json.value("rules").toArray().isEmpty());

        // A method narrows the rule; a wildcard spans path segments.
        sb->adminCall("POST", "faults/rules", {{"pattern", "v1/*"}, {"method", "post"}, {"status", 500}});
        QCOMPARE(sb->get(sb->api("v1/quickResponseLists/1/quickResponses"), token).status, 200);
        QCOMPARE(sb->post(sb->api("v1/licenses/1001/apps/msbot/ai/models/x/generateMessage"), {}, token).status, 500);
    }

    void statusRuleCanCarryAnyBody()
    {
        sb->adminCall("POST", "faults/rules",
                      {{"pattern", "v1/tokens"}, {"status", 200}, {"body", QJsonObject{{"success", false}, {"data", QJsonValue()}}},
                       {"count", 1}});
        HttpResult r = sb->post(sb->api("v1/tokens"), {{"email", "x"}, {"password", "y"}, {"appId", "webchat"}});
        QCOMPARE(r.status, 200);
        QCOMPARE(r.json, QJsonObject({{"success", false}, {"data", QJsonValue()}}));

        sb->adminCall("POST", "faults/rules", {{"pattern", "v1/licenses"}, {"status", 200}, {"body", "{\"success\": tru"}, {"count", 1}});
        r = sb->get(sb->api("v1/licenses"), token);
        QCOMPARE(r.body, QByteArray("{\"success\": tru"));
    }

    void shareRuleHitsThatShare()
    {
        sb->adminCall("POST", "faults/rules", {{"pattern", "v1/licenses"}, {"status", 500}, {"share", 0.0}});
        sb->adminCall("POST", "faults/rules", {{"pattern", "v1/quickResponseLists"}, {"status", 500}, {"share", 1.0}});
        sb->adminCall("POST", "faults/rules", {{"pattern", "v1/quickResponseLists/1/*"}, {"status", 500}, {"share", 0.5}});
        int failed = 0;
        for (int i = 0; i < 40; ++i) {
            QCOMPARE(sb->get(sb->api("v1/licenses"), token).status, 200);
            QCOMPARE(sb->get(sb->api("v1/quickResponseLists"), token).status, 500);
            failed += sb->get(sb->api("v1/quickResponseLists/1/quickResponses"), token).status == 500;
        }
        QVERIFY2(failed > 5 && failed < 35, qPrintable(QString::number(failed)));
    }

    void latencyDelaysAnswers()
    {
        QCOMPARE(sb->adminCall("PATCH", "faults", {{"latencyMs", 300}}).json.value("latencyMs").toInt(), 300);
        QElapsedTimer t;
        t.start();
        QCOMPARE(sb->get(sb->api("v1/licenses"), token).status, 200);
        QVERIFY(t.elapsed() >= 300);
        sb->adminCall("DELETE", "faults");

        sb->adminCall("POST", "faults/rules", {{"pattern", "v1/licenses"}, {"delayMs", 300}, {"count", 1}});
        t.restart();
        QCOMPARE(sb->get(sb->api("v1/licenses"), token).status, 200);
        QVERIFY(t.elapsed() >= 300);

        QCOMPARE(sb->adminCall("PATCH", "config", {{"generateDelayMs", 300}}).status, 200);
        t.restart();
        const QJsonObject body{{"chat", QJsonArray{QJsonObject{{"role", "user"}, {"content", "Hi"}}}},
                               {"temperature", 0.0}, {"topP", 0.0}, {"presencePenalty", 0.0}, {"frequencyPenalty", 0.0},
                               {"maxLength", 0}, {"stopSequences", ""}};
        QCOMPARE(sb->post(sb->api("v1/licenses/1001/apps/msbot/ai/models/sales-writer/generateMessage"), body, token).status, 200);
        QVERIFY(t.elapsed() >= 300);
        sb->adminCall("PATCH", "config", {{"generateDelayMs", 0}});
    }

    void faultsLeaveTheAdminApiAlone()
    {
        sb->adminCall("POST", "faults/rules", {{"pattern", "/*"}, {"status", 500}});
        QCOMPARE(sb->get(sb->api("v1/licenses"), token).status, 500);
        QCOMPARE(sb->get(sb->ready.value("feedUrl").toString()).status, 500);
        QCOMPARE(sb->adminCall("GET", "state").status, 200);
        QCOMPARE(sb->adminCall("DELETE", "faults").status, 200);
        QCOMPARE(sb->get(sb->api("v1/licenses"), token).status, 200);
    }

    void requestLogShowsWhatWasSentButNoSecrets()
    {
        const qint64 since = sb->adminCall("GET", "requests").json.value("lastSeq").toInteger();
        const QJsonObject tokens = sb->login();
        const QByteArray access = tokens.value("accessToken").toString().toUtf8();
        const QByteArray refresh = tokens.value("refreshToken").toString().toUtf8();
        sb->get(sb->api("v1/quickResponseLists"), access);
        sb->request("POST", sb->api("v1/tokens/refresh"), {}, {{"Refresh", refresh}});
        sb->request("POST", sb->api("broadcasting/auth"), "socket_id=1.2&channel_name=private-v1.users.42",
                    {{"Authorization", access}}, "application/x-www-form-urlencoded");

        const HttpResult log = sb->request("GET", sb->admin(QString("requests?since=%1").arg(since)));
        QCOMPARE(log.status, 200);
        for (const QByteArray& secret : {QByteArray("demo-password"), access, refresh})
            QVERIFY2(!log.body.contains(secret), "a secret value is in the request log");
        const QJsonArray entries = log.json.value("requests").toArray();
        QCOMPARE(entries.size(), 4);

        const QJsonObject signIn = entries[0].toObject();
        QCOMPARE(signIn.value("method").toString(), QString("POST"));
        QCOMPARE(signIn.value("path").toString(), QString("/api/v1/tokens"));
        QCOMPARE(signIn.value("status").toInt(), 200);
        QCOMPARE(signIn.value("headers").toObject().value("content-type").toString(), QString("application/json"));
        const QJsonObject body = signIn.value("body").toObject();
        QCOMPARE(body.value("email").toString(), QString("demo@example.com"));
        QCOMPARE(body.value("appId").toString(), QString("webchat"));
        QCOMPARE(body.value("password").toString(), QString("<redacted>"));

        // Which token came, by its serial number.
        QList<int> accessSerials;
        for (const QJsonValue& t : sb->adminCall("GET", "tokens").json.value("tokens").toArray()) {
            if (t.toObject().value("kind") == QJsonValue("access"))
                accessSerials.append(t.toObject().value("serial").toInt());
        }
        std::sort(accessSerials.begin(), accessSerials.end());
        QVERIFY(accessSerials.size() >= 2);
        const QJsonObject lists = entries[1].toObject();
        QCOMPARE(lists.value("headers").toObject().value("authorization").toString(), QString("<redacted>"));
        const QJsonObject used = lists.value("tokens").toObject().value("authorization").toObject();
        QCOMPARE(used.value("state").toString(), QString("valid"));
        // The sign-in's token, not the one the refresh issued after it.
        QCOMPARE(used.value("serial").toInt(), accessSerials[accessSerials.size() - 2]);
        QCOMPARE(entries[2].toObject().value("tokens").toObject().value("refresh").toObject().value("state").toString(),
                 QString("valid"));
        QCOMPARE(entries[3].toObject().value("body").toObject(),
                 QJsonObject({{"socket_id", "1.2"}, {"channel_name", "private-v1.users.42"}}));

        // A path filter; admin requests are not logged.
        const QJsonArray filtered = sb->request("GET", sb->admin(QString("requests?since=%1&path=*/refresh").arg(since)))
                                        .json.value("requests").toArray();
        QCOMPARE(filtered.size(), 1);
    }

    void adminChecksItsInput_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        auto row = [](const char* name, const char* method, const char* path, const char* body, int status) {
            QTest::newRow(name) << QByteArray(method) << QString(path) << QByteArray(body) << status;
        };
        row("list without name", "POST", "lists", "{}", 422);
        row("list name not text", "POST", "lists", R"({"name":5})", 422);
        row("list id taken", "POST", "lists", R"({"name":"x","id":101})", 409);
        row("unknown list", "PATCH", "lists/999", R"({"name":"x"})", 404);
        row("response without name", "POST", "lists/2/responses", R"({"text":"t"})", 422);
        row("response text not text", "POST", "lists/2/responses", R"({"name":"n","text":[1]})", 422);
        row("parent in another list", "POST", "lists/2/responses", R"({"name":"n","parentId":101})", 422);
        row("section inside itself", "PATCH", "lists/2/responses/201", R"({"parentId":201})", 422);
        row("section inside its descendant", "PATCH", "lists/2/responses/201", R"({"parentId":204})", 422);
        row("unknown response", "DELETE", "lists/2/responses/101", "", 404);
        row("rule without effect", "POST", "faults/rules", R"({"pattern":"v1*"})", 422);
        row("rule status out of range", "POST", "faults/rules", R"({"pattern":"v1*","status":700})", 422);
        row("rule with count and share", "POST", "faults/rules", R"({"pattern":"v1*","status":500,"count":1,"share":0.5})", 422);
        row("negative latency", "PATCH", "faults", R"({"latencyMs":-1})", 422);
        row("zero TTL", "PATCH", "config", R"({"accessTtl":0})", 422);
        row("licences not a list", "PUT", "licenses", R"({"licenses":{}})", 422);
        row("unknown token kind", "POST", "tokens/expire", R"({"kind":"both"})", 422);
        row("unknown data set", "POST", "reset", R"({"dataset":"huge"})", 422);
        row("event without name", "POST", "events", R"({"data":"x"})", 422);
    }
    void adminChecksItsInput()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        const HttpResult r = sb->request(method, sb->admin(path), body);
        QCOMPARE(r.status, status);
        QCOMPARE(r.json.value("success"), QJsonValue(false));
        QVERIFY(!r.errorMessage().isEmpty());
    }

    void responsesMoveAndSectionsLeaveOrphans()
    {
        // Move "Customs and duties" (204) out of its section, then back under another.
        HttpResult r = sb->adminCall("PATCH", "lists/2/responses/204?silent=1", {{"parentId", QJsonValue()}});
        QCOMPARE(r.status, 200);
        QVERIFY(r.json.value("response").toObject().value("parent").isNull());
        r = sb->adminCall("PATCH", "lists/2/responses/204?silent=1", {{"parentId", 202}});
        QCOMPARE(r.json.value("response").toObject().value("parent").toObject().value("name").toString(),
                 QString("International shipping"));

        // Deleting a section deletes only the section; its responses keep their parent reference.
        QCOMPARE(sb->adminCall("DELETE", "lists/2/responses/203?silent=1").status, 200);
        const QJsonObject orphan = findResponse(*sb, 2, 205);
        QCOMPARE(orphan.value("parentId").toInteger(), 203);
        QCOMPARE(orphan.value("parent").toObject().value("name").toString(), QString("European Union"));
        QVERIFY(findResponse(*sb, 2, 203).isEmpty());
    }

    void licencesCanBeReplaced()
    {
        const QByteArray licences =
            "{\"licenses\":["
            "{\"licenseId\":1,\"licenseName\":\"One\",\"app\":[{\"name\":\"Bot\",\"type\":\"msbot\"}],"
            " \"models\":[{\"id\":\"m1\",\"temperature\":1,\"maxLength\":256.9,\"defaultModel\":false}]},"
            "{\"licenseId\":2,\"app\":[{\"name\":\"Broken bot\",\"type\":\"msbot\"}],\"modelsStatus\":500}]}";
        QCOMPARE(sb->request("PUT", sb->admin("licenses"), licences).status, 200);
        const QJsonArray served = sb->get(sb->api("v1/licenses"), token).json.value("data").toArray();
        QCOMPARE(served.size(), 2);
        QVERIFY(!served[0].toObject().contains("models") && !served[1].toObject().contains("modelsStatus"));
        // Models go out exactly as given, integer temperature included.
        const HttpResult models = sb->get(sb->api("v1/licenses/1/apps/msbot/ai/models"), token);
        QVERIFY2(models.body.contains("\"temperature\":1,") || models.body.contains("\"temperature\":1}"), models.body.constData());
        QVERIFY(models.body.contains("256.9"));
        QCOMPARE(sb->get(sb->api("v1/licenses/2/apps/msbot/ai/models"), token).status, 500);
        // A reset brings back the demo licences.
        QCOMPARE(sb->adminCall("POST", "reset").status, 200);
        QCOMPARE(sb->get(sb->api("v1/licenses"), token).json.value("data").toArray().size(), 4);
    }

    void resetRestoresTheDataAndClearsFaults()
    {
        sb->adminCall("POST", "lists?silent=1", {{"name", "Extra"}});
        sb->adminCall("DELETE", "lists/1?silent=1");
        sb->adminCall("POST", "faults/rules", {{"pattern", "v1/*"}, {"status", 500}});
        sb->adminCall("PUT", "appcast", {{"version", "9.9.9"}});
        const HttpResult r = sb->adminCall("POST", "reset");
        QCOMPARE(r.json.value("lists").toInt(), 5);
        QCOMPARE(sb->get(sb->api("v1/quickResponseLists"), token).json.value("data").toArray().size(), 5);
        QVERIFY(sb->adminCall("GET", "faults").json.value("rules").toArray().isEmpty());
        QCOMPARE(sb->adminCall("GET", "appcast").json.value("version").toString(), QString("1.0.0"));
    }

    void largeDataSetIsDeterministic()
    {
        Sandbox a({"--dataset", "large:1000", "--seed", "7"}), b({"--dataset", "large:1000", "--seed", "7"}),
            c({"--dataset", "large:1000", "--seed", "8"});
        QVERIFY2(a.ok() && b.ok() && c.ok(), qPrintable(a.error + b.error + c.error));
        const QJsonArray lists = a.adminCall("GET", "lists").json.value("lists").toArray();
        QCOMPARE(countResponses(lists), 1000);
        QVERIFY(lists.size() > 1);
        QCOMPARE(b.adminCall("GET", "lists").json.value("lists").toArray(), lists);
        QVERIFY(c.adminCall("GET", "lists").json.value("lists").toArray() != lists);

        int deepest = 0, withText = 0;
        for (const QJsonValue& l : lists) {
            QHash<qint64, qint64> parentOf;
            for (const QJsonValue& r : l.toObject().value("children").toArray()) {
                const QJsonObject o = r.toObject();
                withText += o.value("text").isString();
                if (!o.value("parentId").isNull())
                    parentOf.insert(o.value("id").toInteger(), o.value("parentId").toInteger());
            }
            for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it) {
                int depth = 0;
                for (qint64 at = it.key(); parentOf.contains(at); at = parentOf.value(at))
                    ++depth;
                deepest = std::max(deepest, depth);
            }
        }
        QCOMPARE(deepest, 3);
        QVERIFY(withText > 700);

        QCOMPARE(a.adminCall("POST", "reset", {{"dataset", "large:50"}}).json.value("responses").toInt(), 50);
    }
};

QTEST_GUILESS_MAIN(TestSandboxAdmin)
#include "test_sandbox_admin.moc"
