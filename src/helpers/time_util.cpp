#include "helpers/time_util.h"

namespace pennox::helpers {

int64_t unix_seconds(std::chrono::system_clock::time_point t) {
  auto since = t.time_since_epoch();
  if (since.count() < 0) return 0;
  return std::chrono::duration_cast<std::chrono::seconds>(since).count();
}

int64_t now_unix() {
  return unix_seconds(std::chrono::system_clock::now());
}

}  // namespace pennox::helpers
