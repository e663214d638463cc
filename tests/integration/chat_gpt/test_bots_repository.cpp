// The bots repository against the sandbox: which bots it finds, in which
// order it asks, and what it sends to generate an answer.

#include <QtTest>

#include "chat_gpt/bots_repository.h"
#include "gpt_sandbox.h"
#include "support/run_task.h"

using namespace gpt;
using namespace gpt_testing;
using testing_support::runTask;

namespace {

QStringList modelIds(const Bot& bot) {
    QStringList out;
    for (const auto& m : bot.models) out << m.id.value_or(QString());
    return out;
}

QStringList paths(const QJsonArray& requests) {
    QStringList out;
    for (const auto& r : requests) out << r.toObject().value("path").toString();
    return out;
}

}  // namespace

class TestBotsRepository : public QObject {
    Q_OBJECT
    std::unique_ptr<GptSandbox> sandbox;
    std::unique_ptr<BotsRepository> repository;

private slots:
    void initTestCase() {
        sandbox = std::make_unique<GptSandbox>();
        repository = std::make_unique<BotsRepository>();
    }
    void init() { sandbox->reset(); }
    void cleanupTestCase() {
        repository.reset();
        sandbox.reset();
    }

    // Licence 1001 has two msbot apps sharing three models, 1002 a bot without models.
    void demoBots() {
        const QList<Bot> bots = runTask(repository->getBots());
        QCOMPARE(bots.size(), 2);
        QCOMPARE(bots.at(0).name, QStringLiteral("Support bot"));
        QCOMPARE(bots.at(1).name, QStringLiteral("Sales bot"));
        for (const Bot& bot : bots) {
            QCOMPARE(bot.licenseId, 1001);
            QCOMPARE(modelIds(bot), (QStringList{"support-assistant", "sales-writer", "short-answers"}));
        }
        QCOMPARE(bots.at(0).models.first().modelName, QStringLiteral("Support assistant"));
        QCOMPARE(bots.at(0).models.first().maxLength, 500);
        // One request for the licences, then one per candidate bot, each carrying the token.
        const QJsonArray requests = sandbox->requests("*v1/licenses*");
        QCOMPARE(paths(requests), (QStringList{"/api/v1/licenses", "/api/v1/licenses/1001/apps/msbot/ai/models",
                                               "/api/v1/licenses/1001/apps/msbot/ai/models",
                                               "/api/v1/licenses/1002/apps/msbot/ai/models"}));
        for (const auto& r : requests)
            QCOMPARE(r.toObject().value("tokens").toObject().value("authorization").toObject().value("state"),
                     QJsonValue("valid"));
    }

    void noBots_data() {
        QTest::addColumn<QJsonArray>("licences");
        QTest::newRow("no licences") << QJsonArray{};
        QTest::newRow("apps null or absent") << QJsonArray{licence(1, QJsonValue()), licence(2, QJsonArray{})};
        QTest::newRow("other app types") << QJsonArray{licence(
            1, QJsonArray{licenceApp("Chat", "webchat"), licenceApp("CRM", "amo"), licenceApp("Odd", "telegram")},
            QJsonArray{model("m", "M")})};
        QTest::newRow("bot without models") << QJsonArray{licence(1, QJsonArray{licenceApp("Bot", "msbot")})};
    }
    void noBots() {
        QFETCH(QJsonArray, licences);
        sandbox->putLicences(licences);
        QCOMPARE(runTask(repository->getBots()), QList<Bot>{});
    }

    // One bot's failure, whatever it is, leaves only that bot out.
    void failingBotsAreDropped() {
        sandbox->putLicences(QJsonArray{
            licence(1, QJsonArray{licenceApp("Refused", "msbot")}, QJsonArray{model("a", "A")}, 500),
            licence(2, QJsonArray{licenceApp("Kept", "msbot")}, QJsonArray{model("b", "B")}),
            licence(3, QJsonArray{licenceApp("Unreadable model", "msbot")}, QJsonArray{model("c", "C"), QJsonObject{{"id", 5}}}),
            licence(4, QJsonArray{licenceApp("Not JSON", "msbot")}, QJsonArray{model("d", "D")}),
            licence(5, QJsonArray{licenceApp("No items", "msbot")}, QJsonArray{model("e", "E")}),
            licence(6, QJsonArray{QJsonObject{{"type", "msbot"}}}, QJsonArray{model("f", "F")}),
        });
        sandbox->fault({{"pattern", "v1/licenses/4/*"}, {"status", 200}, {"body", "<html>busy</html>"}});
        sandbox->fault({{"pattern", "v1/licenses/5/*"}, {"status", 200}, {"body", QJsonObject{{"data", QJsonObject{}}}}});
        const QList<Bot> bots = runTask(repository->getBots());
        QCOMPARE(bots.size(), 2);
        QCOMPARE(bots.at(0).name, QStringLiteral("Kept"));
        QCOMPARE(modelIds(bots.at(0)), QStringList{"b"});
        // An app without a name gives a bot with an empty one.
        QCOMPARE(bots.at(1).licenseId, 6);
        QCOMPARE(bots.at(1).name, QString());
        QCOMPARE(sandbox->requests("*/ai/models").size(), 6);
    }

