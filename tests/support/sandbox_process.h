#pragma once
// The sandbox service as a real process on loopback, for integration tests.

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTimer>
#include <stdexcept>

#include "app/service_config.h"

namespace testing_support {

class SandboxProcess {
public:
    explicit SandboxProcess(QStringList args = {}) {
        const QString bin = qEnvironmentVariable("ASSISTANT_BIN_DIR") + QStringLiteral("/assistant_sandbox");
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start(bin, QStringList{QStringLiteral("--http-port"), QStringLiteral("0"), QStringLiteral("--ws-port"),
                                        QStringLiteral("0")} + args);
        if (!process_.waitForStarted(10000)) throw std::runtime_error("the sandbox did not start");
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(15000))
                throw std::runtime_error(("the sandbox is not ready: " + process_.readAllStandardError()).toStdString());
        }
        info = QJsonDocument::fromJson(process_.readLine()).object();
        if (!info.value(QStringLiteral("ready")).toBool()) throw std::runtime_error("the sandbox's ready line is unreadable");
    }
    ~SandboxProcess() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
    }

    QString apiBaseUrl() const { return info.value(QStringLiteral("apiBaseUrl")).toString(); }
    QString adminBaseUrl() const { return info.value(QStringLiteral("adminBaseUrl")).toString(); }
    QString email() const { return info.value(QStringLiteral("email")).toString(); }
    QString password() const { return info.value(QStringLiteral("password")).toString(); }
    qint64 userId() const { return info.value(QStringLiteral("userId")).toInteger(); }

    // The environment that points the real program at this sandbox, its data in `dataDir`.
    QProcessEnvironment programEnvironment(const QString& dataDir) const {
        auto env = QProcessEnvironment::systemEnvironment();
        const app::ServiceConfig c = config();
        env.insert(QStringLiteral("ASSISTANT_API_BASE_URL"), c.apiBaseUrl);
        env.insert(QStringLiteral("ASSISTANT_REALTIME_HOST"), c.realtimeHost);
        env.insert(QStringLiteral("ASSISTANT_REALTIME_PORT"), QString::number(c.realtimePort));
        env.insert(QStringLiteral("ASSISTANT_REALTIME_TLS"), c.realtimeTls ? QStringLiteral("1") : QStringLiteral("0"));
        env.insert(QStringLiteral("ASSISTANT_REALTIME_KEY"), c.realtimeKey);
        env.insert(QStringLiteral("ASSISTANT_CABINET_URL"), c.cabinetUrl);
        env.insert(QStringLiteral("ASSISTANT_HELP_URL"), c.helpUrl);
        env.insert(QStringLiteral("ASSISTANT_UPDATE_FEED_URL"), c.updateFeedUrl);
        env.insert(QStringLiteral("ASSISTANT_DATA_DIR"), dataDir);
        return env;
    }

    // The program's service settings pointed at this sandbox.
    app::ServiceConfig config() const {
        app::ServiceConfig c = app::ServiceConfig::defaults();
        c.apiBaseUrl = apiBaseUrl();
        c.realtimeHost = info.value(QStringLiteral("realtimeHost")).toString();
        c.realtimePort = info.value(QStringLiteral("realtimePort")).toInt();
        c.realtimeTls = info.value(QStringLiteral("realtimeTls")).toBool();
        c.realtimeKey = info.value(QStringLiteral("appKey")).toString();
        c.cabinetUrl = info.value(QStringLiteral("cabinetUrl")).toString();
        c.helpUrl = info.value(QStringLiteral("helpUrl")).toString();
        c.updateFeedUrl = info.value(QStringLiteral("feedUrl")).toString();
        return c;
    }

    struct Answer {
        int status = 0;
        QJsonValue body;
    };
    // A request to the sandbox's admin API ("faults", "requests", "lists" …).
    Answer admin(const QByteArray& method, const QString& path, const QJsonValue& body = QJsonValue()) {
        return request(method, QUrl(adminBaseUrl() + path), body);
    }
    Answer request(const QByteArray& method, const QUrl& url, const QJsonValue& body = QJsonValue(),
                   const QList<QPair<QByteArray, QByteArray>>& headers = {}) {
        QNetworkRequest r(url);
        r.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        for (const auto& [k, v] : headers) r.setRawHeader(k, v);
        QByteArray payload;
        if (body.isObject()) payload = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
        if (body.isArray()) payload = QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
        QNetworkReply* reply = payload.isEmpty() ? network_.sendCustomRequest(r, method)
                                                 : network_.sendCustomRequest(r, method, payload);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(15000, &loop, &QEventLoop::quit);
        loop.exec();
        Answer a;
        a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray bytes = reply->readAll();
        const QJsonDocument doc = QJsonDocument::fromJson(bytes);
        a.body = doc.isObject() ? QJsonValue(doc.object()) : doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(QString::fromUtf8(bytes));
        reply->deleteLater();
        return a;
    }

    QJsonObject info;

private:
    QProcess process_;
    QNetworkAccessManager network_;
};

}  // namespace testing_support
