#include "app/locator.h"

#include "app/environment.h"

namespace app {

Environments allEnvironments() { return ApplicationEnvironment::all(); }

Locator::Locator(QString environment) : environment_(std::move(environment)) {}

namespace {
std::unique_ptr<Locator>& processLocator() {
    static std::unique_ptr<Locator> l = std::make_unique<Locator>(ApplicationEnvironment::current());
    return l;
}
}  // namespace

Locator& Locator::instance() { return *processLocator(); }

void Locator::resetInstance(const QString& environment) {
    ApplicationEnvironment::setCurrent(environment);
    // The old instances stay alive: singletons live for the whole process.
    static QList<std::shared_ptr<Locator>> retired;
    retired.push_back(std::shared_ptr<Locator>(processLocator().release()));
    processLocator() = std::make_unique<Locator>(environment);
}

bool Locator::admits(const Environments& environments) const {
    return environments.isEmpty() || environments.contains(environment_);
}

}  // namespace app
