#pragma once
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

#include "app/interfaces/desktop.h"
#include "platform_api/services.h"

namespace desktop {

// Checks the update feed at start-up and then every interval in the
// background; the settings screen asks for a check the operator sees.
class UpdateService : public app::IUpdateService {
public:
    using Presenter = std::function<void(const platform::UpdateCheckResult&)>;
    static constexpr std::chrono::seconds kCheckInterval{3600};

    explicit UpdateService(std::chrono::milliseconds interval = kCheckInterval);
    QCoro::Task<> init() override;
    QCoro::Task<> getUpdate(bool inBackground = false) override;

    // Shows the result of a foreground check (the UI sets it).
    static void setPresenter(Presenter presenter);

private:
    std::chrono::milliseconds interval_;
    std::unique_ptr<QTimer> timer_;
};

}  // namespace desktop
