#pragma once

class QWidget;

namespace ui {

// The first screen with content goes up: the work held back for it starts
// once the window has painted it. At once when the window is not on screen.
void releaseAfterPaint(QWidget* shown);
// The main screen is expected first: background work waits for its paint,
// and at the most a second if it never comes.
void holdUntilMainScreenPainted();

}  // namespace ui
