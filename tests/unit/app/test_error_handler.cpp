#include <QtTest>

#include <QCoro/QCoroTimer>

#include "app/async.h"
#include "app/service_config.h"
#include "app/start_app_wrapper.h"
#include "core/errors.h"
#include "support/log_capture.h"

Q_DECLARE_METATYPE(std::exception_ptr)

using core::HttpResponse;
using core::RequestOptions;
using core::TransportError;

namespace {
std::exception_ptr transport(const QString& baseUrl, std::optional<int> status) {
    RequestOptions o{"GET", baseUrl, "v1/licenses", {{"Authorization", "secret-token"}}};
    std::optional<HttpResponse> r;
    if (status) r = HttpResponse{*status, QJsonValue(), baseUrl + "v1/licenses?final"};
    return std::make_exception_ptr(TransportError(o, r, "failed"));
}
}  // namespace

class TestErrorHandler : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        auto c = app::ServiceConfig::defaults();
        c.apiBaseUrl = "https://api.example.test/";
        app::ServiceConfig::setCurrent(c);
    }

    void classification_data() {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QStringList>("firstLines");
        QTest::addColumn<int>("lineCount");
        QTest::newRow("text error") << std::make_exception_ptr(core::TextError("auth box open error"))
                                    << QStringList{"auth box open error"} << 2;
        QTest::newRow("std exception") << std::make_exception_ptr(std::runtime_error("boom"))
                                       << QStringList{"boom"} << 2;
        QTest::newRow("decode error") << std::make_exception_ptr(core::DecodeError("bad body"))
                                      << QStringList{"bad body"} << 2;
        QTest::newRow("403 to the API") << transport("https://api.example.test/", 403)
                                        << QStringList{"Authorization failed. Access token is broken"} << 2;
        QTest::newRow("403 elsewhere") << transport("https://other.example.org/", 403)
                                       << QStringList{"Others domain auth error"} << 2;
        QTest::newRow("400") << transport("https://api.example.test/", 400)
                             << QStringList{"400 error. Address https://api.example.test/v1/licenses?final"} << 1;
        QTest::newRow("404") << transport("https://api.example.test/", 404) << QStringList{} << 0;
        QTest::newRow("500") << transport("https://api.example.test/", 500) << QStringList{} << 0;
        QTest::newRow("no response") << transport("https://api.example.test/", std::nullopt) << QStringList{} << 0;
    }
    void classification() {
        QFETCH(std::exception_ptr, error);
        QFETCH(QStringList, firstLines);
        QFETCH(int, lineCount);
        testing_support::LogCapture log;
        app::StartAppWrapper::asyncErrorWrapper(error);
        QCOMPARE(log.lines.size(), lineCount);
        QCOMPARE(log.lines.mid(0, firstLines.size()), firstLines);
        QVERIFY(!log.joined().contains("secret-token"));
    }

    void stackTraceIsReadable() {
        testing_support::LogCapture log;
        app::StartAppWrapper::asyncErrorWrapper(std::make_exception_ptr(core::TextError("x")));
        QVERIFY(log.lines.value(1).startsWith("#0 "));
    }

    // A failure that keeps coming back shows its stack the first time, then
    // one line per repeat; another failure in between keeps its own stack.
    void repeatedFailureShowsItsStackOnce() {
        testing_support::LogCapture log;
        const auto again = [] {
            app::StartAppWrapper::asyncErrorWrapper(
                std::make_exception_ptr(core::TextError("pusher: connection error: Connection refused")));
        };
        again();
        again();
        app::StartAppWrapper::asyncErrorWrapper(std::make_exception_ptr(core::DecodeError("something else")));
        again();
        // (a URL the other cases did not use: the handler remembers for the whole run)
        app::StartAppWrapper::asyncErrorWrapper(transport("https://api.example.test/again/", 403));
        app::StartAppWrapper::asyncErrorWrapper(transport("https://api.example.test/again/", 403));
        QCOMPARE(log.lines.size(), 9);
        QCOMPARE(log.lines.mid(0, 1), QStringList{"pusher: connection error: Connection refused"});
        QVERIFY(log.lines.at(1).startsWith("#0 "));
        QCOMPARE(log.lines.at(2), QString("pusher: connection error: Connection refused"));
        QCOMPARE(log.lines.at(3), QString("something else"));
        QVERIFY(log.lines.at(4).startsWith("#0 "));
        QCOMPARE(log.lines.at(5), QString("pusher: connection error: Connection refused"));
        QCOMPARE(log.lines.at(6), QString("Authorization failed. Access token is broken"));
        QCOMPARE(log.lines.at(8), QString("Authorization failed. Access token is broken"));
    }

    // A failing detached task ends in the handler; the loop goes on.
    void detachedFailureReachesHandler() {
        testing_support::LogCapture log;
        auto failing = []() -> QCoro::Task<> {
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            throw core::TextError("late failure");
        };
        app::spawn(failing());
        bool later = false;
        QTimer::singleShot(20, [&] { later = true; });
        QTRY_VERIFY(later);
        QCOMPARE(log.lines.value(0), QStringLiteral("late failure"));
        QCOMPARE(log.lines.size(), 2);

        // Signal handlers and timer slots go through the same guard.
        app::guard([] { throw std::runtime_error("from a slot"); });
        QCOMPARE(log.lines.value(2), QStringLiteral("from a slot"));
    }
};

QTEST_GUILESS_MAIN(TestErrorHandler)
#include "test_error_handler.moc"
