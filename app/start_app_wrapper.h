#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <exception>
#include <functional>

namespace app {

class Locator;

// The module's start-up: runs the start-up body in the guarded zone and holds
// the one handler of uncaught failures.
class StartAppWrapper {
public:
    struct Hooks {
        // Opens the box store on the given directory.
        std::function<void(const QString& directory)> initBoxStore;
        // Shows the root element; called once, after the whole start-up.
        std::function<void()> showRoot;
        // Start-up failed with this text; the window explains it.
        std::function<void(const QString& text)> startupFailed;
        // The registry's entries; the program's own when empty.
        std::function<QCoro::Task<>(Locator&)> fillRegistry;
    };

    // Starts the start-up body and returns at once.
    static void runApplication(Hooks hooks);

    // The start-up body itself, for tests that wait for it. Never throws: a
    // failure is logged by the handler, reported through `startupFailed`, and
    // the remaining steps are skipped. Returns whether start-up completed.
    static QCoro::Task<bool> startUp(Hooks hooks);

    // Logs an uncaught failure; never rethrows, changes nothing.
    static void asyncErrorWrapper(std::exception_ptr error) noexcept;
};

// The directory that holds the box files: ASSISTANT_DATA_DIR, else the
// platform's documents directory.
QString dataDirectory();

}  // namespace app
