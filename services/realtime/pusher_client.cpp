#include "services/realtime/pusher_client.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QUrlQuery>
#include <algorithm>

#include "app/async.h"
#include "app/log.h"
#include "core/first_paint.h"
#include "core/worker_priority.h"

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
QString seconds(std::chrono::milliseconds d) { return QString::number(double(d.count()) / 1000.0, 'f', 1); }

// A socket's constructor loads the TLS library whatever the scheme: a plugin
// and its libraries. It is loaded once, on a worker, when the first connection
// is made: not on the window's thread, and not while the start creates its
// threads (a library being loaded holds the lock every new thread waits for).
QFuture<void> tlsLibraryLoaded() {
    static const QFuture<void> loaded = core::onWorker([] { QSslConfiguration::defaultConfiguration(); });
    return loaded;
}
}  // namespace

std::chrono::milliseconds Backoff::next(double random) {
    ++failures;
    // Doubling stops at max; the shift is bounded so it cannot overflow.
    const qint64 doubled = base.count() << std::min(failures - 1, 20);
    const qint64 capped = std::min(doubled, qint64(max.count()));
    const double cut = std::clamp(jitter, 0.0, 1.0) * std::clamp(random, 0.0, 1.0);
    return std::chrono::milliseconds(std::max<qint64>(1, qint64(double(capped) * (1.0 - cut))));
}

PusherClient::PusherClient(Options options, ConnectionErrorHandler onError, QObject* parent)
    : QObject(parent), options_(std::move(options)), onError_(std::move(onError)), events_(options_.eventTimePerTurn) {
    reconnectBackoff_ = newBackoff();
    activityTimer_.setSingleShot(true);
    pongTimer_.setSingleShot(true);
    reconnectTimer_.setSingleShot(true);
    connectTimer_.setSingleShot(true);
    connect(&activityTimer_, &QTimer::timeout, this, [this] {
        send(QStringLiteral("pusher:ping"), {});
        pongTimer_.start(options_.pongTimeout);
    });
    connect(&pongTimer_, &QTimer::timeout, this,
            [this] { app::guard([&] { failure(QStringLiteral("the server stopped answering")); }); });
    connect(&connectTimer_, &QTimer::timeout, this, [this] {
        app::guard([&] { failure(QStringLiteral("connecting timed out after %1 s").arg(seconds(options_.connectTimeout))); });
    });
    connect(&reconnectTimer_, &QTimer::timeout, this, [this] { app::guard([&] { connectToServer(); }); });
}

Backoff PusherClient::newBackoff() const {
    Backoff b;
    b.base = options_.reconnectDelay;
    b.max = std::max(options_.maxReconnectDelay, options_.reconnectDelay);
    b.jitter = options_.reconnectJitter;
    return b;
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
    setState(State::Connecting);
    // A server that takes the connection but never completes the handshake
    // would otherwise keep the client pending for good.
    connectTimer_.start(options_.connectTimeout);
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
    awaitingFirstAttempt_ = true;
    co_await core::firstPaint();
    co_await tlsLibraryLoaded();
    // Closed while the library loaded: nothing to connect.
    if (!self || !awaitingFirstAttempt_) co_return false;
    connectToServer();
    const auto result = co_await qCoro(this, &PusherClient::attemptFinished);
    co_return self && result;
}

