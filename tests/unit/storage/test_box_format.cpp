// The byte form of frames, keys, values and records.

#include <QtTest>
#include <cmath>

#include "box_test_support.h"
#include "storage/box_codec.h"

using namespace storage;
using box_testing::handFrame;

Q_DECLARE_METATYPE(storage::BoxValue)
Q_DECLARE_METATYPE(qr::QuickResponseDetailedData)

namespace {

const AdapterRegistry& programAdapters() {
    static AdapterRegistry adapters = [] {
        AdapterRegistry a;
        box_testing::registerProgramAdapters(a);
        return a;
    }();
    return adapters;
}

QByteArray hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// Reads with the check-only pass first, then the building pass; both must agree.
BoxValue scanThenRead(const QByteArray& bytes) {
    BoxReader scanner(bytes.constData(), bytes.size(), programAdapters());
    scanner.skipValue();
    if (scanner.remaining() != 0) throw core::DecodeError(QStringLiteral("unused bytes"));
    return decodeValue(bytes, programAdapters());
}

QString failureOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const core::AppError& e) {
        return e.text();
    }
    return {};
}

qr::QuickResponseDetailedData workedExampleResponse() {
    qr::QuickResponseDetailedData r;
    r.id = 5;
    r.name = QString();
    r.sort = -1;
    r.enableAI = false;
    return r;
}

}  // namespace

class TestBoxFormat : public QObject {
    Q_OBJECT
private slots:
    void frameLayout_data() {
        QTest::addColumn<QByteArray>("actual");
        QTest::addColumn<QByteArray>("body");  // key and value; length and CRC-32 around it

        const BoxValue list = qr::toBoxValue(QList<qr::QuickResponseDetailedData>{workedExampleResponse()});
        QTest::newRow("operator 7, one response") << box_testing::frame(BoxKey(7), &list, programAdapters())
                                                  << hex("00 07000000"
                                                         "0a 01000000 22 0b"
                                                         "01 01 0000000000001440"
                                                         "02 04 00000000"
                                                         "03 01 000000000000f0bf"
                                                         "04 00 05 00 06 00 07 00"
                                                         "08 03 00"
                                                         "09 00 0b 00 0a 00");
        const BoxValue flag = BoxValue::fromBool(true);
        QTest::newRow("text key") << box_testing::frame(QStringLiteral("ключ"), &flag, programAdapters())
                                  << (hex("01 08") + QStringLiteral("ключ").toUtf8() + hex("03 01"));
        QTest::newRow("deletion") << box_testing::frame(BoxKey(3), nullptr, programAdapters()) << hex("00 03000000");
    }
    void frameLayout() {
        QFETCH(QByteArray, actual);
        QFETCH(QByteArray, body);
        QCOMPARE(actual.toHex(' '), handFrame(body).toHex(' '));
    }

    // The worked example, end to end: the bytes a real put leaves in the file.
    void workedExampleOnDisk() {
        box_testing::Fixture f;
        auto box = f.open(QStringLiteral("assistant_quick_response_box"));
        testing_support::runTask(box->put(BoxKey(7), qr::toBoxValue(QList{workedExampleResponse()})));
        const QByteArray file = box_testing::readFile(f.path(QStringLiteral("assistant_quick_response_box.box")));
        QCOMPARE(file.size(), 63);
        QCOMPARE(file.left(4), hex("3f000000"));
        QCOMPARE(qr::detailedListFromBox(*box->get(BoxKey(7))), QList{workedExampleResponse()});
    }

