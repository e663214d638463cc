#include "app/platform.h"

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

}  // namespace app
