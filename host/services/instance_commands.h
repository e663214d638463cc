#pragma once
#include <functional>

#include "platform_api/services.h"

namespace host {

// Hands the commands of later starts ("show", "toggle") to the module; until
// the module takes them, `fallback` (show the window) runs.
class InstanceCommandsHost : public platform::InstanceCommands {
public:
    explicit InstanceCommandsHost(std::function<void()> fallback) : fallback_(std::move(fallback)) {}
    void setHandler(std::function<void(const QString&)> handler) override { handler_ = std::move(handler); }
    void run(const QString& command) {
        if (handler_)
            handler_(command);
        else if (fallback_)
            fallback_();
    }

private:
    std::function<void()> fallback_;
    std::function<void(const QString&)> handler_;
};

}  // namespace host
