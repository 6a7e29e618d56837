#include "platform/allocator.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace pennox::platform {

namespace {
// Blocks under this size come from the heap and are reused; larger ones are mapped and given back.
constexpr int kMapAbove = 16 << 20;
// Free memory at the top of a heap is returned to the system beyond this much.
constexpr int kKeepFree = 32 << 20;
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
