#pragma once
#include <QCoro/QCoroTask>
#include <functional>

namespace app {

class Locator;
using RegistryFill = std::function<QCoro::Task<>(Locator&)>;

// Fills the registry with this program's entries, in their fixed order, for
// the registry's environment; waits for the awaited singletons.
QCoro::Task<> fillRegistry(Locator& locator);

// Fills the process-wide registry (with `fill`, the program's own by default)
// and initialises the stores and the desktop services, logging each step.
QCoro::Task<> configureDependencies(RegistryFill fill = {});

}  // namespace app
