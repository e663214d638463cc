#include "host/module_loader.h"

#include <dlfcn.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>

#include "ui/shell/module_entry.h"

namespace host {

QStringList moduleCandidates(const QString& programDir) {
    const QDir dir(programDir);
    return {dir.filePath(QStringLiteral("libApp.so")),
            dir.filePath(QStringLiteral("../lib/zentaly_assistant/libApp.so")),
            dir.filePath(QStringLiteral("../lib/libApp.so"))};
}

ModulePreload::ModulePreload(const QString& programDir) {
    // Never a path relative to the working directory.
    if (programDir.isEmpty()) return;
    thread_ = std::thread([candidates = moduleCandidates(programDir)] {
        for (const QString& path : candidates) {
            if (!QFileInfo::exists(path)) continue;
            // Bound now, not call by call on the window's thread later. Never closed: the same object is
            // what QLibrary opens again, and failures are left for it to report.
            (void)dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
            return;
        }
    });
}

ModulePreload::~ModulePreload() { wait(); }

void ModulePreload::wait() {
    if (thread_.joinable()) thread_.join();
}

QString programDirectory() {
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return program.isEmpty() ? QString() : QFileInfo(program).absolutePath();
}

bool loadAndStartModule(const QStringList& candidates, QWidget* window, platform::PlatformRegistry* registry,
                        QString* error) {
    using Entry = int (*)(int, QWidget*, platform::PlatformRegistry*);
    QStringList tried;
    for (const QString& path : candidates) {
        if (!QFileInfo::exists(path)) {
            tried << path;
            continue;
        }
        // Never unloaded: the module owns the application state for the whole run.
        auto* library = new QLibrary(QFileInfo(path).canonicalFilePath());
        if (!library->load()) {
            *error = QStringLiteral("Cannot load %1: %2").arg(path, library->errorString());
            return false;
        }
        auto entry = reinterpret_cast<Entry>(library->resolve(ASSISTANT_MODULE_ENTRY));
        if (!entry) {
            *error = QStringLiteral("%1 has no entry %2").arg(path, QStringLiteral(ASSISTANT_MODULE_ENTRY));
            return false;
        }
        if (entry(ASSISTANT_MODULE_ABI, window, registry) != 0) {
            *error = QStringLiteral("%1 refused to start (a different version of the module?)").arg(path);
            return false;
        }
        return true;
    }
    *error = QStringLiteral("The application module libApp.so was not found; looked in: ") + tried.join(QStringLiteral(", "));
    return false;
}

}  // namespace host
