#pragma once
// A diagnostic for the one UI thread: with ASSISTANT_STALL_LOG_MS set, every
// turn of the event loop that took longer than that many milliseconds is
// logged with its length, and the longest is logged when the program ends.

namespace app {

void startStallWatchFromEnvironment();

}  // namespace app
