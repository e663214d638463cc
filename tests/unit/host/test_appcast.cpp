#include <QtTest>

#include "appcast_fixtures.h"
#include "host/services/appcast.h"

class TestAppcast : public QObject {
    Q_OBJECT
private slots:
    void versions_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        QTest::newRow("equal") << "1.0.0" << "1.0" << 0;
        QTest::newRow("numeric, not text") << "1.10.0" << "1.9.9" << 1;
        QTest::newRow("older") << "0.9" << "1.0.0" << -1;
        QTest::newRow("build suffix") << "1.0.0-2" << "1.0.0" << 1;
    }
    void versions() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        QCOMPARE(host::compareVersions(a, b), order);
        QCOMPARE(host::compareVersions(b, a), -order);
    }

    void feeds_data() { addAppcastFixtures(); }
    void feeds() {
        QFETCH(QByteArray, xml);
        QFETCH(QString, newest);
        QFETCH(bool, valid);
        const auto parsed = host::parseAppcast(xml);
        QCOMPARE(parsed.error.isEmpty(), valid);
        const auto item = host::newestItem(parsed.items);
        QCOMPARE(item ? item->version : QString(), newest);
        if (newest == "1.10.0") {
            QCOMPARE(item->downloadUrl, QUrl("https://x.test/1.10.tar.gz"));
            QCOMPARE(item->infoUrl, QUrl("https://x.test/notes"));
        }
    }
};

QTEST_GUILESS_MAIN(TestAppcast)
#include "test_appcast.moc"
