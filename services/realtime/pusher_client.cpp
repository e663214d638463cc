#include "services/realtime/pusher_client.h"

#include <QCoro/QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

#include "app/async.h"

namespace realtime {

namespace {
// Data arrives as a JSON text (protocol 7) or, from lenient servers, as an object.
QJsonObject dataObject(const QJsonValue& data) {
    if (data.isObject()) return data.toObject();
    if (data.isString()) return QJsonDocument::fromJson(data.toString().toUtf8()).object();
    return {};
}
QString dataText(const QJsonValue& data) {
    if (data.isString()) return data.toString();
    if (data.isObject()) return QString::fromUtf8(QJsonDocument(data.toObject()).toJson(QJsonDocument::Compact));
    if (data.isArray()) return QString::fromUtf8(QJsonDocument(data.toArray()).toJson(QJsonDocument::Compact));
    return {};
}
}  // namespace

PusherClient::PusherClient(Options options, ConnectionErrorHandler onError, QObject* parent)
    : QObject(parent), options_(std::move(options)), onError_(std::move(onError)) {
    activityTimer_.setSingleShot(true);
    pongTimer_.setSingleShot(true);
    reconnectTimer_.setSingleShot(true);
    connect(&activityTimer_, &QTimer::timeout, this, [this] {
        send(QStringLiteral("pusher:ping"), {});
        pongTimer_.start(options_.pongTimeout);
    });
    connect(&pongTimer_, &QTimer::timeout, this, [this] { failure(QStringLiteral("the server stopped answering")); });
    connect(&reconnectTimer_, &QTimer::timeout, this, &PusherClient::connectToServer);
}

PusherClient::~PusherClient() {
    closingOnPurpose_ = true;
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
    }
}

QUrl PusherClient::connectionUrl() const {
    QUrl url;
    url.setScheme(options_.tls ? QStringLiteral("wss") : QStringLiteral("ws"));
    url.setHost(options_.host);
    url.setPort(options_.port);
    url.setPath(QStringLiteral("/app/") + options_.key);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("client"), QString::fromLatin1(kClientName));
    query.addQueryItem(QStringLiteral("version"), QStringLiteral(ASSISTANT_VERSION));
    query.addQueryItem(QStringLiteral("protocol"), QString::number(kProtocol));
    url.setQuery(query);
    return url;
}

void PusherClient::setState(State s) {
    if (s == state_) return;
    state_ = s;
    emit stateChanged(s);
}

void PusherClient::connectToServer() {
    reconnectTimer_.stop();
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
        socket_.release()->deleteLater();
    }
    closingOnPurpose_ = false;
    socketId_.clear();
    for (auto& c : channels_) c.subscribed = false;
    ++connectionSerial_;
    awaitingFirstMessage_ = true;
    setState(State::Connecting);
    socket_ = std::make_unique<QWebSocket>();
    connect(socket_.get(), &QWebSocket::textMessageReceived, this,
            [this](const QString& text) { app::guard([&] { onTextMessage(text); }); });
    connect(socket_.get(), &QWebSocket::disconnected, this, [this] { app::guard([&] { onSocketClosed(); }); });
    connect(socket_.get(), qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this](QAbstractSocket::SocketError) {
        app::guard([&] { failure(socket_ ? socket_->errorString() : QStringLiteral("socket error")); });
    });
    socket_->open(connectionUrl());
}

QCoro::Task<bool> PusherClient::connectAndWait() {
    QPointer<PusherClient> self(this);
    connectToServer();
    const auto result = co_await qCoro(this, &PusherClient::firstMessageOrFailure);
    co_return self && result;
}

void PusherClient::disconnectFromServer() {
    closingOnPurpose_ = true;
    reconnectTimer_.stop();
    activityTimer_.stop();
    pongTimer_.stop();
    if (socket_) socket_->close();
    setState(State::Disconnected);
}

void PusherClient::onSocketClosed() {
    activityTimer_.stop();
    pongTimer_.stop();
    if (closingOnPurpose_) {
        setState(State::Disconnected);
        return;
    }
    failure(QStringLiteral("the connection was closed"));
}

void PusherClient::failure(const QString& error) {
    if (closingOnPurpose_) return;
    lastError_ = error;
    activityTimer_.stop();
    pongTimer_.stop();
    if (awaitingFirstMessage_) {
        awaitingFirstMessage_ = false;
        emit firstMessageOrFailure(false);
    }
    const bool firstReport = !reconnectTimer_.isActive();
    setState(State::Unavailable);
    scheduleReconnect();
    // One report per broken connection, not one per socket signal.
    if (firstReport && onError_) onError_(error, [self = QPointer<PusherClient>(this)] {
        if (self) self->scheduleReconnect();
    });
}

void PusherClient::scheduleReconnect() {
    if (closingOnPurpose_ || reconnectTimer_.isActive()) return;
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
        socket_.release()->deleteLater();
    }
    reconnectTimer_.start(options_.reconnectDelay);
}

void PusherClient::restartActivityTimer() {
    pongTimer_.stop();
    activityTimer_.start(serverActivityTimeout_.count() > 0 ? serverActivityTimeout_ : options_.activityTimeout);
}