    // Each model request waits for the one before it.
    void modelRequestsOneAfterAnother() {
        sandbox->putLicences(QJsonArray{licence(1, QJsonArray{licenceApp("A", "msbot"), licenceApp("B", "msbot")}, QJsonArray{model("a", "A")}),
                                        licence(2, QJsonArray{licenceApp("C", "msbot")}, QJsonArray{model("c", "C")})});
        const int delay = 400;
        sandbox->fault({{"pattern", "v1/licenses/*/ai/models"}, {"delayMs", delay}});
        QCOMPARE(runTask(repository->getBots()).size(), 3);
        const QJsonArray requests = sandbox->requests("*/ai/models");
        QCOMPARE(requests.size(), 3);
        for (int i = 1; i < requests.size(); ++i) {
            const qint64 gap = requests.at(i).toObject().value("time").toInteger() -
                               requests.at(i - 1).toObject().value("time").toInteger();
            QVERIFY2(gap >= delay - 20, qPrintable(QStringLiteral("request %1 came %2 ms after the one before").arg(i).arg(gap)));
        }
    }

    void licenceFailures() {
        sandbox->fault({{"pattern", "v1/licenses"}, {"status", 500}, {"count", 1}});
        try {
            runTask(repository->getBots());
            QFAIL("a refused licence request must fail");
        } catch (const core::TransportError& e) {
            QCOMPARE(e.response()->statusCode, 500);
        }
        sandbox->fault({{"pattern", "v1/licenses"}, {"status", 200}, {"body", QJsonObject{{"data", QJsonArray{}}}}, {"count", 1}});
        QVERIFY_THROWS_EXCEPTION(core::DecodeError, runTask(repository->getBots()));
        // No data is no licences; the success flag is not looked at.
        sandbox->fault({{"pattern", "v1/licenses"}, {"status", 200},
                        {"body", QJsonObject{{"success", false}, {"data", QJsonValue()}}}, {"count", 1}});
        QCOMPARE(runTask(repository->getBots()), QList<Bot>{});
        QCOMPARE(sandbox->requests("*/ai/models").size(), 0);
    }

    void generateSendsTheModelsSettings() {
        // The worked example: no top-p, no stop sequences.
        QJsonObject example = model("writer", "Writer");
        example["temperature"] = 0.7;
        example["maxLength"] = 500;
        // An integer temperature is no temperature: 0.0 goes instead.
        QJsonObject whole = model("whole", "Whole");
        whole["temperature"] = 1;
        whole["topP"] = 0.9;
        whole["maxLength"] = 256.9;
        whole["stopSequences"] = "###";
        sandbox->putLicences(QJsonArray{licence(7, QJsonArray{licenceApp("Bot", "msbot")}, QJsonArray{example, whole})});
        const QList<Bot> bots = runTask(repository->getBots());
        QCOMPARE(bots.size(), 1);

        const QString answer = runTask(repository->generateMessage(7, bots[0].models[0], QStringLiteral("Hello")));
        QVERIFY2(answer.startsWith(QStringLiteral("[Writer] You asked: Hello\n")), qPrintable(answer));
        runTask(repository->generateMessage(7, bots[0].models[1], QStringLiteral(" Hi there ")));

        const QJsonArray requests = sandbox->requests("*/generateMessage");
        QCOMPARE(paths(requests), (QStringList{"/api/v1/licenses/7/apps/msbot/ai/models/writer/generateMessage",
                                               "/api/v1/licenses/7/apps/msbot/ai/models/whole/generateMessage"}));
        QCOMPARE(requests[0].toObject().value("method").toString(), QStringLiteral("POST"));
        QCOMPARE(requests[0].toObject().value("body").toObject(),
                 (QJsonObject{{"chat", QJsonArray{QJsonObject{{"role", "user"}, {"content", "Hello"}}}},
                              {"temperature", 0.7}, {"topP", 0.0}, {"presencePenalty", 0.5}, {"frequencyPenalty", 0.5},
                              {"maxLength", 500}, {"stopSequences", ""}}));
        QCOMPARE(requests[1].toObject().value("body").toObject(),
                 (QJsonObject{{"chat", QJsonArray{QJsonObject{{"role", "user"}, {"content", " Hi there "}}}},
                              {"temperature", 0.0}, {"topP", 0.9}, {"presencePenalty", 0.5}, {"frequencyPenalty", 0.5},
                              {"maxLength", 256}, {"stopSequences", "###"}}));
    }

    void generateFailures() {
        const BotModel known = core::fromJson<BotModel>(model("support-assistant", "Support assistant"));
        // The service's refusal reaches the caller with its message.
        try {
            runTask(repository->generateMessage(1001, core::fromJson<BotModel>(model("gone", "Gone")), "Hello"));
            QFAIL("an unknown model must fail");
        } catch (const core::TransportError& e) {
            QCOMPARE(e.response()->statusCode, 404);
            QCOMPARE(e.response()->body.toObject().value("error").toObject().value("message").toString(),
                     QStringLiteral("Model \"gone\" not found."));
        }
        // An answer without a text is not a transport failure.
        sandbox->fault({{"pattern", "*/generateMessage"}, {"status", 200},
                        {"body", QJsonObject{{"success", true}, {"data", QJsonObject{{"responseMessage", 42}}}}}, {"count", 1}});
        QVERIFY_THROWS_EXCEPTION(core::DecodeError, runTask(repository->generateMessage(1001, known, "Hello")));
        QVERIFY(runTask(repository->generateMessage(1001, known, "Hello")).startsWith("[Support assistant]"));
    }
};

QTEST_GUILESS_MAIN(TestBotsRepository)
#include "test_bots_repository.moc"
