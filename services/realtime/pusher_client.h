#pragma once
// A client of the Pusher Channels protocol, version 7, over a websocket:
// connection states, private channels authorised over HTTP, event binding,
// keep-alive pings and reconnection with resubscription, both with growing
// delays while the failures go on.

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
#include <optional>

#include "core/paced_queue.h"

namespace realtime {

// Delays between attempts while they keep failing: `base`, doubled after each
// failure up to `max`, each cut by a random share of up to `jitter` so that
// clients that lost the server together do not all come back at once.
struct Backoff {
    std::chrono::milliseconds base{5'000};
    std::chrono::milliseconds max{60'000};
    double jitter = 0.2;
    int failures = 0;

    // Counts one more failure and gives the wait before the next attempt;
    // `random` is in [0, 1).
    std::chrono::milliseconds next(double random);
    void reset() { failures = 0; }
};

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
        // First delay after a failure; it doubles with each further failure up to maxReconnectDelay.
        std::chrono::milliseconds reconnectDelay{5'000};
        std::chrono::milliseconds maxReconnectDelay{60'000};
        double reconnectJitter = 0.2;
        // From opening the socket to "pusher:connection_established"; longer counts as a failure.
        std::chrono::milliseconds connectTimeout{15'000};
        std::chrono::milliseconds authTimeout{30'000};
        // How long channel events may run in one turn of the event loop; a
        // burst beyond it is delivered over the next turns, in order.
        std::chrono::milliseconds eventTimePerTurn{4};
    };

    // Called on a connection failure with the error text and an action that
    // makes the client reconnect.
    using ConnectionErrorHandler = std::function<void(const QString& error, std::function<void()> refresh)>;
    using EventHandler = std::function<void(const QString& data)>;
    // Asked once when the authorization endpoint refuses a channel's
    // "Authorization" value (401): gives a renewed value to retry with at once.
    using AuthorizationRenewal = std::function<QCoro::Task<std::optional<QByteArray>>(QByteArray rejected)>;

    static constexpr const char* kClientName = "zentaly-assistant-qt";
    static constexpr int kProtocol = 7;

    explicit PusherClient(Options options, ConnectionErrorHandler onError = {}, QObject* parent = nullptr);
    ~PusherClient() override;

    // wss://host:port/app/<key>?client=…&version=…&protocol=7
    QUrl connectionUrl() const;

    // Connects (pending) and returns true once the server established the
    // connection, false when this first attempt failed (reconnection goes on).
    QCoro::Task<bool> connectAndWait();
    void connectToServer();
    // Closes on the application's request: no reconnection follows.
    void disconnectFromServer();

    // A private channel; "Authorization" for its authorization is fixed now.
    void subscribePrivate(const QString& channel, const QByteArray& authorization);
    void unsubscribe(const QString& channel);
    void bind(const QString& channel, const QString& event, EventHandler handler);
    void setAuthorizationRenewal(AuthorizationRenewal renewal) { renewal_ = std::move(renewal); }

    State state() const { return state_; }
    QString socketId() const { return socketId_; }
    QString lastError() const { return lastError_; }
    bool isSubscribed(const QString& channel) const;

signals:
    void stateChanged(realtime::PusherClient::State state);
    void connectionEstablished(const QString& socketId);
    void attemptFinished(bool connected);
    // An authorization for the channel is requested (first try or a retry).
    void subscribing(const QString& channel);
    void subscribed(const QString& channel);
    // A refused or failed subscription; a retry follows after the back-off.
    void subscriptionError(const QString& channel, const QString& error);
    void errorReceived(const QString& error);

private:
    struct Channel {
        QString name;
        QByteArray authorization;
        bool subscribed = false;
        bool unsubscribed = false;  // by the application: never resubscribe
        quint64 authAttempt = 0;
        Backoff retry;
        // A 401 already led to a renewal: the next one waits for the back-off.
        bool renewed = false;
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
    void onAuthorizationAnswer(QNetworkReply* reply, const QString& name, quint64 serial, quint64 attempt);
    QCoro::Task<> renewAndRetry(QString name, QByteArray rejected, quint64 serial, quint64 attempt);
    void subscriptionFailed(Channel& channel, const QString& error);
    bool isCurrentAttempt(const Channel* channel, quint64 serial, quint64 attempt) const;
    Backoff newBackoff() const;
    Channel* find(const QString& name);

    Options options_;
    ConnectionErrorHandler onError_;
    std::unique_ptr<QWebSocket> socket_;
    QNetworkAccessManager network_;
    AuthorizationRenewal renewal_;
    QTimer activityTimer_, pongTimer_, reconnectTimer_, connectTimer_;
    Backoff reconnectBackoff_;
    std::chrono::milliseconds serverActivityTimeout_{0};
    State state_ = State::Initialized;
    QString socketId_;
    QString lastError_;
    bool awaitingFirstAttempt_ = false;
    bool closingOnPurpose_ = false;
    quint64 connectionSerial_ = 0;
    QList<Channel> channels_;
    core::PacedQueue events_;
};

}  // namespace realtime