    void valueRoundTrip_data() {
        QTest::addColumn<BoxValue>("value");
        QTest::addColumn<int>("typeByte");
        QTest::addColumn<BoxValue>("readBack");

        auto same = [](const char* name, BoxValue v, int type) { QTest::newRow(name) << v << type << v; };
        same("null", BoxValue(), 0);
        same("int", BoxValue::fromInt(-42), 1);
        same("int 2^53", BoxValue::fromInt(9007199254740992LL), 1);
        QTest::newRow("int 2^53 + 1 reads as 2^53")
            << BoxValue::fromInt(9007199254740993LL) << 1 << BoxValue::fromInt(9007199254740992LL);
        same("double", BoxValue::fromDouble(0.1), 2);
        same("bool", BoxValue::fromBool(true), 3);
        same("text", BoxValue::fromString(QStringLiteral("Olá, привет ✓")), 4);
        same("empty text", BoxValue::fromString(QString()), 4);
        same("bytes", BoxValue::fromBytes(QByteArray("\x00\xff\x10", 3)), 5);
        same("int list", BoxValue::fromIntList({1, -2, 1LL << 40}), 6);
        same("double list", BoxValue::fromDoubleList({0.5, -1e300}), 7);
        same("bool list", BoxValue::fromBoolList({true, false}), 8);
        same("text list", BoxValue::fromStringList({QStringLiteral("a"), QString(), QStringLiteral("ü")}), 9);
        same("list", BoxValue::fromList({BoxValue::fromInt(1), BoxValue(), BoxValue::fromList({})}), 10);
        same("map", BoxValue::fromMap({{BoxValue::fromString(QStringLiteral("locale")), BoxValue::fromString(QStringLiteral("pt"))},
                                       {BoxValue::fromInt(3), BoxValue::fromBool(false)}}),
             11);
        same("utc date-time", BoxValue::fromDateTime(QDateTime::fromMSecsSinceEpoch(1700000000123LL, Qt::UTC)), 18);
        same("local date-time", BoxValue::fromDateTime(QDateTime::fromMSecsSinceEpoch(-86400000LL, Qt::LocalTime)), 18);
        same("record", BoxValue::record(3, qr::Parent{9, QStringLiteral("Section")}), 35);
        same("empty list of records", qr::toBoxValue(QList<qr::QuickResponseDetailedData>{}), 10);
    }
    void valueRoundTrip() {
        QFETCH(BoxValue, value);
        QFETCH(int, typeByte);
        QFETCH(BoxValue, readBack);
        const QByteArray bytes = encodeValue(value, programAdapters());
        QCOMPARE(int(quint8(bytes.at(0))), typeByte);
        const BoxValue decoded = scanThenRead(bytes);
        QVERIFY(decoded == readBack);
        if (readBack.type() == BoxValue::Type::DateTime)
            QCOMPARE(decoded.toDateTime().timeSpec(), readBack.toDateTime().timeSpec());
    }

