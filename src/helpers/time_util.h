// Timestamps of stored rows and deletion records: Unix time in whole seconds, read from one clock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace pennox::helpers {

// The source of "now" for the whole process: the system clock unless a test installs its own, so
// that lifetimes, lock-outs and expiries are checked exactly however slow the machine is.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::system_clock::time_point now() const = 0;
};

// A clock that moves only when told; safe to read and move from any thread.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(int64_t unix_seconds);
  std::chrono::system_clock::time_point now() const override;
  void set(int64_t unix_seconds);
  void advance(int64_t seconds);

 private:
  std::atomic<int64_t> micros_;
};

// Installs `clock` for the process (not owned; nullptr puts the system clock back).
void set_clock(const Clock* clock);
// The installed clock's time.
std::chrono::system_clock::time_point clock_now();

// Whole seconds since 1970-01-01 00:00:00 UTC, fractions dropped; a time before 1970 gives 0.
int64_t unix_seconds(std::chrono::system_clock::time_point t);
// unix_seconds of the installed clock now.
int64_t now_unix();

}  // namespace pennox::helpers
