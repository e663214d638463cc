#include <QtTest>

#include "auth/auth_records.h"
#include "quick_responses/records.h"
#include "services/api/response_data.h"
#include "services/api/time_stamp_to_date_time.h"

using namespace api;

namespace {
QJsonValue json(const char* text) {
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}
}  // namespace

class TestApiDecoding : public QObject {
    Q_OBJECT
private slots:
    void tokenEnvelope_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");  // empty: reads
        QTest::newRow("ok") << QByteArray(R"({"success":true,"data":{"cabinetUserId":42,"accessToken":"a",
            "accessTokenEndTime":1893456000,"refreshToken":"r","refreshTokenEndTime":null,"cabinetUserIsAdmin":false}})")
                            << "";
        QTest::newRow("refused but readable") << QByteArray(R"({"success":false,"data":{"cabinetUserId":1,
            "accessToken":"","refreshToken":"","cabinetUserIsAdmin":false}})") << "";
        QTest::newRow("no success") << QByteArray(R"({"data":{}})") << "success: expected bool, got missing";
        QTest::newRow("not an object") << QByteArray(R"([1,2])") << "the answer is not a JSON object";
        QTest::newRow("data wrong type") << QByteArray(R"({"success":true,"data":[]})") << "data: expected object, got array";
        QTest::newRow("date out of range") << QByteArray(R"({"success":true,"data":{"cabinetUserId":42,"accessToken":"a",
            "accessTokenEndTime":99999999999999999,"refreshToken":"r","cabinetUserIsAdmin":false}})")
                                           << "data: AuthResponseData.accessTokenEndTime: time stamp 99999999999999999 is out of range";
        QTest::newRow("id not integer") << QByteArray(R"({"success":true,"data":{"cabinetUserId":"42","accessToken":"a",
            "refreshToken":"r","cabinetUserIsAdmin":false}})") << "data: AuthResponseData.cabinetUserId: expected integer, got string";
    }
    void tokenEnvelope() {
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        try {
            const auto r = readEnvelope<auth::AuthResponseData>(json(body.constData()));
            QVERIFY2(error.isEmpty(), "expected a decode error");
            if (r.success) {
                QCOMPARE(r.data.cabinetUserId, 42);
                QCOMPARE(r.data.accessTokenEndTime->toSecsSinceEpoch(), 1893456000);
                QVERIFY(!r.data.refreshTokenEndTime);
            }
        } catch (const core::DecodeError& e) {
            QCOMPARE(e.text(), error);
        }
    }

    void listEnvelopes() {
        QCOMPARE(readEnvelope<QList<qr::QuickResponseCategoryData>>(json(R"({"success":true,"data":[]})")).data.size(), 0);
        const auto lists = readEnvelope<QList<qr::QuickResponseCategoryData>>(
            json(R"({"success":true,"data":[{"id":1,"name":"A"},{"id":2}]})"));
        QCOMPARE(lists.data.size(), 2);
        QCOMPARE(lists.data[1].name, std::nullopt);
        QVERIFY_THROWS_EXCEPTION(core::DecodeError, readEnvelope<QList<qr::QuickResponseCategoryData>>(
                                                        json(R"({"success":true,"data":{"id":1}})")));
        QVERIFY_THROWS_EXCEPTION(core::DecodeError, readEnvelope<QList<qr::QuickResponseCategoryData>>(
                                                        json(R"({"success":true,"data":[5]})")));
    }

    void timestamps() {
        const TimeStampToDateTime c;
        QCOMPARE(c.read(QJsonValue()), std::nullopt);
        QCOMPARE(c.read(QJsonValue(QJsonValue::Undefined)), std::nullopt);
        QCOMPARE(c.read(json("0"))->toMSecsSinceEpoch(), 0);
        QCOMPARE(c.read(json("-86400"))->toSecsSinceEpoch(), -86400);
        QCOMPARE(c.write(std::nullopt), QJsonValue(qint64(1)));  // an absent date-time is written as 1
        // Written as whole seconds, truncated toward zero.
        QCOMPARE(c.write(QDateTime::fromMSecsSinceEpoch(1999)), QJsonValue(qint64(1)));
        QCOMPARE(c.write(QDateTime::fromMSecsSinceEpoch(-1999)), QJsonValue(qint64(-1)));
        QVERIFY_THROWS_EXCEPTION(core::DecodeError, c.read(json("8640000000001")));
        QVERIFY_THROWS_EXCEPTION(core::DecodeError, c.read(json("1.5")));
    }
};

QTEST_GUILESS_MAIN(TestApiDecoding)
#include "test_api_decoding.moc"
