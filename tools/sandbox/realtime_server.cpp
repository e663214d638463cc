#include "realtime_server.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

namespace sandbox {

namespace {

constexpr int kMaxMessageBytes = 64 * 1024;
constexpr int kMessageLogSize = 5000;

QString compact(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

bool sameText(const QString& a, const QString& b)
{
    // Constant-time for equal lengths, as signature checks should be.
    if (a.size() != b.size())
        return false;
    ushort diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= a.at(i).unicode() ^ b.at(i).unicode();
    return diff == 0;
}

}  // namespace

RealtimeServer::RealtimeServer(Settings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings))
{
}

RealtimeServer::~RealtimeServer()
{
    for (auto it = connections_.begin(); it != connections_.end(); ++it)
        it.key()->disconnect(this);
}

bool RealtimeServer::listen(quint16 port, const std::optional<QSslConfiguration>& tls, QString* error)
{
    tls_ = tls;
    server_ = new QWebSocketServer(QStringLiteral("assistant_sandbox"),
                                   tls ? QWebSocketServer::SecureMode : QWebSocketServer::NonSecureMode, this);
    if (tls)
        server_->setSslConfiguration(*tls);
    connect(server_, &QWebSocketServer::newConnection, this, [this] {
        while (server_->hasPendingConnections())
            accept(server_->nextPendingConnection());
    });
    if (!server_->listen(QHostAddress::LocalHost, port)) {
        *error = QStringLiteral("realtime port %1: %2").arg(port).arg(server_->errorString());
        return false;
    }
    port_ = server_->serverPort();
    return true;
}

QString RealtimeServer::signature(const QString& socketId, const QString& channel) const
{
    const QByteArray mac = QMessageAuthenticationCode::hash(
        (socketId + u':' + channel).toUtf8(), settings_.appSecret.toUtf8(), QCryptographicHash::Sha256);
    return settings_.appKey + u':' + QString::fromLatin1(mac.toHex());
}

void RealtimeServer::accept(QWebSocket* socket)
{
    socket->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
    socket->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
    const QUrl url = socket->requestUrl();
    const QString where = url.path() + (url.hasQuery() ? u'?' + url.query() : QString());
    if (url.path() != QLatin1String("/app/") + settings_.appKey) {
        refuse(socket, 4001, QStringLiteral("App key not in this app: %1").arg(where));
        return;
    }
    if (QUrlQuery(url).queryItemValue(QStringLiteral("protocol")) != QLatin1String("7")) {
        refuse(socket, 4007, QStringLiteral("Unsupported protocol version; this server speaks protocol 7"));
        return;
    }

    Connection c;
    c.socket = socket;
    c.socketId = QStringLiteral("%1.%2")
                     .arg(QRandomGenerator::global()->bounded(1, 1000000000))
                     .arg(QRandomGenerator::global()->bounded(1, 1000000000));
    c.url = where;
    c.connectedAtMs = QDateTime::currentMSecsSinceEpoch();
    c.idle = new QTimer(this);
    c.idle->setSingleShot(true);
    connect(c.idle, &QTimer::timeout, this, [this, socket] {
        if (auto it = connections_.find(socket); it != connections_.end())
            onIdle(*it);
    });
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& text) {
        if (auto it = connections_.find(socket); it != connections_.end())
            onText(*it, text);
    });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket] {
        if (auto it = connections_.find(socket); it != connections_.end())
            sendError(*it, QStringLiteral("Binary frames are not supported"));
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        if (auto it = connections_.find(socket); it != connections_.end()) {
            record(QStringLiteral("closed"), it->socketId,
                   QJsonObject{{QStringLiteral("code"), int(socket->closeCode())},
                               {QStringLiteral("reason"), socket->closeReason()}});
            delete it->idle;
            connections_.erase(it);
        }
        socket->deleteLater();
    });
    Connection& stored = *connections_.insert(socket, c);
    record(QStringLiteral("connected"), c.socketId, QJsonObject{{QStringLiteral("url"), where}});

    QJsonObject established{{QStringLiteral("socket_id"), c.socketId}};
    if (settings_.activityTimeout > 0)
        established.insert(QStringLiteral("activity_timeout"), settings_.activityTimeout);
    send(stored, QJsonObject{{QStringLiteral("event"), QStringLiteral("pusher:connection_established")},
                             {QStringLiteral("data"), compact(established)}});
    restartIdle(stored);
}

