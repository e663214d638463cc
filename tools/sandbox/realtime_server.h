// A realtime server speaking the Pusher Channels protocol, version 7.
#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QSslConfiguration>
#include <QStringList>

#include <optional>

class QTimer;
class QWebSocket;
class QWebSocketServer;

namespace sandbox {

class RealtimeServer : public QObject {
    Q_OBJECT
public:
    struct Settings {
        QString appKey;
        QString appSecret;
        int activityTimeout = 120;  // seconds; 0 leaves it out of the handshake and never pings
        int pongTimeout = 30;       // seconds a client has to answer the server's ping
    };

    RealtimeServer(Settings settings, QObject* parent = nullptr);
    ~RealtimeServer() override;

    bool listen(quint16 port, const std::optional<QSslConfiguration>& tls, QString* error);
    quint16 port() const { return port_; }
    Settings& settings() { return settings_; }

    // "<key>:<HMAC-SHA256 hex of 'socket_id:channel_name'>"
    QString signature(const QString& socketId, const QString& channel) const;

    // Sends the event to every connection subscribed to `channel`; returns how many.
    int broadcast(const QString& channel, const QString& event, const QString& data);
    int closeAll(int code, const QString& reason, bool abort);
    bool setRefusing(bool refusing, QString* error);
    bool refusing() const { return refusing_; }
    void setAnswerPings(bool answer) { answerPings_ = answer; }
    bool answerPings() const { return answerPings_; }

    QJsonArray connections() const;
    QJsonArray messages(qint64 since) const;
    qint64 lastMessageSeq() const { return messageSeq_; }
    void clearMessages() { messages_ = QJsonArray(); }

private:
    struct Connection {
        QWebSocket* socket = nullptr;
        QString socketId;
        QString url;
        QStringList channels;
        QTimer* idle = nullptr;
        bool awaitingPong = false;
        qint64 connectedAtMs = 0;
    };

    void accept(QWebSocket* socket);
    void refuse(QWebSocket* socket, int code, const QString& message);
    void onText(Connection& c, const QString& text);
    void subscribe(Connection& c, const QJsonObject& data);
    void onIdle(Connection& c);
    void restartIdle(Connection& c);
    void send(Connection& c, const QJsonObject& message);
    void sendError(Connection& c, const QString& message, const QJsonValue& code = QJsonValue());
    void record(const QString& direction, const QString& socketId, const QJsonValue& message);

    Settings settings_;
    QWebSocketServer* server_ = nullptr;
    std::optional<QSslConfiguration> tls_;
    quint16 port_ = 0;
    bool refusing_ = false;
    bool answerPings_ = true;
    QHash<QWebSocket*, Connection> connections_;
    QJsonArray messages_;
    qint64 messageSeq_ = 0;
};

}  // namespace sandbox
