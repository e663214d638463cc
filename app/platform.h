#pragma once
#include <QUrl>

#include "platform_api/platform_service.h"

namespace app {

// The host's platform services, handed to the module at its entry.
platform::PlatformRegistry& platformRegistry();
void setPlatformRegistry(platform::PlatformRegistry* registry);

// Opens `url` with the host's URL opener; with `askFirst`, only when the
// opener says it can (no browser: nothing happens). Failures are not reported.
void openUrl(const QUrl& url, bool askFirst = true);

}  // namespace app
