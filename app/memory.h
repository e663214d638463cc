#pragma once
// A download of every response leaves tens of megabytes of freed memory in
// the heap (its requests, answers and decoded records, spread over the
// threads' arenas). The allocator keeps it for later; after a burst it is
// handed back to the system.

namespace app {

// Once nothing has asked for a second, and the program is not the active
// one, the heap's free pages are returned to the system on a worker. Called
// from the window's thread.
void releaseFreedMemorySoon();

}  // namespace app
