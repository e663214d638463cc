#pragma once
#include "platform_api/platform_service.h"

namespace app {

// The host's platform services, handed to the module at its entry.
platform::PlatformRegistry& platformRegistry();
void setPlatformRegistry(platform::PlatformRegistry* registry);

}  // namespace app
