#pragma once
#include <QCoro/QCoroTask>
#include <QDateTime>

#include "core/notifier.h"

namespace app {

// Where the operator's realtime channel stands, for the indicator in the main view.
enum class RealtimeState {
    Idle,          // not started, or cleared at sign-out
    Connecting,    // first connection of this sign-in under way
    Live,          // connected and subscribed to the operator's channel
    Reconnecting,  // was live or failed before; an attempt is under way
    Offline,       // the last attempt failed; the next one waits for its back-off
};

struct RealtimeStatus {
    RealtimeState state = RealtimeState::Idle;
    // When the channel stopped being live (Reconnecting, Offline); invalid otherwise.
    QDateTime since;
    // Counts successful subscriptions to the operator's channel since start:
    // each increase is a (re)subscription after which missed events must be caught up.
    int subscriptions = 0;
    bool operator==(const RealtimeStatus&) const = default;
};

class IPusherService {
public:
    virtual ~IPusherService() = default;
    virtual QCoro::Task<> start() = 0;
    virtual QCoro::Task<> clear() = 0;
    virtual core::Notifier<RealtimeStatus>& status() = 0;
};

}  // namespace app
