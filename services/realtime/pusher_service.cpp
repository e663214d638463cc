#include "services/realtime/pusher_service.h"

#include "app/async.h"
#include "app/log.h"
#include "app/service_config.h"
#include "auth/auth_records.h"
#include "core/errors.h"

namespace realtime {

namespace {
// A free function, so the coroutine owns its arguments whatever happens to the caller.
QCoro::Task<std::optional<QByteArray>> renewAuthorization(std::shared_ptr<app::IAuthorizationRepository> repository,
                                                          QByteArray rejected) {
    const bool renewed = co_await repository->renewAfterRejection(QString::fromUtf8(rejected));
    const auto token = repository->authData().value();
    if (!renewed || !token || token->accessToken.toUtf8() == rejected) co_return std::nullopt;
    co_return token->accessToken.toUtf8();
}
}  // namespace

PusherService::PusherService(std::shared_ptr<app::IAuthorizationRepository> repository, PusherClient::Options timings)
    : repository_(std::move(repository)), timings_(std::move(timings)) {}

QString PusherService::channelName(qint64 userId) { return QStringLiteral("private-v1.users.%1").arg(userId); }

void PusherService::replaceClient(std::unique_ptr<PusherClient> client) {
    // A replaced client is closed: two live sockets would apply every event twice.
    if (client_) {
        // Its last state changes are no longer the operator's channel.
        QObject::disconnect(client_.get(), nullptr, nullptr, nullptr);
        client_->disconnectFromServer();
        client_.release()->deleteLater();
    }
    client_ = std::move(client);
    if (client_) followClient(client_.get());
}

void PusherService::setState(app::RealtimeState state, bool subscribed) {
    using S = app::RealtimeState;
    app::RealtimeStatus next = status_.value();
    const bool down = state == S::Reconnecting || state == S::Offline;
    // `since` is the moment the channel stopped being live; it stays while attempts go on.
    if (!down)
        next.since = QDateTime();
    else if (!next.since.isValid())
        next.since = QDateTime::currentDateTime();
    next.state = state;
    if (subscribed) ++next.subscriptions;
    status_.setValue(next);
}

void PusherService::followClient(PusherClient* client) {
    using S = app::RealtimeState;
    QObject::connect(client, &PusherClient::stateChanged, client, [this](PusherClient::State state) {
        if (!active_) return;
        const S now = status_.value().state;
        if (state == PusherClient::State::Connecting)
            setState(now == S::Connecting || now == S::Idle ? S::Connecting : S::Reconnecting);
        else if (state == PusherClient::State::Unavailable)
            setState(S::Offline);
    });
    QObject::connect(client, &PusherClient::connectionEstablished, client, [this] {
        if (active_) app::printToLog(QStringLiteral("pusher: client connected"));
    });
    QObject::connect(client, &PusherClient::subscribing, client, [this](const QString& channel) {
        if (active_ && channels_.contains(channel) && status_.value().state == S::Offline) setState(S::Reconnecting);
    });
    QObject::connect(client, &PusherClient::subscribed, client, [this](const QString& channel) {
        if (active_ && channels_.contains(channel)) setState(S::Live, true);
    });
    QObject::connect(client, &PusherClient::subscriptionError, client, [this](const QString& channel) {
        if (active_ && channels_.contains(channel)) setState(S::Offline);
    });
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
    // A new sign-in starts afresh; a new token of the same sign-in keeps counting subscriptions.
    active_ = true;
    if (status_.value().state == app::RealtimeState::Idle) setState(app::RealtimeState::Connecting);
    replaceClient(std::make_unique<PusherClient>(options, [](const QString& error, std::function<void()> refresh) {
        refresh();
        app::handleError(std::make_exception_ptr(core::TextError(QStringLiteral("pusher: connection error: ") + error)));
    }));
    client_->setAuthorizationRenewal(
        [repository = repository_](QByteArray rejected) { return renewAuthorization(repository, std::move(rejected)); });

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
    // Resubscription on every established connection, and retrying after
    // failures, are the client's own; "connected" is logged when it is.
    co_await client->connectAndWait();
}

QCoro::Task<> PusherService::clear() {
    for (const QString& channel : channels_)
        if (client_) client_->unsubscribe(channel);
    channels_.clear();
    listeners_.clear();
    active_ = false;
    status_.setValue(app::RealtimeStatus{});
    app::printToLog(QStringLiteral("Pusher cleared channels = %1, listeners = %2")
                        .arg(channels_.size())
                        .arg(listeners_.count()));
    co_return;
}

}  // namespace realtime
