#include "core/worker_memory.h"

#include <QtGlobal>
#include <utility>

#if defined(Q_OS_LINUX) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#endif

namespace core {

#if defined(Q_OS_LINUX) && defined(__GLIBC__)
namespace {

// glibc keeps each thread's heap in a reservation of this size, aligned to it.
constexpr std::uintptr_t kThreadHeapSize = std::uintptr_t(64) << 20;

// Whether [from, to) is anonymous memory from start to end, none of it the
// window's heap (the process's break area).
bool anonymousThroughout(std::uintptr_t from, std::uintptr_t to) {
    FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps) return false;
    char line[512];
    std::uintptr_t covered = from;
    bool fits = true;
    while (fits && covered < to && std::fgets(line, sizeof line, maps)) {
        unsigned long start = 0, end = 0, offset = 0, inode = 0;
        char perms[8] = {}, device[16] = {};
        int nameAt = 0;
        if (std::sscanf(line, "%lx-%lx %7s %lx %15s %lu %n", &start, &end, perms, &offset, device, &inode, &nameAt) < 6)
            continue;
        if (end <= covered || start >= to) continue;
        const char* name = line + nameAt;
        // A gap, a file, or a named area ([heap], [stack]) ends the search.
        if (start > covered || inode != 0 || (name[0] != '\n' && name[0] != '\0')) fits = false;
        covered = end;
    }
    std::fclose(maps);
    return fits && covered >= to;
}

}  // namespace

void prepareWorkerHeaps() {
    mallopt(M_TOP_PAD, int(kWorkerHeapPad));
    mallopt(M_ARENA_MAX, kArenaMax);
}

bool useLargePagesForWorkerHeap() {
    thread_local bool asked = false;
    if (std::exchange(asked, true)) return false;
    if (gettid() == getpid()) return false;  // the window's thread
    // A small block shows where this thread's heap is.
    void* probe = std::malloc(64);
    if (!probe) return false;
    const std::uintptr_t base = std::uintptr_t(probe) & ~(kThreadHeapSize - 1);
    std::free(probe);
    if (!anonymousThroughout(base, base + kThreadHeapSize)) return false;
    return madvise(reinterpret_cast<void*>(base), kThreadHeapSize, MADV_HUGEPAGE) == 0;
}
#else
void prepareWorkerHeaps() {}
bool useLargePagesForWorkerHeap() { return false; }
#endif

}  // namespace core
