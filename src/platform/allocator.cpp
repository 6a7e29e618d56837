#include "platform/allocator.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace pennox::platform {

namespace {
// Blocks under this size come from the heap and are reused; larger ones are mapped and given back.
constexpr int kMapAbove = 16 << 20;
// Free memory at the top of a heap is returned to the system beyond this much. A listing of a
// large library (1,000 books with covers) frees over 32 MiB at once; below this bound it gave those
// pages back on every call and faulted them in again on the next (glibc's own ceiling is 64 MiB).
constexpr int kKeepFree = 64 << 20;
}  // namespace

void tune_allocator(int arenas) {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, kMapAbove);
  mallopt(M_TRIM_THRESHOLD, kKeepFree);
  if (arenas > 0) mallopt(M_ARENA_MAX, arenas);
#else
  (void)arenas;
#endif
}

}  // namespace pennox::platform
