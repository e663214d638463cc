#pragma once

#include <QFuture>
#include <chrono>

namespace core {

// Work the first screen does not show (the realtime connection and its TLS
// library, the bots, the search's flat list, the first update check, the tray
// icon, the shortcut's grab) waits until that screen has been painted: on two
// cores it would otherwise share them with the window's thread, the tree's
// decoding and the display server while the operator waits for the first frame.
//
// Unless the start holds it, the gate stands open, so code that never shows
// a window (tests, tools) runs at once. All of it lives on the window's thread.

// The start expects a first screen: work asked for from now on waits for it,
// at the most kLongestHold.
constexpr std::chrono::milliseconds kLongestHold{1000};
void holdUntilFirstPaint();
// The first screen is on the display, or it is not coming: everything waiting goes.
void releaseFirstPaint();
// Whether work asked for now would wait.
bool firstPaintHeld();
// Ready at once when the gate is open.
QFuture<void> firstPaint();

}  // namespace core
