#pragma once
// What the main screen's parts work with, gathered once so each part can
// also be built on its own (in tests, in screenshots).

#include <memory>

#include "app/interfaces/desktop.h"
#include "app/interfaces/quick_responses.h"
#include "app/interfaces/realtime.h"

namespace app {
class ErrorLogsHolder;
}
namespace gpt {
class GPTHolder;
}
namespace qr {
class QuickResponsesMachine;
class ShowItemMachine;
}  // namespace qr

namespace ui {

class StateWrapper;

struct QuickResponsesDeps {
    std::shared_ptr<app::IQuickResponseRepository> repository;
    qr::QuickResponsesMachine* machine = nullptr;
    qr::ShowItemMachine* showItem = nullptr;
    gpt::GPTHolder* gpt = nullptr;
    app::ErrorLogsHolder* errorLogs = nullptr;
    std::shared_ptr<app::IFocusService> focus;
    std::shared_ptr<app::IHotKeysService> hotKeys;
    // The realtime channel, for the connection note; none in tests without one.
    std::shared_ptr<app::IPusherService> realtime;

    // The shell's holders and the registry's focus and hot-keys services.
    static QuickResponsesDeps of(StateWrapper& state);
};

// The web cabinet's editor of a list, or of one response in it.
QString linkToQuckResponse(qint64 listId, std::optional<qint64> responseId = std::nullopt);

}  // namespace ui
