#include "platform/random.h"

#include <string>

#include "frame/panic.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pennox::platform {

void fill_random(std::span<uint8_t> out) {
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Without a random source no key, IV or identifier can be made safely.
    frame::panic(std::string("getrandom failed: ") + std::strerror(errno));
  }
}

}  // namespace pennox::platform
