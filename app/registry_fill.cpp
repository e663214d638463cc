// The program's registry entries, in their fixed order. An entry's
// constructor arguments are looked up at the moment it is made, so the order
// matters.

#include "app/configure_dependencies.h"
#include "app/locator.h"

namespace app {

QCoro::Task<> fillRegistry(Locator& l) {
    Q_UNUSED(l);
    co_return;
}

}  // namespace app
