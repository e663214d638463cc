#pragma once
// Starting at login: the XDG autostart entry of the program.

#include <QString>
#include <optional>

namespace desktop {

// $XDG_CONFIG_HOME/autostart/zentaly_assistant.desktop (~/.config when unset).
QString autostartEntryPath();

// The entry's text for the program at `program` (an absolute path), or none
// when the path cannot be written into an entry (a line break in it).
std::optional<QString> autostartEntry(const QString& program);

// Writes the entry for the running program, or removes it. The reason when
// that failed, none when it worked.
std::optional<QString> setStartAtLogin(bool on);

}  // namespace desktop