void RealtimeServer::refuse(QWebSocket* socket, int code, const QString& message)
{
    const QJsonObject error{{QStringLiteral("event"), QStringLiteral("pusher:error")},
                            {QStringLiteral("data"), QJsonObject{{QStringLiteral("message"), message},
                                                                 {QStringLiteral("code"), code}}}};
    record(QStringLiteral("out"), QString(), error);
    socket->sendTextMessage(compact(error));
    connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    socket->close(QWebSocketProtocol::CloseCode(code), message);
}

void RealtimeServer::onText(Connection& c, const QString& text)
{
    restartIdle(c);
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (!doc.isObject()) {
        record(QStringLiteral("in"), c.socketId, text);
        sendError(c, QStringLiteral("Messages must be JSON objects"));
        return;
    }
    QJsonObject message = doc.object();
    const QString event = message.value(QStringLiteral("event")).toString();
    QJsonValue dataValue = message.value(QStringLiteral("data"));
    if (dataValue.isString()) {
        // Some clients send "data" as JSON text.
        const QJsonDocument inner = QJsonDocument::fromJson(dataValue.toString().toUtf8());
        if (inner.isObject())
            dataValue = inner.object();
    }
    const QJsonObject data = dataValue.toObject();

    // The channel signature is a credential: keep it out of the log.
    QJsonObject logged = message;
    if (data.contains(QStringLiteral("auth"))) {
        QJsonObject redacted = data;
        redacted.insert(QStringLiteral("auth"), QStringLiteral("<redacted>"));
        logged.insert(QStringLiteral("data"), redacted);
    }
    record(QStringLiteral("in"), c.socketId, logged);

    if (event.isEmpty()) {
        sendError(c, QStringLiteral("Messages need an \"event\" text"));
    } else if (event == QLatin1String("pusher:ping")) {
        if (answerPings_)
            send(c, QJsonObject{{QStringLiteral("event"), QStringLiteral("pusher:pong")},
                                {QStringLiteral("data"), QJsonObject()}});
    } else if (event == QLatin1String("pusher:pong")) {
        // Activity already noted above.
    } else if (event == QLatin1String("pusher:subscribe")) {
        subscribe(c, data);
    } else if (event == QLatin1String("pusher:unsubscribe")) {
        c.channels.removeAll(data.value(QStringLiteral("channel")).toString());
    } else if (event.startsWith(QLatin1String("client-"))) {
        sendError(c, QStringLiteral("Client events are not enabled for this app"));
    } else {
        sendError(c, QStringLiteral("Unsupported event: %1").arg(event));
    }
}

void RealtimeServer::subscribe(Connection& c, const QJsonObject& data)
{
    const QString channel = data.value(QStringLiteral("channel")).toString();
    if (channel.isEmpty()) {
        sendError(c, QStringLiteral("pusher:subscribe needs a \"channel\" text"));
        return;
    }
    auto refuse = [&](const QString& why, int status) {
        send(c, QJsonObject{{QStringLiteral("event"), QStringLiteral("pusher:subscription_error")},
                            {QStringLiteral("channel"), channel},
                            {QStringLiteral("data"), QJsonObject{{QStringLiteral("type"), QStringLiteral("AuthError")},
                                                                 {QStringLiteral("error"), why},
                                                                 {QStringLiteral("status"), status}}}});
    };
    if (channel.startsWith(QLatin1String("presence-"))) {
        refuse(QStringLiteral("Presence channels are not supported by this server"), 400);
        return;
    }
    if (channel.startsWith(QLatin1String("private-"))
        && !sameText(data.value(QStringLiteral("auth")).toString(), signature(c.socketId, channel))) {
        refuse(QStringLiteral("Invalid signature: expected the HMAC SHA256 hex digest of '%1:%2'")
                   .arg(c.socketId, channel),
               401);
        return;
    }
    if (!c.channels.contains(channel))
        c.channels.append(channel);
    send(c, QJsonObject{{QStringLiteral("event"), QStringLiteral("pusher_internal:subscription_succeeded")},
                        {QStringLiteral("channel"), channel},
                        {QStringLiteral("data"), QStringLiteral("{}")}});
}

