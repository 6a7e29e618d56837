// A process clock read from a file, for the service's test-only clock setting: a test rewrites
// the file to move the service's "now".
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>

#include "helpers/time_util.h"

namespace pennox::helpers {

// Unix seconds in decimal, read at every call; when the file cannot be read or holds no number,
// the last time read stands (0 before any).
class FileClock final : public Clock {
 public:
  explicit FileClock(std::filesystem::path file);
  std::chrono::system_clock::time_point now() const override;

 private:
  std::filesystem::path file_;
  mutable std::atomic<int64_t> last_{0};
};

}  // namespace pennox::helpers