    // Reading is lenient where the format says so.
    void readingRules_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<BoxValue>("expected");
        QTest::newRow("any non-zero byte is true") << hex("03 05") << BoxValue::fromBool(true);
        QTest::newRow("bool list") << hex("08 02000000 00 07") << BoxValue::fromBoolList({false, true});
        QTest::newRow("integer truncated") << hex("01 3333333333330740") << BoxValue::fromInt(2);  // 2.9
        QTest::newRow("negative truncated") << hex("01 33333333333307c0") << BoxValue::fromInt(-2);
        QTest::newRow("map key repeats") << hex("0b 02000000 04 01000000 61 01 000000000000f03f 04 01000000 61 00")
                                         << BoxValue::fromMap({{BoxValue::fromString(QStringLiteral("a")), BoxValue::fromInt(1)},
                                                               {BoxValue::fromString(QStringLiteral("a")), BoxValue()}});
    }
    void readingRules() {
        QFETCH(QByteArray, bytes);
        QFETCH(BoxValue, expected);
        const BoxValue v = scanThenRead(bytes);
        QVERIFY(v == expected);
        if (v.type() == BoxValue::Type::Map) QVERIFY(v.mapValue(QStringLiteral("a"))->isNull());  // the last one wins
    }

    // Damage inside a value: both passes refuse it with the same words, and
    // nothing is allocated for counts the bytes cannot hold.
    void damagedValues_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        const QString short_ = QStringLiteral("Not enough bytes available.");
        QTest::newRow("empty") << QByteArray() << short_;
        QTest::newRow("text shorter than its count") << hex("04 05000000 6162") << short_;
        QTest::newRow("huge list count") << hex("0a ffffffff 00") << short_;
        QTest::newRow("huge int list count") << hex("06 ffffff0f 0000000000000000") << short_;
        QTest::newRow("huge map count") << hex("0b ffffffff") << short_;
        QTest::newRow("type 12") << hex("0c") << QStringLiteral("unknown value type 12");
        QTest::newRow("type 31") << hex("1f") << QStringLiteral("unknown value type 31");
        QTest::newRow("unregistered record") << hex("63 00") << QStringLiteral("no adapter is registered for type id 67");
        QTest::newRow("integer NaN") << hex("01 000000000000f87f") << QStringLiteral("out of range");
        QTest::newRow("integer beyond 2^63") << hex("01 0000000000d9e043") << QStringLiteral("out of range");
        QTest::newRow("date-time out of range") << hex("12 0000000000d9e043 01") << QStringLiteral("out of range");
        QTest::newRow("nested too deep") << (hex("0a 01000000").repeated(BoxReader::kMaxDepth) + hex("00"))
                                         << QStringLiteral("nested more than");
        // Records.
        QTest::newRow("record ends before an index byte") << hex("22 02 01 01 0000000000001440") << short_;
        QTest::newRow("record ends before its count") << hex("23") << short_;
        QTest::newRow("record without id") << hex("22 01 02 04 00000000")
                                           << QStringLiteral("QuickResponseDetailedData: field 1 (id) is missing");
        QTest::newRow("record with null id") << hex("23 02 01 00 02 04 00000000")
                                             << QStringLiteral("Parent: field 1 (id) is missing");
        QTest::newRow("parent without name") << hex("23 01 01 01 0000000000001440")
                                             << QStringLiteral("Parent: field 2 (name) is missing");
        QTest::newRow("id as text") << hex("23 02 01 04 00000000 02 04 00000000")
                                    << QStringLiteral("Parent: field 1 (id) has a value of the wrong kind");
        QTest::newRow("children holding a parent")
            << hex("24 02 01 01 0000000000001440 05 0a 01000000 23 02 01 01 0000000000000000 02 04 00000000")
            << QStringLiteral("QuickResponseCategoryData: field 5 (children) has a value of the wrong kind");
        QTest::newRow("token record without refresh token")
            << hex("21 03 01 01 0000000000001440 02 04 00000000 06 03 00")
            << QStringLiteral("AuthResponseData: field 4 (refreshToken) is missing");
    }
    void damagedValues() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        const QString scanError = failureOf([&] {
            BoxReader r(bytes.constData(), bytes.size(), programAdapters());
            r.skipValue();
        });
        const QString readError = failureOf([&] { decodeValue(bytes, programAdapters()); });
        QVERIFY2(scanError.contains(error), qPrintable(scanError));
        QCOMPARE(readError, scanError);
    }

    // Fields in any order, unknown indices ignored, the last of a repeated
    // index wins, and the stated defaults for missing fields.
    void recordReadingRules_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qr::QuickResponseDetailedData>("expected");
        qr::QuickResponseDetailedData bare;
        bare.id = 5;
        QTest::newRow("only the id: name \"\", sort -1, enableAI false") << hex("22 01 01 01 0000000000001440") << bare;
        qr::QuickResponseDetailedData text = bare;
        text.text = QStringLiteral("hi");
        QTest::newRow("out of order, unknown index 12")
            << hex("22 03 06 04 02000000 6869 0c 04 01000000 78 01 01 0000000000001440") << text;
        qr::QuickResponseDetailedData last = bare;
        last.id = 9;
        last.sort = 3;
        QTest::newRow("repeated index") << hex("22 04 01 01 0000000000001440 03 01 0000000000000840 01 01 0000000000002240 02 00")
                                        << last;
        qr::QuickResponseDetailedData nested = bare;
        nested.parent = qr::Parent{1, QStringLiteral("S")};
        nested.children = QList{bare};
        QTest::newRow("parent and children")
            << hex("22 03 01 01 0000000000001440 05 23 02 01 01 000000000000f03f 02 04 01000000 53"
                   "0a 0a 01000000 22 01 01 01 0000000000001440")
            << nested;
    }
    void recordReadingRules() {
        QFETCH(QByteArray, bytes);
        QFETCH(qr::QuickResponseDetailedData, expected);
        QCOMPARE(scanThenRead(bytes).recordAs<qr::QuickResponseDetailedData>(), expected);
    }

    // Every adapter writes its declared field count, in its declared order.
    void adaptersRoundTrip() {
        auth::AuthResponseData token{42, QStringLiteral("a"), QDateTime::fromMSecsSinceEpoch(1700000000000LL),
                                     QStringLiteral("r"), std::nullopt, true};
        const QByteArray tokenBytes = encodeValue(BoxValue::record(1, token), programAdapters());
        QCOMPARE(tokenBytes.left(3), hex("21 06 01"));
        QCOMPARE(scanThenRead(tokenBytes).recordAs<auth::AuthResponseData>(), token);

        const auth::AuthRequest fields{QStringLiteral("op@example.com"), QString(), QStringLiteral("webchat")};
        const QByteArray fieldBytes = encodeValue(BoxValue::record(107, fields), programAdapters());
        QCOMPARE(fieldBytes.left(3), hex("8b 03 01"));
        QCOMPARE(scanThenRead(fieldBytes).recordAs<auth::AuthRequest>(), fields);

        qr::QuickResponseCategoryData list{3, QStringLiteral("List"), std::nullopt, QStringLiteral("read"),
                                           QList{workedExampleResponse()}};
        const QByteArray listBytes = encodeValue(qr::toBoxValue(QList{list}), programAdapters());
        QCOMPARE(listBytes.mid(5, 2), hex("24 05"));
        QCOMPARE(qr::categoryListFromBox(scanThenRead(listBytes)), QList{list});
    }

    // A reader moves the records it decoded out of its own values; a record
    // that another value still holds is copied and stays whole there.
    void takenRecordsLeaveSharedOnesWhole() {
        const qr::QuickResponseDetailedData r = workedExampleResponse();
        BoxValue sole = BoxValue::record(qr::QuickResponseDetailedDataAdapter::kTypeId, r);
        BoxValue shared = sole;
        QCOMPARE(std::move(sole).takeRecordAs<qr::QuickResponseDetailedData>(), r);
        QCOMPARE(shared.recordAs<qr::QuickResponseDetailedData>(), r);
        QCOMPARE(std::move(shared).takeRecordAs<qr::QuickResponseDetailedData>(), r);
        BoxValue list = qr::toBoxValue(QList{r});
        QVERIFY_THROWS_EXCEPTION(core::DecodeError, std::move(list).takeRecordAs<qr::QuickResponseDetailedData>());
        QCOMPARE(std::move(list).takeList().size(), 1);
    }

    void adapterRegistry() {
        AdapterRegistry a;
        a.registerAdapter(std::make_shared<auth::AuthDataAdapter>());
        QVERIFY(a.isRegistered(1));
        QVERIFY(!a.isRegistered(2));
        QVERIFY(failureOf([&] { a.registerAdapter(std::make_shared<auth::AuthDataAdapter>()); })
                    .contains(QStringLiteral("already a type adapter for type id 1")));

        struct Custom : FieldRecordAdapter<qr::Parent> {
            explicit Custom(int id) : FieldRecordAdapter(id, {}) {}
            QList<BoxValue> encode(const qr::Parent&) const override { return {}; }
            qr::Parent decode(const FieldValues&) const override { return {}; }
        };
        QVERIFY(!failureOf([&] { a.registerAdapter(std::make_shared<Custom>(224)); }).isEmpty());
        QVERIFY(!failureOf([&] { a.registerAdapter(std::make_shared<Custom>(-1)); }).isEmpty());
        a.registerAdapter(std::make_shared<Custom>(223));
        QVERIFY(a.isRegistered(223));

        // The two cache stores share type ids 2 and 3: whichever registers second skips them.
        qr::registerMissingAdapters(a, {2, 3});
        qr::registerMissingAdapters(a, {4, 2, 3});
        QVERIFY(a.isRegistered(2) && a.isRegistered(3) && a.isRegistered(4));
    }

    // Keys: the two kinds, their limits and their order.
    void keys() {
        QVERIFY(!failureOf([] { BoxKey k(qint64(-1)); }).isEmpty());
        QVERIFY(!failureOf([] { BoxKey k(BoxKey::kMaxInt + 1); }).isEmpty());
        QCOMPARE(BoxKey(BoxKey::kMaxInt).toInt(), 4294967295u);
        const BoxValue v = BoxValue::fromBool(true);
        QVERIFY(failureOf([&] { box_testing::frame(QString(255, QLatin1Char('k')), &v, programAdapters()); }).isEmpty());
        QVERIFY(failureOf([&] { box_testing::frame(QString(128, QChar(0x0444)), &v, programAdapters()); })
                    .contains(QStringLiteral("at most 255 bytes")));
        QVERIFY(BoxKey(4000000000LL) < BoxKey(QStringLiteral("0")));
        QVERIFY(BoxKey(2) < BoxKey(10));
        QVERIFY(BoxKey(QStringLiteral("B")) < BoxKey(QStringLiteral("a")));
    }
};

QTEST_GUILESS_MAIN(TestBoxFormat)
#include "test_box_format.moc"