void PusherClient::send(const QString& event, const QJsonObject& data) {
    if (!socket_ || state_ != State::Connected) return;
    const QJsonObject message{{QStringLiteral("event"), event}, {QStringLiteral("data"), data}};
    socket_->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void PusherClient::onTextMessage(const QString& text) {
    restartActivityTimer();
    if (awaitingFirstMessage_) {
        awaitingFirstMessage_ = false;
        emit firstMessageOrFailure(true);
    }
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject()) {
        lastError_ = QStringLiteral("a message that is not a JSON object");
        return;
    }
    const QJsonObject message = doc.object();
    const QString event = message.value(QLatin1String("event")).toString();
    const QJsonValue data = message.value(QLatin1String("data"));

    if (event == QLatin1String("pusher:connection_established")) {
        const QJsonObject d = dataObject(data);
        socketId_ = d.value(QLatin1String("socket_id")).toString();
        const int timeout = d.value(QLatin1String("activity_timeout")).toInt(0);
        serverActivityTimeout_ = std::chrono::milliseconds(qint64(timeout) * 1000);
        if (socketId_.isEmpty()) {
            failure(QStringLiteral("the server sent no socket id"));
            return;
        }
        setState(State::Connected);
        restartActivityTimer();
        emit connectionEstablished(socketId_);
        // Every channel the application did not leave is subscribed again, with a fresh authorization.
        for (qsizetype i = 0; i < channels_.size(); ++i) authorizeAndSubscribe(channels_[i]);
        return;
    }
    if (event == QLatin1String("pusher:ping")) {
        send(QStringLiteral("pusher:pong"), {});
        return;
    }
    if (event == QLatin1String("pusher:pong")) return;
    if (event == QLatin1String("pusher:error")) {
        const QJsonObject d = dataObject(data);
        lastError_ = d.value(QLatin1String("message")).toString(QStringLiteral("error"));
        emit errorReceived(lastError_);
        return;
    }
    const QString channelName = message.value(QLatin1String("channel")).toString();
    Channel* channel = find(channelName);
    if (!channel) return;
    if (event == QLatin1String("pusher_internal:subscription_succeeded")) {
        channel->subscribed = true;
        emit subscribed(channelName);
        return;
    }
    if (event == QLatin1String("pusher:subscription_error")) {
        channel->subscribed = false;
        emit subscriptionError(channelName, dataText(data));
        return;
    }
    if (channel->unsubscribed) return;
    const auto handlers = channel->handlers.value(event);
    const QString payload = dataText(data);
    for (const auto& h : handlers) app::guard([&] { h(payload); });
}

PusherClient::Channel* PusherClient::find(const QString& name) {
    for (auto& c : channels_)
        if (c.name == name) return &c;
    return nullptr;
}

bool PusherClient::isSubscribed(const QString& channel) const {
    for (const auto& c : channels_)
        if (c.name == channel) return c.subscribed && !c.unsubscribed;
    return false;
}

void PusherClient::subscribePrivate(const QString& name, const QByteArray& authorization) {
    Channel* c = find(name);
    if (!c) {
        channels_.push_back(Channel{name, authorization, false, false, 0, {}});
        c = &channels_.last();
    } else {
        c->authorization = authorization;
        c->unsubscribed = false;
    }
    if (state_ == State::Connected) authorizeAndSubscribe(*c);
}

void PusherClient::unsubscribe(const QString& name) {
    Channel* c = find(name);
    if (!c) return;
    if (state_ == State::Connected) send(QStringLiteral("pusher:unsubscribe"), {{QStringLiteral("channel"), name}});
    c->unsubscribed = true;
    c->subscribed = false;
}

void PusherClient::bind(const QString& channel, const QString& event, EventHandler handler) {
    if (Channel* c = find(channel)) c->handlers[event].push_back(std::move(handler));
}

// Authorises the channel for this connection's socket id, then subscribes.
void PusherClient::authorizeAndSubscribe(Channel& channel) {
    if (channel.unsubscribed || socketId_.isEmpty()) return;
    QNetworkRequest request{QUrl(options_.authEndpoint)};
    request.setRawHeader("Authorization", channel.authorization);
    request.setRawHeader("content-type", "application/x-www-form-urlencoded");
    request.setTransferTimeout(int(options_.authTimeout.count()));
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("socket_id"), socketId_);
    form.addQueryItem(QStringLiteral("channel_name"), channel.name);
    const QByteArray body = form.toString(QUrl::FullyEncoded).toUtf8();
    QNetworkReply* reply = network_.post(request, body);
    const QString name = channel.name;
    const quint64 serial = connectionSerial_;
    const quint64 attempt = ++channel.authAttempt;
    connect(reply, &QNetworkReply::finished, this, [this, reply, name, serial, attempt] {
        reply->deleteLater();
        app::guard([&] {
            Channel* c = find(name);
            // An answer for an older connection or an older attempt is of no use.
            if (!c || c->unsubscribed || serial != connectionSerial_ || attempt != c->authAttempt ||
                state_ != State::Connected)
                return;
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
            const QJsonValue auth = doc.object().value(QLatin1String("auth"));
            if (reply->error() != QNetworkReply::NoError || status != 200 || !doc.isObject() || !auth.isString()) {
                const QString why = status ? QStringLiteral("authorization answered %1").arg(status)
                                           : QStringLiteral("authorization failed: %1").arg(reply->errorString());
                emit subscriptionError(name, doc.isObject() || status ? why : why + QStringLiteral(" (unreadable)"));
                return;
            }
            send(QStringLiteral("pusher:subscribe"),
                 {{QStringLiteral("channel"), name}, {QStringLiteral("auth"), auth.toString()}});
        });
    });
}

}  // namespace realtime
