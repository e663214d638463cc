#pragma once
#include <QString>
#include <QStringList>

namespace app {

// The target environment, fixed at build time ("nix" on Linux). Tests of the
// registry rule may switch it.
class ApplicationEnvironment {
public:
    static const QStringList& all();  // "win", "mac", "nix", "web", "ios", "android"
    static QString current();
    static void setCurrent(const QString& environment);
    // True on "mac" and "ios".
    static bool iOsorMacos();
    // The desktop environments run the updater, window and key services.
    static bool isDesktop();
};

}  // namespace app
