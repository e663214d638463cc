#pragma once
// Keeps the signed-in operator subscribed to their private channel, hands
// its events to the quick-response dispatch and tells where the channel stands.

#include <QStringList>
#include <memory>

#include "app/interfaces/auth.h"
#include "app/interfaces/realtime.h"
#include "services/realtime/events.h"
#include "services/realtime/pusher_client.h"

namespace realtime {

class PusherService : public app::IPusherService {
public:
    // `timings` carries the protocol durations (tests shorten them); the addresses come from the settings.
    explicit PusherService(std::shared_ptr<app::IAuthorizationRepository> repository,
                           PusherClient::Options timings = PusherClient::Options());

    QCoro::Task<> start() override;
    QCoro::Task<> clear() override;
    core::Notifier<app::RealtimeStatus>& status() override { return status_; }

    qsizetype channelCount() const { return channels_.size(); }
    qsizetype listenerCount() const { return listeners_.count(); }
    PusherClient* client() const { return client_.get(); }

    static QString channelName(qint64 userId);

private:
    void initChannel(qint64 userId, const QString& accessToken);
    void replaceClient(std::unique_ptr<PusherClient> client);
    void followClient(PusherClient* client);
    void setState(app::RealtimeState state, bool subscribed = false);

    std::shared_ptr<app::IAuthorizationRepository> repository_;
    PusherClient::Options timings_;
    QStringList channels_;
    rt::PusherListeners listeners_;
    core::Notifier<app::RealtimeStatus> status_;
    // Between start and clear: only then does the client's state show.
    bool active_ = false;
    // Owned last: its signals may reach the members above until it goes.
    std::unique_ptr<PusherClient> client_;
};

}  // namespace realtime
