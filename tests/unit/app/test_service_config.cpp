#include <QtTest>

#include "app/service_config.h"

using app::ServiceConfig;

class TestServiceConfig : public QObject {
    Q_OBJECT
private slots:
    void defaultsAreUsable() { QCOMPARE(ServiceConfig::defaults().validate(), QStringList{}); }

    void environmentOverrides() {
        qputenv("ASSISTANT_API_BASE_URL", "http://127.0.0.1:8080/");
        qputenv("ASSISTANT_REALTIME_HOST", "localhost");
        qputenv("ASSISTANT_REALTIME_PORT", "6002");
        qputenv("ASSISTANT_REALTIME_TLS", "0");
        qputenv("ASSISTANT_DATA_DIR", "/tmp/assistant-data");
        const auto c = ServiceConfig::fromEnvironment();
        QCOMPARE(c.apiBaseUrl, QStringLiteral("http://127.0.0.1:8080/"));
        QCOMPARE(c.realtimePort, 6002);
        QCOMPARE(c.realtimeTls, false);
        QCOMPARE(c.dataDir, QStringLiteral("/tmp/assistant-data"));
        QCOMPARE(c.apiHost(), QStringLiteral("127.0.0.1"));
        QCOMPARE(c.validate(), QStringList{});

        qputenv("ASSISTANT_REALTIME_PORT", "sixty");
        qputenv("ASSISTANT_REALTIME_TLS", "yes");
        const auto bad = ServiceConfig::fromEnvironment();
        QCOMPARE(bad.validate().size(), 2);
        for (const char* v : {"ASSISTANT_API_BASE_URL", "ASSISTANT_REALTIME_HOST", "ASSISTANT_REALTIME_PORT",
                              "ASSISTANT_REALTIME_TLS", "ASSISTANT_DATA_DIR"})
            qunsetenv(v);
    }

    void refusals_data() {
        QTest::addColumn<QString>("api");
        QTest::addColumn<QString>("realtimeHost");
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QString>("problem");
        QTest::newRow("http remote api") << "http://api.example.com/" << "ws.example.com" << true
                                         << "plain http is allowed only for loopback hosts";
        QTest::newRow("ws remote realtime") << "https://api.example.com/" << "ws.example.com" << false
                                            << "plain ws is allowed only for loopback hosts";
        QTest::newRow("no trailing slash") << "https://api.example.com/v1" << "ws.example.com" << true
                                           << "must end with \"/\"";
        QTest::newRow("not a url") << "api" << "ws.example.com" << true << "not an absolute https address";
        QTest::newRow("ftp") << "ftp://api.example.com/" << "ws.example.com" << true << "not an absolute https address";
        QTest::newRow("loopback ok") << "http://localhost:1/" << "127.0.0.1" << false << "";
        QTest::newRow("ipv6 loopback ok") << "http://[::1]:1/" << "::1" << false << "";
    }
    void refusals() {
        QFETCH(QString, api);
        QFETCH(QString, realtimeHost);
        QFETCH(bool, tls);
        QFETCH(QString, problem);
        auto c = ServiceConfig::defaults();
        c.apiBaseUrl = api;
        c.realtimeHost = realtimeHost;
        c.realtimeTls = tls;
        const QStringList problems = c.validate();
        if (problem.isEmpty())
            QCOMPARE(problems, QStringList{});
        else
            QVERIFY2(problems.join(' ').contains(problem), qPrintable(problems.join(' ')));
    }
};

QTEST_GUILESS_MAIN(TestServiceConfig)
#include "test_service_config.moc"
