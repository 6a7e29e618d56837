// Timestamps of stored rows and deletion records: Unix time in whole seconds.
#pragma once

#include <chrono>
#include <cstdint>

namespace pennox::helpers {

// Whole seconds since 1970-01-01 00:00:00 UTC, fractions dropped; a time before 1970 gives 0.
int64_t unix_seconds(std::chrono::system_clock::time_point t);
// unix_seconds of the system wall clock now.
int64_t now_unix();

}  // namespace pennox::helpers
