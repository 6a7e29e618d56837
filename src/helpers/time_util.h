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

// Synchronisation orders changes by the writing service's clock. A back end keeps the signed-in
// author's offset to it (the service's time minus this machine's), learnt at each exchange; the
// stamps it writes are the machine's time corrected by it. Stamps never go back while a base is
// set: a clock put back by hand after running ahead does not make a later edit look older.
struct TimeBase {
  std::atomic<int64_t> offset{0};
  std::atomic<bool> learnt{false};  // an offset was loaded or learnt (else stamps are the clock's)
  std::atomic<int64_t> last{0};     // the latest stamp handed out
  // The earliest stamp an edit may get after the latest exchange (stamp_after): correcting the
  // offset lowers `last` no further, so an edit never shares a second with the rows exchanged.
  std::atomic<int64_t> exchanged{0};
  // This clock is the service's own, the reference: a received time later than it is taken as now.
  std::atomic<bool> reference{false};
};

// Makes `base` the one now_unix reads on this thread for the scope's life (the dispatcher scopes
// the state's base around each command; nullptr: none, the plain clock).
class ScopedTimeBase {
 public:
  explicit ScopedTimeBase(TimeBase* base);
  ~ScopedTimeBase();
  ScopedTimeBase(const ScopedTimeBase&) = delete;
  ScopedTimeBase& operator=(const ScopedTimeBase&) = delete;

 private:
  TimeBase* previous_;
};

// The base in scope on this thread, or nullptr.
TimeBase* current_time_base();
// Sets the offset of the base in scope (nothing without one); the latest stamp is brought back to
// the corrected time when it ran ahead of it.
void set_clock_offset(int64_t offset);

// How far ahead of the service's clock a stored time may be before it counts as a wrong clock's.
inline constexpr int64_t kFutureMargin = 60;

// The installed clock now, in whole seconds, corrected by the base in scope.
int64_t now_unix();
// Rows of time `t` were just exchanged: the base in scope stamps later edits past it, so that an
// edit within the same second still reads as newer than what both sides hold.
void stamp_after(int64_t t);
// A time the front end read from this machine's clock (a deletion time), corrected the same
// way; under the reference clock, one later than now (plus the margin) is taken as now.
int64_t ordered_time(int64_t machine_time);

}  // namespace pennox::helpers