void PusherClient::disconnectFromServer() {
    closingOnPurpose_ = true;
    // Events of a connection the application closed are not delivered after it.
    events_.clear();
    reconnectTimer_.stop();
    activityTimer_.stop();
    pongTimer_.stop();
    connectTimer_.stop();
    if (socket_) socket_->close();
    setState(State::Disconnected);
    // A start still waiting for its first attempt is not left hanging.
    if (awaitingFirstAttempt_) {
        awaitingFirstAttempt_ = false;
        emit attemptFinished(false);
    }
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
    connectTimer_.stop();
    if (awaitingFirstAttempt_) {
        awaitingFirstAttempt_ = false;
        emit attemptFinished(false);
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
    reconnectTimer_.start(reconnectBackoff_.next(QRandomGenerator::global()->generateDouble()));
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
        connectTimer_.stop();
        reconnectBackoff_.reset();
        setState(State::Connected);
        restartActivityTimer();
        emit connectionEstablished(socketId_);
        if (awaitingFirstAttempt_) {
            awaitingFirstAttempt_ = false;
            emit attemptFinished(true);
        }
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
        if (channel->unsubscribed) return;
        if (channel->retry.failures > 0)
            app::printToLog(QStringLiteral("pusher: subscribed to %1 after %2 failed attempts")
                                .arg(channelName)
                                .arg(channel->retry.failures));
        channel->subscribed = true;
        channel->retry.reset();
        channel->renewed = false;
        emit subscribed(channelName);
        return;
    }
    if (event == QLatin1String("pusher:subscription_error")) {
        if (channel->unsubscribed) return;
        // The server refused the signature: no renewal helps, only a new try.
        channel->renewed = false;
        subscriptionFailed(*channel, QStringLiteral("the server refused it: ") + dataText(data).left(200));
        return;
    }
    if (channel->unsubscribed) return;
    events_.push([this, channelName, event, payload = dataText(data)] {
        // Left by the application since it arrived: no longer wanted.
        const Channel* c = find(channelName);
        if (!c || c->unsubscribed) return;
        const auto handlers = c->handlers.value(event);
        for (const auto& h : handlers) app::guard([&] { h(payload); });
    });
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
        Channel added;
        added.name = name;
        added.authorization = authorization;
        added.retry = newBackoff();
        channels_.push_back(std::move(added));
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
    const QString name = channel.name;
    const quint64 serial = connectionSerial_;
    const quint64 attempt = ++channel.authAttempt;
    emit subscribing(name);
    QNetworkReply* reply = network_.post(request, body);
    connect(reply, &QNetworkReply::finished, this, [this, reply, name, serial, attempt] {
        reply->deleteLater();
        app::guard([&] { onAuthorizationAnswer(reply, name, serial, attempt); });
    });
}

bool PusherClient::isCurrentAttempt(const Channel* c, quint64 serial, quint64 attempt) const {
    // An answer for an older connection or an older attempt is of no use.
    return c && !c->unsubscribed && serial == connectionSerial_ && attempt == c->authAttempt &&
           state_ == State::Connected;
}

void PusherClient::onAuthorizationAnswer(QNetworkReply* reply, const QString& name, quint64 serial, quint64 attempt) {
    Channel* c = find(name);
    if (!isCurrentAttempt(c, serial, attempt)) return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
    const QJsonValue auth = doc.object().value(QLatin1String("auth"));
    if (reply->error() == QNetworkReply::NoError && status == 200 && doc.isObject() && auth.isString()) {
        send(QStringLiteral("pusher:subscribe"), {{QStringLiteral("channel"), name}, {QStringLiteral("auth"), auth.toString()}});
        return;
    }
    if (status == 401 && renewal_ && !c->renewed) {
        // The token may have run out: renew it once and try again at once.
        c->renewed = true;
        app::printToLog(QStringLiteral("pusher: authorization of %1 answered 401; renewing the token").arg(name));
        app::spawn(renewAndRetry(name, c->authorization, serial, attempt));
        return;
    }
    if (status != 401) c->renewed = false;
    QString why = status ? QStringLiteral("authorization answered %1").arg(status)
                         : QStringLiteral("authorization failed: %1").arg(reply->errorString());
    if (status == 200) why += QStringLiteral(" (unreadable)");
    subscriptionFailed(*c, why);
}

QCoro::Task<> PusherClient::renewAndRetry(QString name, QByteArray rejected, quint64 serial, quint64 attempt) {
    QPointer<PusherClient> self(this);
    const std::optional<QByteArray> fresh = co_await renewal_(rejected);
    if (!self) co_return;
    Channel* c = find(name);
    if (!c || c->unsubscribed || attempt != c->authAttempt) co_return;
    if (!fresh || fresh->isEmpty()) {
        if (isCurrentAttempt(c, serial, attempt)) subscriptionFailed(*c, QStringLiteral("authorization answered 401"));
        co_return;
    }
    c->authorization = *fresh;
    // A connection lost meanwhile subscribes with the new value when it is back.
    if (isCurrentAttempt(c, serial, attempt)) authorizeAndSubscribe(*c);
}

void PusherClient::subscriptionFailed(Channel& channel, const QString& error) {
    channel.subscribed = false;
    const auto delay = channel.retry.next(QRandomGenerator::global()->generateDouble());
    app::printToLog(QStringLiteral("pusher: subscription to %1 failed (%2 in a row): %3; next attempt in %4 s")
                        .arg(channel.name)
                        .arg(channel.retry.failures)
                        .arg(error, seconds(delay)));
    const QString name = channel.name;
    const quint64 serial = connectionSerial_;
    const quint64 attempt = channel.authAttempt;
    emit subscriptionError(name, error);
    QTimer::singleShot(delay, this, [this, name, serial, attempt] {
        app::guard([&] {
            Channel* c = find(name);
            if (isCurrentAttempt(c, serial, attempt) && !c->subscribed) authorizeAndSubscribe(*c);
        });
    });
}

}  // namespace realtime
