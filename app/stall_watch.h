#pragma once
// A diagnostic for the one UI thread: with ASSISTANT_STALL_LOG_MS set, every
// turn of the event loop that kept it busy longer than that many milliseconds
// is logged with its length and how much of it the thread spent on the
// processor (the rest it waited: for a lock, a reply, a busy core), and the
// longest is logged when the program ends.
// With ASSISTANT_STALL_LOG_FILE set as well, the same stalls are appended to
// that file as machine-readable lines "<monotonic ms> <stall ms>", the time
// being when the loop was free again (CLOCK_MONOTONIC, as QElapsedTimer's
// msecsSinceReference), so a harness can split them by phase. With
// ASSISTANT_STALL_MARK_PAINT naming objects (comma-separated), the first paint
// of each (or of a child of it, such as a view's viewport) is logged and
// filed as "<monotonic ms> paint <name>".

#include <QString>
#include <QStringList>

namespace app {

void startStallWatchFromEnvironment();

// The watch itself; `file` may be empty. Returns false when the file cannot be opened.
bool startStallWatch(int thresholdMs, const QString& file, const QStringList& markPaintOf = {});

}  // namespace app
