#pragma once
// A client of the Pusher Channels protocol, version 7, over a websocket:
// connection states, private channels authorised over HTTP, event binding,
// keep-alive pings and reconnection with resubscription.

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <chrono>
#include <functional>
#include <memory>

namespace realtime {

class PusherClient : public QObject {
    Q_OBJECT
public:
    enum class State { Initialized, Connecting, Connected, Unavailable, Disconnected };

    struct Options {
        QString host;
        int port = 6001;
        bool tls = true;
        QString key;
        QString authEndpoint;  // absolute URL of the channel authorization
        // Protocol timings; tests shorten them.
        std::chrono::milliseconds activityTimeout{120'000};  // when the server names none
        std::chrono::milliseconds pongTimeout{30'000};
        std::chrono::milliseconds reconnectDelay{5'000};
        std::chrono::milliseconds authTimeout{30'000};
    };

    // Called on a connection failure with the error text and an action that
    // makes the client reconnect.
    using ConnectionErrorHandler = std::function<void(const QString& error, std::function<void()> refresh)>;
    using EventHandler = std::function<void(const QString& data)>;

    static constexpr const char* kClientName = "zentaly-assistant-qt";
    static constexpr int kProtocol = 7;

    explicit PusherClient(Options options, ConnectionErrorHandler onError = {}, QObject* parent = nullptr);
    ~PusherClient() override;

    // wss://host:port/app/<key>?client=…&version=…&protocol=7
    QUrl connectionUrl() const;

    // Connects (pending) and returns when the first message arrived or the attempt failed.
    QCoro::Task<bool> connectAndWait();
    void connectToServer();
    // Closes on the application's request: no reconnection follows.
    void disconnectFromServer();

    // A private channel; "Authorization" for its authorization is fixed now.
    void subscribePrivate(const QString& channel, const QByteArray& authorization);
    void unsubscribe(const QString& channel);
    void bind(const QString& channel, const QString& event, EventHandler handler);

    State state() const { return state_; }
    QString socketId() const { return socketId_; }
    QString lastError() const { return lastError_; }
    bool isSubscribed(const QString& channel) const;

signals:
    void stateChanged(realtime::PusherClient::State state);
    void connectionEstablished(const QString& socketId);
    void firstMessageOrFailure(bool connected);
    void subscribed(const QString& channel);
    void subscriptionError(const QString& channel, const QString& error);
    void errorReceived(const QString& error);

private:
    struct Channel {
        QString name;
        QByteArray authorization;
        bool subscribed = false;
        bool unsubscribed = false;  // by the application: never resubscribe
        quint64 authAttempt = 0;
        QHash<QString, QList<EventHandler>> handlers;
    };

    void setState(State s);
    void onTextMessage(const QString& text);
    void onSocketClosed();
    void failure(const QString& error);
    void scheduleReconnect();
    void restartActivityTimer();
    void send(const QString& event, const QJsonObject& data);
    void authorizeAndSubscribe(Channel& channel);
    Channel* find(const QString& name);

    Options options_;
    ConnectionErrorHandler onError_;
    std::unique_ptr<QWebSocket> socket_;
    QNetworkAccessManager network_;
    QTimer activityTimer_, pongTimer_, reconnectTimer_;
    std::chrono::milliseconds serverActivityTimeout_{0};
    State state_ = State::Initialized;
    QString socketId_;
    QString lastError_;
    bool awaitingFirstMessage_ = false;
    bool closingOnPurpose_ = false;
    quint64 connectionSerial_ = 0;
    QList<Channel> channels_;
};

}  // namespace realtime
