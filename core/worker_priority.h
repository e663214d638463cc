#pragma once

namespace core {

// Work handed to a worker gives way to the window's thread: called first in
// each worker task, it lowers the calling thread's scheduling priority, once
// per thread. The window's own thread is never lowered.
void lowerWorkerPriority();

// The nice value workers run at: enough that the window's thread wins a
// contended core about nine times in ten, while workers still get every idle one.
inline constexpr int kWorkerNice = 10;

}  // namespace core
