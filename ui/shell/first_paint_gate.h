#pragma once

class QWidget;

namespace ui {

// The window shown at the start paints first with content in it: its paint
// is held from here until the first screen with content goes up, and for
// `longestMs` at the most.
void holdWindowPaint(QWidget* window, int longestMs);

// The first screen with content goes up: the window, held, paints it, and the
// work held back for it starts once the window has painted it. At once when
// the window is not on screen.
void releaseAfterPaint(QWidget* shown);

}  // namespace ui
