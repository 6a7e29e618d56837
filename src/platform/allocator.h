// The allocator's settings for our processes (glibc malloc). A long answer (a character list, a
// whole book) is hundreds of kilobytes: by default each one is a fresh mapping whose pages fault
// in one by one and go back to the system when it is freed, and on a virtual machine those faults
// cost more than writing the answer. Freed memory is kept for the next answer instead, up to a
// bound, and a process with many threads shares a bounded number of arenas among them.
#pragma once

namespace pennox::platform {

// Call once, early in main. `arenas` > 0 bounds malloc's arenas (one per core is enough for
// threads that mostly wait); 0 keeps the default.
void tune_allocator(int arenas = 0);

}  // namespace pennox::platform
