#pragma once
// The show shortcut as the settings keep it (a portable key sequence text,
// "Shift+Space") and as the global shortcut service grabs it.

#include <QString>
#include <optional>

#include "platform_api/services.h"

namespace desktop {

enum class ShortcutProblem { None, Empty, SeveralChords, NoModifier, Reserved, UnknownKey };

struct ParsedShortcut {
    std::optional<platform::HotKey> key;
    ShortcutProblem problem = ShortcutProblem::None;
};

// A combination the show shortcut can be: one chord, a key the services know,
// with a modifier unless it is a function key (a bare letter would be taken
// from every program's typing), and not Escape, which hides the window.
ParsedShortcut parseShowShortcut(const QString& portableText);

// "Shift+Space" for the hot key Shift + "Space".
QString shortcutText(const platform::HotKey& key);

// A Wayland session (XDG_SESSION_TYPE or WAYLAND_DISPLAY): there an X11 grab
// only sees keys while a window of the X server has the focus.
bool waylandSession();

}  // namespace desktop
