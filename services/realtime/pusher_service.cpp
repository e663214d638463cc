#include "services/realtime/pusher_service.h"

#include "app/async.h"
#include "app/log.h"
#include "app/service_config.h"
#include "auth/auth_records.h"
#include "core/errors.h"

namespace realtime {

PusherService::PusherService(std::shared_ptr<app::IAuthorizationRepository> repository, PusherClient::Options timings)
    : repository_(std::move(repository)), timings_(std::move(timings)) {}

QString PusherService::channelName(qint64 userId) { return QStringLiteral("private-v1.users.%1").arg(userId); }

void PusherService::replaceClient(std::unique_ptr<PusherClient> client) {
    // A replaced client is closed: two live sockets would apply every event twice.
    if (client_) {
        client_->disconnectFromServer();
        client_.release()->deleteLater();
    }
    client_ = std::move(client);
}

void PusherService::initChannel(qint64 userId, const QString& accessToken) {
    app::printToLog(QStringLiteral("!!! INIT CHANNEL ") + QString::number(userId));
    const QString name = channelName(userId);
    client_->subscribePrivate(name, accessToken.toUtf8());
    if (!channels_.contains(name)) channels_.push_back(name);
}

QCoro::Task<> PusherService::start() {
    app::printToLog(QStringLiteral("pusher: init"));
    const auto token = repository_->authData().value();
    if (!token) throw core::TextError(QStringLiteral("pusher: nobody is signed in"));

    const app::ServiceConfig& config = app::ServiceConfig::current();
    PusherClient::Options options = timings_;
    options.host = config.realtimeHost;
    options.port = config.realtimePort;
    options.tls = config.realtimeTls;
    options.key = config.realtimeKey;
    options.authEndpoint = config.apiBaseUrl + QStringLiteral("broadcasting/auth");
    replaceClient(std::make_unique<PusherClient>(options, [](const QString& error, std::function<void()> refresh) {
        refresh();
        app::handleError(std::make_exception_ptr(core::TextError(QStringLiteral("pusher: connection error: ") + error)));
    }));

    // A start without a clear in between (a new token) replaces the channels
    // and listeners instead of doubling them.
    channels_.clear();
    listeners_.clear();
    initChannel(token->cabinetUserId, token->accessToken);
    app::printToLog(QStringLiteral("pusher: ws created"));

    listeners_.add(rt::quickResponseListListener());
    app::printToLog(QStringLiteral("!!! ADD LISTENER"));
    listeners_.add(rt::quickResponseListener());
    app::printToLog(QStringLiteral("!!! ADD LISTENER"));
    app::printToLog(QStringLiteral("pusher: listeners added"));

    PusherClient* client = client_.get();
    for (const QString& channel : channels_) {
        client->bind(channel, rt::kQuickResponseListEventName,
                     [this](const QString& data) { listeners_.receive(rt::kQuickResponseListEventName, data); });
        client->bind(channel, rt::kQuickResponseEventName,
                     [this](const QString& data) { listeners_.receive(rt::kQuickResponseEventName, data); });
    }
    // Resubscription on every established connection is the client's own.
    QPointer<PusherClient> alive(client);
    co_await client->connectAndWait();
    if (alive) app::printToLog(QStringLiteral("pusher: client connected"));
}

QCoro::Task<> PusherService::clear() {
    for (const QString& channel : channels_)
        if (client_) client_->unsubscribe(channel);
    channels_.clear();
    listeners_.clear();
    app::printToLog(QStringLiteral("Pusher cleared channels = %1, listeners = %2")
                        .arg(channels_.size())
                        .arg(listeners_.count()));
    co_return;
}

}  // namespace realtime
