/*
 * Reads the time from a file on each call and falls back on the last number it parsed.
 */
#include "helpers/file_clock.h"

#include <cstdio>
#include <cstdlib>

namespace pennox::helpers {

FileClock::FileClock(std::filesystem::path file) : file_(std::move(file)) { (void)now(); }

std::chrono::system_clock::time_point FileClock::now() const {
  if (std::FILE* f = std::fopen(file_.c_str(), "rb")) {
    char buf[32] = {};
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    char* end = nullptr;
    long long v = std::strtoll(buf, &end, 10);
    // With no digits strtoll leaves end at buf, so last_ stands; "1700x" still gives 1700.
    if (end != buf) last_.store(v);
  }
  return std::chrono::system_clock::time_point(std::chrono::seconds(last_.load()));
}

}  // namespace pennox::helpers
