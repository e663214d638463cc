#pragma once
#include <QString>
#include <QStringList>

class QWidget;
namespace platform {
class PlatformRegistry;
}

namespace host {

// Where libApp.so may be: next to the program, or in the install's lib folder.
QStringList moduleCandidates(const QString& programDir);

// Loads the module and calls its entry. On failure returns false and sets `error`.
bool loadAndStartModule(const QStringList& candidates, QWidget* window, platform::PlatformRegistry* registry,
                        QString* error);

}  // namespace host
