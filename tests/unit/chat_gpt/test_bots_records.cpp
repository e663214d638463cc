// Reading rules of the licence and model records, the order of a bot's
// models and the body of a generation request.

#include <QJsonDocument>
#include <QtTest>

#include "chat_gpt/bots_records.h"
#include "chat_gpt/bots_repository.h"
#include "services/api/response_data.h"

using namespace gpt;

namespace {

QJsonObject object(const QByteArray& json) { return QJsonDocument::fromJson(json).object(); }

// One model read from `member` (a JSON text) put under `key` of an otherwise
// empty object, as the models answer holds it.
BotModel readModelWith(const QByteArray& key, const QByteArray& member) {
    const QByteArray text = R"({"success": true, "data": {"total": 1, "items": [{"id": "m", ")" + key + "\": " + member + "}]}}";
    const QList<BotModel> models = readModels(QJsonDocument::fromJson(text).object(), text);
    if (models.size() != 1) qFatal("one model expected");
    return models.first();
}

BotModel named(const char* name, bool isDefault = false) {
    BotModel m;
    m.id = QString::fromLatin1(name);
    m.modelName = QString::fromLatin1(name);
    m.defaultModel = isDefault;
    return m;
}

QStringList ids(const QList<BotModel>& models) {
    QStringList out;
    for (const auto& m : models) out << m.id.value_or(QStringLiteral("?"));
    return out;
}

}  // namespace

