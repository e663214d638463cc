#include "app/environment.h"

namespace app {

namespace {
QString& currentEnvironment() {
    static QString env = QStringLiteral(ASSISTANT_ENVIRONMENT);
    return env;
}
}  // namespace

const QStringList& ApplicationEnvironment::all() {
    static const QStringList envs{QStringLiteral("win"), QStringLiteral("mac"), QStringLiteral("nix"),
                                  QStringLiteral("web"), QStringLiteral("ios"), QStringLiteral("android")};
    return envs;
}

QString ApplicationEnvironment::current() { return currentEnvironment(); }
void ApplicationEnvironment::setCurrent(const QString& environment) { currentEnvironment() = environment; }

bool ApplicationEnvironment::iOsorMacos() {
    const QString e = current();
    return e == QLatin1String("mac") || e == QLatin1String("ios");
}

bool ApplicationEnvironment::isDesktop() {
    const QString e = current();
    return e != QLatin1String("web") && e != QLatin1String("ios") && e != QLatin1String("android");
}

}  // namespace app