void RealtimeServer::restartIdle(Connection& c)
{
    c.awaitingPong = false;
    if (settings_.activityTimeout > 0)
        c.idle->start(settings_.activityTimeout * 1000);
}

void RealtimeServer::onIdle(Connection& c)
{
    if (!answerPings_) {
        // A server that stopped answering stays silent too.
        c.idle->start(settings_.activityTimeout * 1000);
        return;
    }
    if (c.awaitingPong) {
        c.socket->close(QWebSocketProtocol::CloseCode(4201), QStringLiteral("Pong reply not received"));
        return;
    }
    send(c, QJsonObject{{QStringLiteral("event"), QStringLiteral("pusher:ping")},
                        {QStringLiteral("data"), QJsonObject()}});
    c.awaitingPong = true;
    c.idle->start(settings_.pongTimeout * 1000);
}

void RealtimeServer::send(Connection& c, const QJsonObject& message)
{
    record(QStringLiteral("out"), c.socketId, message);
    c.socket->sendTextMessage(compact(message));
}

void RealtimeServer::sendError(Connection& c, const QString& message, const QJsonValue& code)
{
    send(c, QJsonObject{{QStringLiteral("event"), QStringLiteral("pusher:error")},
                        {QStringLiteral("data"), QJsonObject{{QStringLiteral("message"), message},
                                                             {QStringLiteral("code"), code}}}});
}

int RealtimeServer::broadcast(const QString& channel, const QString& event, const QString& data)
{
    int delivered = 0;
    const QList<QWebSocket*> sockets = connections_.keys();
    for (QWebSocket* socket : sockets) {
        auto it = connections_.find(socket);
        if (it == connections_.end() || !it->channels.contains(channel))
            continue;
        send(*it, QJsonObject{{QStringLiteral("event"), event},
                              {QStringLiteral("channel"), channel},
                              {QStringLiteral("data"), data}});
        ++delivered;
    }
    return delivered;
}

int RealtimeServer::closeAll(int code, const QString& reason, bool abort)
{
    const QList<QWebSocket*> sockets = connections_.keys();
    for (QWebSocket* socket : sockets) {
        if (abort)
            socket->abort();
        else
            socket->close(QWebSocketProtocol::CloseCode(code), reason);
    }
    return int(sockets.size());
}

bool RealtimeServer::setRefusing(bool refusing, QString* error)
{
    if (refusing == refusing_)
        return true;
    if (refusing) {
        // Stop listening: new connections are refused by the system.
        server_->close();
    } else if (!server_->listen(QHostAddress::LocalHost, port_)) {
        *error = QStringLiteral("cannot listen again on port %1: %2").arg(port_).arg(server_->errorString());
        return false;
    }
    refusing_ = refusing;
    return true;
}

QJsonArray RealtimeServer::connections() const
{
    QList<const Connection*> all;
    for (const Connection& c : connections_)
        all.append(&c);
    std::sort(all.begin(), all.end(),
              [](const Connection* a, const Connection* b) { return a->connectedAtMs < b->connectedAtMs; });
    QJsonArray out;
    for (const Connection* c : all) {
        out.append(QJsonObject{{QStringLiteral("socketId"), c->socketId},
                               {QStringLiteral("url"), c->url},
                               {QStringLiteral("channels"), QJsonArray::fromStringList(c->channels)},
                               {QStringLiteral("connectedAt"), c->connectedAtMs}});
    }
    return out;
}

QJsonArray RealtimeServer::messages(qint64 since) const
{
    QJsonArray out;
    for (const QJsonValue& m : messages_) {
        if (m.toObject().value(QStringLiteral("seq")).toInteger() > since)
            out.append(m);
    }
    return out;
}

void RealtimeServer::record(const QString& direction, const QString& socketId, const QJsonValue& message)
{
    messages_.append(QJsonObject{{QStringLiteral("seq"), ++messageSeq_},
                                 {QStringLiteral("time"), QDateTime::currentMSecsSinceEpoch()},
                                 {QStringLiteral("direction"), direction},
                                 {QStringLiteral("socketId"), socketId},
                                 {QStringLiteral("message"), message}});
    while (messages_.size() > kMessageLogSize)
        messages_.removeFirst();
}

}  // namespace sandbox
