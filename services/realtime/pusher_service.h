#pragma once
// Keeps the signed-in operator subscribed to their private channel and hands
// its events to the quick-response dispatch.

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

    qsizetype channelCount() const { return channels_.size(); }
    qsizetype listenerCount() const { return listeners_.count(); }
    PusherClient* client() const { return client_.get(); }

    static QString channelName(qint64 userId);

private:
    void initChannel(qint64 userId, const QString& accessToken);
    void replaceClient(std::unique_ptr<PusherClient> client);

    std::shared_ptr<app::IAuthorizationRepository> repository_;
    PusherClient::Options timings_;
    QStringList channels_;
    rt::PusherListeners listeners_;
    std::unique_ptr<PusherClient> client_;
};

}  // namespace realtime
