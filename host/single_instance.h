#pragma once
#include <QLocalServer>
#include <QString>
#include <functional>
#include <memory>

namespace host {

// One program per user, display and data folder: a second start asks the
// first one to come to the front and ends.
class SingleInstance {
public:
    // The rendezvous name for this user, display and data folder.
    static QString serverName(const QString& dataDir);

    // True when another instance answered and was asked to show itself.
    static bool notifyRunning(const QString& name);

    // Listens for later starts; `onShow` runs when one asks.
    bool listen(const QString& name, std::function<void()> onShow);

private:
    std::unique_ptr<QLocalServer> server_;
};

}  // namespace host
