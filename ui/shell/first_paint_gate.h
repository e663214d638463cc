#pragma once

class QWidget;

namespace ui {

// The first screen with content goes up: the work held back for it starts
// once the window has painted it. At once when the window is not on screen.
void releaseAfterPaint(QWidget* shown);

}  // namespace ui
