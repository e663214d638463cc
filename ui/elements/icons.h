#pragma once
// The few line icons of the screens, drawn as paths so they stay crisp at any
// scale and take the theme's colours.

#include <QColor>
#include <QIcon>

namespace ui {

enum class IconKind { Minimize, Close, Back, Refresh, Eye, EyeOff, ErrorOutline, ChevronDown, ChevronRight, Settings, List, Cloud };

// The icon, drawn in `color` on a 24 × 24 grid at whatever size and density it is shown.
QIcon lineIcon(IconKind kind, const QColor& color);

}  // namespace ui
