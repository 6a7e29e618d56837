/*
 * Gives Unix times in seconds from the system clock or a replacement Clock, corrected by the
 * TimeBase installed on the calling thread. now_unix and stamp_after raise that base's `last`
 * mark, and set_clock_offset can lower it. Without a base, times pass through uncorrected.
 */
#include "helpers/time_util.h"

namespace pennox::helpers {
namespace {

// Only the pointer is held, so the clock must outlive its use; null means the system clock.
std::atomic<const Clock*> g_clock{nullptr};
thread_local TimeBase* t_base = nullptr;

int64_t corrected(const TimeBase& b, int64_t machine) {
  return b.learnt.load() ? machine + b.offset.load() : machine;
}

}  // namespace

ManualClock::ManualClock(int64_t unix_seconds) : micros_(unix_seconds * 1'000'000) {}

std::chrono::system_clock::time_point ManualClock::now() const {
  return std::chrono::system_clock::time_point(std::chrono::microseconds(micros_.load()));
}

void ManualClock::set(int64_t unix_seconds) { micros_.store(unix_seconds * 1'000'000); }

void ManualClock::advance(int64_t seconds) { micros_.fetch_add(seconds * 1'000'000); }

void set_clock(const Clock* clock) { g_clock.store(clock); }

std::chrono::system_clock::time_point clock_now() {
  const Clock* c = g_clock.load();
  return c ? c->now() : std::chrono::system_clock::now();
}

int64_t unix_seconds(std::chrono::system_clock::time_point t) {
  auto since = t.time_since_epoch();
  if (since.count() < 0) return 0;
  return std::chrono::duration_cast<std::chrono::seconds>(since).count();
}

// Scopes nest, so they must end in reverse order on the thread that opened them.
ScopedTimeBase::ScopedTimeBase(TimeBase* base) : previous_(t_base) { t_base = base; }
ScopedTimeBase::~ScopedTimeBase() { t_base = previous_; }

TimeBase* current_time_base() { return t_base; }

void set_clock_offset(int64_t offset) {
  TimeBase* b = t_base;
  if (!b) return;
  b->offset.store(offset);
  // Set after the offset, so a thread that sees `learnt` also sees an offset.
  b->learnt.store(true);
  const int64_t now = unix_seconds(clock_now()) + offset;
  // Past the rows last exchanged, unless they lie beyond what a wrong clock could explain.
  const int64_t floor = b->exchanged.load();
  const int64_t target = floor > now && floor <= now + kFutureMargin ? floor : now;
  int64_t last = b->last.load();
  // Lowers a mark left by a fast clock, which would otherwise hold now_unix there. A failed
  // exchange reloads `last`.
  while (last > target && !b->last.compare_exchange_weak(last, target)) {
  }
}

int64_t now_unix() {
  const int64_t raw = unix_seconds(clock_now());
  TimeBase* b = t_base;
  if (!b || !b->learnt.load()) return raw;
  int64_t t = corrected(*b, raw);
  int64_t last = b->last.load();
  while (true) {
    // Times may repeat but do not step back: with `last` 1005, a clock at 1003 gives 1005.
    if (t <= last) return last;
    if (b->last.compare_exchange_weak(last, t)) return t;
  }
}

void stamp_after(int64_t t) {
  TimeBase* b = t_base;
  if (!b || !b->learnt.load() || b->reference.load()) return;
  int64_t last = b->last.load();
  // After t = 2000 the mark is at least 2001, so the next now_unix sorts after t.
  while (last <= t && !b->last.compare_exchange_weak(last, t + 1)) {
  }
  int64_t floor = b->exchanged.load();
  while (floor <= t && !b->exchanged.compare_exchange_weak(floor, t + 1)) {
  }
}

int64_t ordered_time(int64_t machine_time) {
  TimeBase* b = t_base;
  if (!b) return machine_time;
  if (!b->reference.load()) return corrected(*b, machine_time);
  const int64_t now = now_unix();
  // On a reference base only times too far ahead change, cut to now.
  return machine_time > now + kFutureMargin ? now : machine_time;
}

}  // namespace pennox::helpers
