#include "app/platform.h"

#include "app/async.h"
#include "platform_api/services.h"

namespace app {

namespace {
platform::PlatformRegistry*& current() {
    static platform::PlatformRegistry empty;
    static platform::PlatformRegistry* r = &empty;
    return r;
}
}  // namespace

platform::PlatformRegistry& platformRegistry() { return *current(); }
void setPlatformRegistry(platform::PlatformRegistry* registry) { current() = registry; }

void openUrl(const QUrl& url, bool askFirst) {
    guard([&] {
        const auto opener = platformRegistry().get<platform::UrlOpener>();
        if (opener && (!askFirst || opener->canOpen(url))) opener->open(url);
    });
}

}  // namespace app
