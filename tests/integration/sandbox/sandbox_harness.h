// Starts assistant_sandbox as a real process on free loopback ports and talks
// to it over HTTP and websockets.
#pragma once

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslConfiguration>
#include <QTest>
#include <QUrlQuery>
#include <QWebSocket>

#include <functional>

namespace harness {

inline QByteArray toJson(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

struct HttpResult {
    int status = 0;  // 0: no answer
    QByteArray body;
    QJsonObject json;
    QByteArray contentType;
    QString networkError;  // when there was no answer
    QString errorMessage() const { return json.value("error").toObject().value("message").toString(); }
};

// Keeps the event loop running until `done` holds or the time is up.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(5);
    }
    return true;
}

class Sandbox {
public:
    explicit Sandbox(const QStringList& args = {})
    {
        const QString bin = qEnvironmentVariable("ASSISTANT_BIN_DIR") + QStringLiteral("/assistant_sandbox");
        process_.setProgram(bin);
        process_.setArguments(args);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start();
        if (!process_.waitForStarted(10000)) {
            error = QStringLiteral("cannot start %1: %2").arg(bin, process_.errorString());
            return;
        }
        QDeadlineTimer deadline(15000);
        while (!process_.canReadLine() && !deadline.hasExpired() && process_.state() == QProcess::Running)
            process_.waitForReadyRead(100);
        if (!process_.canReadLine()) {
            error = QStringLiteral("no ready line; stderr: %1").arg(QString::fromUtf8(process_.readAllStandardError()));
            return;
        }
        ready = QJsonDocument::fromJson(process_.readLine()).object();
        if (!ready.value("ready").toBool())
            error = QStringLiteral("the ready line is not JSON with \"ready\": true");
    }

    ~Sandbox()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(5000))
                process_.kill();
            process_.waitForFinished(2000);
        }
    }

    bool ok() const { return error.isEmpty(); }
    bool running() const { return process_.state() == QProcess::Running; }
    QString api(const QString& path) const { return ready.value("apiBaseUrl").toString() + path; }
    QString admin(const QString& path) const { return ready.value("adminBaseUrl").toString() + path; }
    QString root(const QString& path) const
    {
        const QString admin = ready.value("adminBaseUrl").toString();
        return admin.left(admin.size() - int(strlen("sandbox/"))) + path;
    }
    QUrl realtimeUrl(const QString& key, const QString& query = QStringLiteral("protocol=7&client=test&version=1")) const
    {
        return QUrl(QStringLiteral("%1://127.0.0.1:%2/app/%3?%4")
                        .arg(ready.value("realtimeTls").toBool() ? "wss" : "ws")
                        .arg(ready.value("realtimePort").toInt())
                        .arg(key, query));
    }
    QUrl realtimeUrl() const { return realtimeUrl(ready.value("appKey").toString()); }

    HttpResult request(const QByteArray& method, const QString& url, const QByteArray& body = {},
                       const QList<QPair<QByteArray, QByteArray>>& headers = {},
                       const QByteArray& contentType = "application/json")
    {
        QNetworkRequest req{QUrl(url)};
        if (tls)
            req.setSslConfiguration(*tls);
        if (!body.isEmpty() || method == "POST" || method == "PUT" || method == "PATCH")
            req.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        for (const auto& [name, value] : headers)
            req.setRawHeader(name, value);
        QNetworkReply* reply = nam_.sendCustomRequest(req, method, body);
        waitUntil([reply] { return reply->isFinished(); }, 20000);
        HttpResult r;
        r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        r.body = reply->readAll();
        r.json = QJsonDocument::fromJson(r.body).object();
        r.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        if (r.status == 0)
            r.networkError = reply->errorString();
        reply->deleteLater();
        return r;
    }
    HttpResult get(const QString& url, const QByteArray& token = {})
    {
        return request("GET", url, {}, token.isEmpty() ? QList<QPair<QByteArray, QByteArray>>{}
                                                       : QList<QPair<QByteArray, QByteArray>>{{"Authorization", token}});
    }
    HttpResult post(const QString& url, const QJsonObject& body, const QByteArray& token = {})
    {
        return request("POST", url, toJson(body),
                       token.isEmpty() ? QList<QPair<QByteArray, QByteArray>>{}
                                       : QList<QPair<QByteArray, QByteArray>>{{"Authorization", token}});
    }
    HttpResult adminCall(const QByteArray& method, const QString& path, const QJsonObject& body = {})
    {
        return request(method, admin(path), body.isEmpty() ? QByteArray() : toJson(body));
    }

    // Signs in the demo operator; returns the whole token record.
    QJsonObject login(const QString& email = {}, const QString& password = {})
    {
        const HttpResult r = post(api("v1/tokens"),
                                  {{"email", email.isEmpty() ? ready.value("email").toString() : email},
                                   {"password", password.isEmpty() ? ready.value("password").toString() : password},
                                   {"appId", "webchat"}});
        return r.json.value("data").toObject();
    }
    QByteArray accessToken() { return login().value("accessToken").toString().toUtf8(); }

    // Trust settings for https; connections made under the old ones are dropped.
    void setTls(const QSslConfiguration& conf)
    {
        tls = conf;
        nam_.clearConnectionCache();
    }

    QString error;
    QJsonObject ready;
    std::optional<QSslConfiguration> tls;

private:
    QProcess process_;
    QNetworkAccessManager nam_;
};

// A bare protocol client that records every message.
class Realtime {
public:
    explicit Realtime(std::optional<QSslConfiguration> tls = std::nullopt)
    {
        if (tls)
            socket.setSslConfiguration(*tls);
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
            messages.append(QJsonDocument::fromJson(text.toUtf8()).object());
        });
        QObject::connect(&socket, &QWebSocket::disconnected, [this] { closed = true; });
    }

    // Opens and waits for the first message (the handshake or an error).
    bool open(const QUrl& url)
    {
        socket.open(url);
        if (!waitUntil([this] { return !messages.isEmpty() || closed; }))
            return false;
        if (messages.isEmpty() || messages.first().value("event").toString() != "pusher:connection_established")
            return false;
        socketId = data(messages.first()).value("socket_id").toString();
        return true;
    }

    void send(const QString& event, const QJsonObject& payload)
    {
        socket.sendTextMessage(QString::fromUtf8(toJson({{"event", event}, {"data", payload}})));
    }

    // The next message named `event` after those already taken.
    std::optional<QJsonObject> next(const QString& event, int timeoutMs = 5000)
    {
        std::optional<QJsonObject> found;
        waitUntil(
            [&] {
                for (; cursor < messages.size(); ++cursor) {
                    if (messages[cursor].value("event").toString() == event) {
                        found = messages[cursor++];
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
        return found;
    }

    int count(const QString& event) const
    {
        return int(std::count_if(messages.cbegin(), messages.cend(),
                                 [&](const QJsonObject& m) { return m.value("event").toString() == event; }));
    }

    // "data" as an object, whether sent as JSON text or as an object.
    static QJsonObject data(const QJsonObject& message)
    {
        const QJsonValue d = message.value("data");
        return d.isString() ? QJsonDocument::fromJson(d.toString().toUtf8()).object() : d.toObject();
    }

    QWebSocket socket;
    QList<QJsonObject> messages;
    qsizetype cursor = 0;
    bool closed = false;
    QString socketId;
};

}  // namespace harness
