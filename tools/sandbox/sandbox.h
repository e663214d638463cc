// The sandbox service: REST API, channel authorization, update feed and
// admin API on one HTTP port, the realtime server on another.
#pragma once

#include "realtime_server.h"
#include "store.h"

#include <QAbstractHttpServer>
#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrlQuery>

#include <functional>
#include <optional>

namespace sandbox {

struct Config {
    quint16 httpPort = 0;
    quint16 wsPort = 0;
    QString dataset = QStringLiteral("demo");
    quint32 seed = 1;
    QString appKey = QStringLiteral("zentaly-assistant");
    QString appSecret = QStringLiteral("sandbox-secret");
    QList<Account> accounts;
    qint64 accessTtl = 24 * 3600;
    qint64 refreshTtl = 30 * 24 * 3600;
    int activityTimeout = 120;
    int pongTimeout = 30;
    int generateDelayMs = 0;
    QString appcastVersion = QStringLiteral("1.0.0");
    qint64 maxBodyBytes = 1024 * 1024;
    QString tlsCert;
    QString tlsKey;
    bool verbose = false;
};

struct Request {
    QString method;
    QString path;  // decoded
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers;  // lower-case names
    QByteArray body;
    QHostAddress peer;
    QByteArray header(const char* name) const { return headers.value(QByteArray(name)); }
};

struct Reply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    int delayMs = 0;

    static Reply json(const QJsonValue& value, int status = 200);
    static Reply error(int status, const QString& message);
    static Reply content(QByteArray body, QByteArray contentType, int status = 200);
};

struct FaultRule {
    int id = 0;
    QString pattern;
    QRegularExpression regex;
    QString method;                // empty: any
    std::optional<int> status;     // none: only delay
    std::optional<QJsonValue> body;
    int delayMs = 0;
    std::optional<int> remaining;  // for the next K requests
    std::optional<double> share;   // or for this share of them
    int hits = 0;
    QJsonObject toJson() const;
};

class Sandbox : public QAbstractHttpServer {
    Q_OBJECT
public:
    explicit Sandbox(Config config, QObject* parent = nullptr);

    bool start(QString* error);
    QJsonObject readyInfo() const;

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    using Handler = std::function<Reply(const Request&, const QStringList&)>;
    struct Route {
        QString method;
        QRegularExpression pattern;
        Handler handler;
    };
    struct Caller {
        Account account;
        TokenInfo token;
    };

    void route(const char* method, const QString& pattern, Handler handler);
    Reply dispatch(const Request& request);
    std::optional<FaultRule> matchFault(const Request& request);
    void write(const QHttpServerRequest& request, QTcpSocket* socket, const Reply& reply);
    QJsonObject describeTokens(const Request& request) const;
    void logRequest(const Request& request, const Reply& reply, const FaultRule* fault, const QJsonObject& tokens);

    void addApiRoutes();
    void addPageRoutes();
    void addAdminRoutes();

    std::optional<Caller> authenticate(const Request& request, Reply* failure) const;
    QJsonObject issueTokens(const Account& account);
    const Account* account(qint64 id) const;
    QString apiBase() const { return baseUrl_ + QStringLiteral("/api/"); }
    QByteArray appcastXml() const;

    // Sends a "quickResponseList" or "quickResponse" event for the change
    // to every operator's channel; returns how many sockets got it.
    int emitChange(const QString& type, const QuickList& list, const Response* response);
    void resetFaults();
    QJsonObject faultsJson() const;
    QJsonObject configJson() const;

    Config config_;
    Store store_;
    Tokens tokens_;
    RealtimeServer* realtime_ = nullptr;
    QList<Route> routes_;
    QString baseUrl_;
    quint16 httpPort_ = 0;

    int latencyMs_ = 0;
    QList<FaultRule> faultRules_;
    int nextFaultId_ = 1;
    QRandomGenerator faultRng_;

    QString appcastVersion_;
    QString appcastNotes_;
    qint64 appcastDate_ = 0;

    QJsonArray requestLog_;
    qint64 requestSeq_ = 0;
};

// Helpers shared by the route files.
Reply envelope(const QJsonValue& data);
// Reads the body as a JSON object; on failure returns the error reply.
std::optional<Reply> readJsonObject(const Request& request, QJsonObject* out);
bool isInteger(const QJsonValue& value);
QRegularExpression globToRegex(const QString& glob);

}  // namespace sandbox
