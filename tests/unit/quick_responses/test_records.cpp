// Reading, writing, comparing and printing the quick-response records.

#include <QJsonDocument>
#include <QtTest>

#include "quick_responses/records.h"

using namespace qr;

namespace {
QJsonObject object(const char* json) { return QJsonDocument::fromJson(json).object(); }
}  // namespace

class TestRecords : public QObject {
    Q_OBJECT

private slots:
    void responseDefaults() {
        const auto r = core::fromJson<QuickResponseDetailedData>(object(R"({"id": 5})"));
        QuickResponseDetailedData expected;
        expected.id = 5;
        QCOMPARE(r, expected);
        QCOMPARE(r.name, QString());
        QCOMPARE(r.sort, -1);
        QCOMPARE(r.enableAI, false);
        QVERIFY(!r.parentId && !r.parent && !r.text && !r.keywords && !r.path && !r.children && !r.parentCategoryId);
        // Null reads as missing.
        QCOMPARE(core::fromJson<QuickResponseDetailedData>(
                     object(R"({"id": 5, "name": null, "sort": null, "enableAI": null, "parent": null})")),
                 expected);
    }

    void fullResponseRoundTrip() {
        const auto json = object(R"({"id": 3, "name": "Hi", "sort": 2, "parentId": 1,
            "parent": {"id": 1, "name": "S"}, "text": "Привет", "keywords": "k", "enableAI": true,
            "path": "L > S", "children": [{"id": 9}], "parentCategoryId": 7})");
        const auto r = core::fromJson<QuickResponseDetailedData>(json);
        QCOMPARE(r.parent->name, QStringLiteral("S"));
        QCOMPARE(r.children->at(0).sort, -1);
        QCOMPARE(core::fromJson<QuickResponseDetailedData>(core::toJson(r)), r);
    }

    void badInputFailsTheRecord_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("no id") << QByteArray(R"({"name": "x"})");
        QTest::newRow("id as text") << QByteArray(R"({"id": "5"})");
        QTest::newRow("fractional id") << QByteArray(R"({"id": 5.5})");
        QTest::newRow("name of wrong type") << QByteArray(R"({"id": 5, "name": 3})");
        QTest::newRow("enableAI of wrong type") << QByteArray(R"({"id": 5, "enableAI": "yes"})");
        QTest::newRow("parent without name") << QByteArray(R"({"id": 5, "parent": {"id": 1}})");
        QTest::newRow("parent with null name") << QByteArray(R"({"id": 5, "parent": {"id": 1, "name": null}})");
        QTest::newRow("child not an object") << QByteArray(R"({"id": 5, "children": [1]})");
        QTest::newRow("child without id") << QByteArray(R"({"id": 5, "children": [{}]})");
    }

    void badInputFailsTheRecord() {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(core::DecodeError,
                                 core::fromJson<QuickResponseDetailedData>(QJsonDocument::fromJson(json).object()));
    }

    void emptyChildrenDifferFromNone() {
        const auto withEmpty = core::fromJson<QuickResponseCategoryData>(object(R"({"id": 7, "children": []})"));
        const auto without = core::fromJson<QuickResponseCategoryData>(object(R"({"id": 7})"));
        QVERIFY(withEmpty.children && withEmpty.children->isEmpty());
        QVERIFY(!without.children);
        QVERIFY(withEmpty != without);
        QVERIFY_THROWS_EXCEPTION(core::DecodeError, core::fromJson<QuickResponseCategoryData>(object(R"({"name": "x"})")));
    }

    void childOrderMatters() {
        QuickResponseDetailedData a, b, x, y;
        x.id = 1;
        y.id = 2;
        a.children = QList{x, y};
        b.children = QList{y, x};
        QVERIFY(a != b);
        b.children = QList{x, y};
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
    }

    void writtenKeysAndNulls() {
        QuickResponseDetailedData r;
        r.id = 1;
        const QByteArray json = QJsonDocument(core::toJson(r)).toJson(QJsonDocument::Compact);
        // QJsonObject keeps keys sorted; the declared order shows in the field table and the printed form.
        QVERIFY(json.contains(R"("parent":null)"));
        QStringList keys;
        core::forEachField<QuickResponseDetailedData>([&](const auto& f) { keys << QLatin1String(f.key); });
        QCOMPARE(keys, QStringList({"id", "name", "sort", "parentId", "parent", "text", "keywords", "enableAI", "path",
                                    "children", "parentCategoryId"}));
        QCOMPARE(core::toString(r),
                 QStringLiteral("QuickResponseDetailedData(id: 1, name: , sort: -1, parentId: null, parent: null, "
                                "text: null, keywords: null, enableAI: false, path: null, children: null, "
                                "parentCategoryId: null)"));
    }

    void treeRecordIsWritten() {
        QuickResponseCategoryData l;
        l.id = 4;
        l.name = QStringLiteral("L");
        const QJsonObject o = core::toJson(QuickResponseTreeData{{l}});
        QCOMPARE(o.value("categories").toArray().at(0).toObject().value("name").toString(), QStringLiteral("L"));
        QCOMPARE(o.value("categories").toArray().at(0).toObject().value("permission"), QJsonValue(QJsonValue::Null));
    }

    void downloadProgressZero() {
        QCOMPARE(DownloadProgress{}, (DownloadProgress{0, 0, 0, 0}));
        QVERIFY((DownloadProgress{0, 0, 0, 1}) != DownloadProgress{});
        QVERIFY((DownloadProgress{1, 0, 0, 0}) != DownloadProgress{});
        QCOMPARE(core::toString(DownloadProgress{2, 1, 10, 3}),
                 QStringLiteral("DownloadProgress(categoriesTotal: 2, categoriesDone: 1, quickResponsesTotal: 10, "
                                "quickResponsesDone: 3)"));
    }
};

QTEST_GUILESS_MAIN(TestRecords)
#include "test_records.moc"
