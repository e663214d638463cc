// Answers larger than the limit fail with a clear error while they arrive,
// whether their length is announced or not. A small HTTP server on loopback
// plays the service.

#include <QTcpServer>
#include <QTcpSocket>
#include <QJsonArray>
#include <QTimer>
#include <QtTest>

#include "app/service_config.h"
#include "services/api/api_service.h"
#include "support/run_task.h"

using testing_support::runTask;

namespace {

// Answers every request with `head` and then `bodyBytes` bytes of JSON text,
// written as the connection drains.
class BigAnswerServer : public QObject {
public:
    BigAnswerServer(QByteArray head, qint64 bodyBytes) : head_(std::move(head)), bodyBytes_(bodyBytes) {
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) serve(socket);
        });
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/").arg(server_.serverPort()); }
    bool clientLeft = false;

private:
    void serve(QTcpSocket* socket) {
        auto sent = std::make_shared<qint64>(0);
        auto started = std::make_shared<bool>(false);
        auto more = [this, socket, sent] {
            const QByteArray chunk(1 << 20, ' ');
            while (*sent < bodyBytes_ && socket->bytesToWrite() < 4 * chunk.size()) {
                const qint64 n = std::min<qint64>(chunk.size(), bodyBytes_ - *sent);
                socket->write(chunk.constData(), n);
                *sent += n;
            }
            if (*sent >= bodyBytes_) socket->disconnectFromHost();
        };
        connect(socket, &QTcpSocket::readyRead, socket, [socket, started, more, this] {
            socket->readAll();
            if (std::exchange(*started, true)) return;
            socket->write(head_);
            socket->write("{\"success\":true,\"data\":\"");
            more();
        });
        connect(socket, &QTcpSocket::bytesWritten, socket, [started, more] {
            if (*started) more();
        });
        connect(socket, &QTcpSocket::disconnected, socket, [this, socket, sent] {
            clientLeft = *sent < bodyBytes_;
            socket->deleteLater();
        });
    }

    QTcpServer server_;
    QByteArray head_;
    qint64 bodyBytes_;
};

// Answers every request with a body that arrives one byte every 100 ms:
// complete after `bytes` bytes, or never when negative; with `silent`, the
// body's first byte comes and then nothing more.
class TrickleServer : public QObject {
public:
    explicit TrickleServer(int bytes, bool silent = false) : bytes_(bytes), silent_(silent) {
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) serve(socket);
        });
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/").arg(server_.serverPort()); }

private:
    void serve(QTcpSocket* socket) {
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            socket->readAll();
            if (socket->property("answering").toBool()) return;
            socket->setProperty("answering", true);
            const QByteArray length = bytes_ < 0 ? QByteArray("1000000") : QByteArray::number(bytes_ + 2);
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + length + "\r\n\r\n[");
            if (silent_) return;
            auto* tick = new QTimer(socket);
            connect(tick, &QTimer::timeout, socket, [this, socket, tick, sent = 0]() mutable {
                if (bytes_ >= 0 && sent == bytes_) {
                    socket->write("]");
                    tick->stop();
                    return;
                }
                socket->write(" ");
                ++sent;
            });
            tick->start(100);
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QTcpServer server_;
    int bytes_;
    bool silent_;
};

}  // namespace

class TestApiReplyLimit : public QObject {
    Q_OBJECT
private slots:
    void oversizedAnswerFails_data() {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<qint64>("bodyBytes");
        QTest::addColumn<bool>("beforeTheBody");  // stopped on the announced length alone
        const qint64 over = api::ApiService::kMaxReplyBytes + (1 << 20);
        QTest::newRow("announced length")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                          QByteArray::number(over) + "\r\n\r\n")
            << over << true;
        QTest::newRow("no length, until the connection closes")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n") << over << false;
    }
    void oversizedAnswerFails() {
        QFETCH(QByteArray, head);
        QFETCH(qint64, bodyBytes);
        QFETCH(bool, beforeTheBody);
        BigAnswerServer server(head, bodyBytes);
        api::ApiService api(server.baseUrl());
        try {
            runTask(api.login(auth::AuthRequest{"op@example.com", "pw", "webchat"}));
            QFAIL("an oversized answer must fail");
        } catch (const core::TransportError& e) {
            QCOMPARE(e.reason(), QStringLiteral("the answer is larger than the limit of 64 MB"));
            QVERIFY(!e.response());
        }
        // The program hung up long before the server was done.
        if (beforeTheBody) QTRY_VERIFY(server.clientLeft);
    }

    // A request (here a sign-in) has a deadline and a transfer time-out: an
    // answer still arriving at its deadline, or with no bytes moving for the
    // time-out, fails as not answered in time; a slow one whose bytes keep
    // moving, done before its deadline, is read whole.
    void limits_data() {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<int>("transferMs");
        QTest::addColumn<int>("deadlineMs");
        QTest::addColumn<bool>("inTime");
        QTest::newRow("still arriving at the deadline") << -1 << false << 30000 << 1500 << false;
        QTest::newRow("done before the deadline") << 3 << false << 30000 << 1500 << true;
        QTest::newRow("silent for the transfer time-out") << -1 << true << 1000 << 30000 << false;
        QTest::newRow("slow, bytes moving, longer than the time-out") << 25 << false << 1000 << 30000 << true;
    }
    void limits() {
        QFETCH(int, bytes);
        QFETCH(bool, silent);
        QFETCH(int, transferMs);
        QFETCH(int, deadlineMs);
        QFETCH(bool, inTime);
        TrickleServer server(bytes, silent);
        api::ApiService api(server.baseUrl());
        const auto ask = [&] {
            return api.sendForText("POST", QStringLiteral("v1/tokens"), {}, QByteArray("{}"),
                                   std::chrono::milliseconds(transferMs), std::chrono::milliseconds(deadlineMs));
        };
        if (inTime) {
            QCOMPARE(runTask(ask(), 10000).value.toArray().size(), 0);
            return;
        }
        try {
            runTask(ask(), 10000);
            QFAIL("an answer past its limits must fail");
        } catch (const core::TransportError& e) {
            QCOMPARE(e.reason(), QStringLiteral("no answer in time"));
            QVERIFY(!e.response());
        }
    }
};

QTEST_GUILESS_MAIN(TestApiReplyLimit)
#include "test_api_reply_limit.moc"
