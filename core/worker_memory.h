#pragma once
// Large pages for the workers' heaps. Decoding a cache box builds tens of
// megabytes of small objects on a worker; with ordinary pages each new 4 KiB
// of heap costs a page fault, which on a start from the cache took more CPU
// than the decoding itself. The window's own heap keeps ordinary pages: a
// large page may wait for the kernel to compact memory, and that wait must
// never fall on the window's thread.

#include <cstddef>

namespace core {

// A new worker heap starts with this much ready for use, so that its large
// pages fit whole. Process-wide; call before the first worker allocates.
inline constexpr std::size_t kWorkerHeapPad = std::size_t(32) << 20;
// And a heap per thread: past glibc's default of eight per core, new threads
// share heaps, the window's first. A worker sharing it holds its lock while
// a large page is cleared or while it waits for a busy core, and the window's
// thread, wanting a few bytes, waits with it.
inline constexpr int kArenaMax = 64;
void prepareWorkerHeaps();

// Asks for large pages behind the calling worker's own heap, once per thread.
// Nothing happens on the window's thread, on a thread that shares the
// window's heap, or where the kernel or the allocator does not allow it.
// Returns whether the heap was given large pages.
bool useLargePagesForWorkerHeap();

}  // namespace core
