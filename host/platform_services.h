#pragma once
namespace platform {
class PlatformRegistry;
}

namespace host {
class MainWindow;

// Registers the host's platform services, in their fixed order.
void registerPlatformServices(platform::PlatformRegistry& registry, MainWindow& window);

}  // namespace host
