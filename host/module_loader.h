#pragma once
#include <QString>
#include <QStringList>
#include <thread>

class QWidget;
namespace platform {
class PlatformRegistry;
}

namespace host {

// Where libApp.so may be: next to the program, or in the install's lib folder.
QStringList moduleCandidates(const QString& programDir);

// Starts loading the module of the program in `programDir` (and the libraries
// it needs) on another thread, to be done by the time the toolkit has started
// on this one. Call before the application object exists; loadAndStartModule
// then finds it loaded. Nothing is loaded for an empty `programDir`.
class ModulePreload {
public:
    explicit ModulePreload(const QString& programDir);
    ~ModulePreload();
    // Waits for the load: at the latest before the module's entry is called.
    void wait();

private:
    std::thread thread_;
};

// Where this program is, before the application object exists (empty when the
// system does not say).
QString programDirectory();

// Loads the module and calls its entry. On failure returns false and sets `error`.
bool loadAndStartModule(const QStringList& candidates, QWidget* window, platform::PlatformRegistry* registry,
                        QString* error);

}  // namespace host