class TestBotsRecords : public QObject {
    Q_OBJECT
private slots:
    // "temperature" stands for the four floating-point fields.
    void floatingPointOnly_data() {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("present");
        QTest::addColumn<double>("value");
        QTest::newRow("fraction") << QByteArray("temperature") << QByteArray("0.7") << true << 0.7;
        QTest::newRow("exponent") << QByteArray("presencePenalty") << QByteArray("5e-1") << true << 0.5;
        // Whole values written as floating-point numbers are floating-point numbers.
        QTest::newRow("whole with fraction") << QByteArray("temperature") << QByteArray("1.0") << true << 1.0;
        QTest::newRow("whole top-p") << QByteArray("topP") << QByteArray("1.0") << true << 1.0;
        QTest::newRow("whole exponent") << QByteArray("frequencyPenalty") << QByteArray("2E0") << true << 2.0;
        QTest::newRow("negative zero") << QByteArray("presencePenalty") << QByteArray("-0.0") << true << 0.0;
        QTest::newRow("integer") << QByteArray("temperature") << QByteArray("1") << false << 0.0;
        QTest::newRow("zero integer") << QByteArray("frequencyPenalty") << QByteArray("0") << false << 0.0;
        QTest::newRow("text") << QByteArray("temperature") << QByteArray("\"0.7\"") << false << 0.0;
        QTest::newRow("bool") << QByteArray("topP") << QByteArray("true") << false << 0.0;
        QTest::newRow("null") << QByteArray("temperature") << QByteArray("null") << false << 0.0;
    }
    void floatingPointOnly() {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, json);
        QFETCH(bool, present);
        QFETCH(double, value);
        const BotModel m = readModelWith(key, json);
        const std::optional<double> read = key == "temperature"       ? m.temperature
                                           : key == "topP"            ? m.topP
                                           : key == "presencePenalty" ? m.presencePenalty
                                                                      : m.frequencyPenalty;
        QCOMPARE(read.has_value(), present);
        if (present) QCOMPARE(*read, value);
        QVERIFY(!core::fromJson<BotModel>(QJsonObject()).temperature);
    }

    void maxLength_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("present");
        QTest::addColumn<qint64>("value");
        QTest::newRow("integer") << QByteArray("500") << true << qint64(500);
        QTest::newRow("fraction truncated") << QByteArray("256.9") << true << qint64(256);
        QTest::newRow("negative toward zero") << QByteArray("-3.7") << true << qint64(-3);
        QTest::newRow("beyond 32 bits") << QByteArray("5000000000") << true << qint64(5000000000);
        QTest::newRow("no integer holds it") << QByteArray("1e300") << false << qint64(0);
        QTest::newRow("text") << QByteArray("\"500\"") << false << qint64(0);
        QTest::newRow("null") << QByteArray("null") << false << qint64(0);
    }
    void maxLength() {
        QFETCH(QByteArray, json);
        QFETCH(bool, present);
        QFETCH(qint64, value);
        const auto read = readModelWith("maxLength", json).maxLength;
        QCOMPARE(read.has_value(), present);
        if (present) QCOMPARE(*read, value);
    }

    // Text fields take a string or null; defaultModel a bool, null or nothing.
    void strictFields_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("fails");
        QTest::newRow("id text") << QByteArray(R"({"id": "m1"})") << false;
        QTest::newRow("id null") << QByteArray(R"({"id": null})") << false;
        QTest::newRow("id number") << QByteArray(R"({"id": 7})") << true;
        QTest::newRow("modelName object") << QByteArray(R"({"modelName": {}})") << true;
        QTest::newRow("trainingStatus bool") << QByteArray(R"({"trainingStatus": false})") << true;
        QTest::newRow("defaultModel true") << QByteArray(R"({"defaultModel": true})") << false;
        QTest::newRow("defaultModel null") << QByteArray(R"({"defaultModel": null})") << false;
        QTest::newRow("defaultModel text") << QByteArray(R"({"defaultModel": "yes"})") << true;
        QTest::newRow("defaultModel number") << QByteArray(R"({"defaultModel": 1})") << true;
    }
    void strictFields() {
        QFETCH(QByteArray, json);
        QFETCH(bool, fails);
        bool failed = false;
        try {
            core::fromJson<BotModel>(object(json));
        } catch (const core::DecodeError&) {
            failed = true;
        }
        QCOMPARE(failed, fails);
        QCOMPARE(core::fromJson<BotModel>(object(R"({"defaultModel": null})")).defaultModel, false);
        QCOMPARE(core::fromJson<BotModel>(QJsonObject()).defaultModel, false);
    }

    void modelWritesAllThirteenKeys() {
        const BotModel m = core::fromJson<BotModel>(object(R"({"id": "m1", "temperature": 0.5, "defaultModel": true})"));
        const QJsonObject o = core::toJson(m);
        QCOMPARE(o.size(), 13);
        QCOMPARE(o.value("id").toString(), QStringLiteral("m1"));
        QCOMPARE(o.value("temperature").toDouble(), 0.5);
        QVERIFY(o.value("topP").isNull());
        QVERIFY(o.value("maxLength").isNull());
        QCOMPARE(o.value("defaultModel").toBool(), true);
        QCOMPARE(core::fromJson<BotModel>(o), m);
    }

    void licenceEnumsFallBack_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("code");
        QTest::newRow("known") << QByteArray(R"({"app": [{"type": "msbot"}], "status": {"code": "run"}})") << "msbot"
                               << "run";
        QTest::newRow("unknown") << QByteArray(R"({"app": [{"type": "telegram"}], "status": {"code": "frozen"}})")
                                 << "none" << "failed";
        QTest::newRow("null") << QByteArray(R"({"app": [{"type": null}], "status": {"code": null}})") << "none"
                              << "failed";
        QTest::newRow("absent") << QByteArray(R"({"app": [{}], "status": {}})") << "none" << "failed";
        QTest::newRow("not a text") << QByteArray(R"({"app": [{"type": 4}], "status": {"code": 0}})") << "none"
                                    << "failed";
        QTest::newRow("case matters") << QByteArray(R"({"app": [{"type": "MSBOT"}], "status": {"code": "Paid"}})")
                                      << "none" << "failed";
    }
    void licenceEnumsFallBack() {
        QFETCH(QByteArray, json);
        QFETCH(QString, type);
        QFETCH(QString, code);
        const LicenseData l = core::fromJson<LicenseData>(object(json));
        QCOMPARE(l.app->first().type.toString(), type);
        QCOMPARE(l.status->code.toString(), code);
    }

    void licenceOptionalParts() {
        const LicenseData bare = core::fromJson<LicenseData>(object(R"({"licenseId": 7, "app": null})"));
        QCOMPARE(bare.licenseId, std::optional<qint64>(7));
        QVERIFY(!bare.app);
        QVERIFY(!bare.status);
        QVERIFY(!core::fromJson<LicenseData>(QJsonObject()).app);
        QCOMPARE(core::toString(core::fromJson<LicenseApp>(object(R"({"name": "Bot", "type": "msbot"})"))),
                 QStringLiteral("LicenseApp(name: Bot, type: msbot)"));
    }

    // The licence list of an envelope: no data means no licences; the success flag is only read.
    void licenceEnvelope() {
        const auto none = api::readEnvelope<QList<LicenseData>>(object(R"({"success": true, "data": null})"));
        QVERIFY(none.data.isEmpty());
        const auto absent = api::readEnvelope<QList<LicenseData>>(object(R"({"success": false})"));
        QVERIFY(absent.data.isEmpty());
        const auto two = api::readEnvelope<QList<LicenseData>>(
            object(R"({"success": false, "data": [{"licenseId": 1}, {"licenseId": 2}]})"));
        QCOMPARE(two.data.size(), 2);
        QCOMPARE(two.data.at(1).licenseId, std::optional<qint64>(2));
        QVERIFY_THROWS_EXCEPTION(core::DecodeError,
                                 api::readEnvelope<QList<LicenseData>>(object(R"({"success": true, "data": {}})")));
        QVERIFY_THROWS_EXCEPTION(
            core::DecodeError, api::readEnvelope<QList<LicenseData>>(object(R"({"success": true, "data": [{"licenseId": "x"}]})")));
    }

    void modelOrder_data() {
        QTest::addColumn<QList<BotModel>>("service");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("two defaults") << QList<BotModel>{named("A"), named("B", true), named("C"), named("D", true)}
                                      << QStringList{"D", "B", "A", "C"};
        QTest::newRow("no default keeps the service's order")
            << QList<BotModel>{named("A"), named("B"), named("C")} << QStringList{"A", "B", "C"};
        QTest::newRow("default last") << QList<BotModel>{named("A"), named("B"), named("C", true)}
                                      << QStringList{"C", "A", "B"};
        QTest::newRow("empty") << QList<BotModel>{} << QStringList{};
        // Past 33 models the same rule holds.
        QList<BotModel> many;
        QStringList expected;
        for (int i = 0; i < 40; ++i) many << named(qPrintable(QString::number(i)), i % 10 == 3);
        expected << "33" << "23" << "13" << "3";
        for (int i = 0; i < 40; ++i)
            if (i % 10 != 3) expected << QString::number(i);
        QTest::newRow("forty models") << many << expected;
    }
    void modelOrder() {
        QFETCH(QList<BotModel>, service);
        QFETCH(QStringList, shown);
        QCOMPARE(ids(orderModels(service)), shown);
    }

    void generateRequestBody() {
        // The worked example: temperature 0.7, both penalties 0.5, maximum length 500, no top-p or stop sequences.
        const BotModel model = core::fromJson<BotModel>(object(
            R"({"id": "m", "temperature": 0.7, "topP": 1, "presencePenalty": 0.5, "frequencyPenalty": 0.5, "maxLength": 500})"));
        const QJsonObject body = core::toJson(GenerateMessageRequest::forQuestion(model, QStringLiteral("Hello")));
        const QJsonObject expected = object(R"({"chat": [{"role": "user", "content": "Hello"}], "temperature": 0.7,
            "topP": 0.0, "presencePenalty": 0.5, "frequencyPenalty": 0.5, "maxLength": 500, "stopSequences": ""})");
        QCOMPARE(body, expected);
        QVERIFY(body.value("stopSequences").isString());
        QVERIFY(core::isJsonInteger(body.value("maxLength")));

        // A model with nothing set sends zeros and an empty text; the question goes as typed.
        const QJsonObject bare = core::toJson(GenerateMessageRequest::forQuestion(BotModel{}, QStringLiteral("  hi \n")));
        QCOMPARE(bare.value("chat").toArray().at(0).toObject().value("content").toString(), QStringLiteral("  hi \n"));
        for (const char* key : {"temperature", "topP", "presencePenalty", "frequencyPenalty", "maxLength"})
            QCOMPARE(bare.value(QLatin1String(key)).toDouble(-1), 0.0);
        QCOMPARE(bare.value("stopSequences"), QJsonValue(QString()));
        QCOMPARE(bare.size(), 7);

        // The bytes sent: keys in declared order, doubles with a fraction.
        const QByteArray sent = "{\"chat\":[{\"role\":\"user\",\"content\":\"Hello \\\"you\\\"\"}],\"temperature\":0.7,"
                                "\"topP\":0.0,\"presencePenalty\":0.5,\"frequencyPenalty\":0.5,\"maxLength\":500,"
                                "\"stopSequences\":\"\"}";
        QCOMPARE(core::toJsonText(GenerateMessageRequest::forQuestion(model, QStringLiteral("Hello \"you\""))), sent);
    }

    void modelsAnswerWithOtherShapes() {
        // Whole fractions are matched to their own model, after other members and escaped keys.
        const QByteArray text = R"({"data": {"note": {"a~b": 3.0, "temperature": 1.0}, "items": [
            {"id": "a", "temperature": 1, "topP": 0.5},
            {"id": "b", "stopSequences": "1.0", "temperature": 3.0, "topP": [1.0]}]}})";
        const QList<BotModel> models = readModels(QJsonDocument::fromJson(text).object(), text);
        QCOMPARE(models.size(), 2);
        QVERIFY(!models[0].temperature);
        QCOMPARE(models[0].topP, std::optional<double>(0.5));
        QCOMPARE(models[1].temperature, std::optional<double>(3.0));
        QVERIFY(!models[1].topP);
        QCOMPARE(models[1].stopSequences, std::optional<QString>(QStringLiteral("1.0")));
    }
};

QTEST_GUILESS_MAIN(TestBotsRecords)
#include "test_bots_records.moc"
