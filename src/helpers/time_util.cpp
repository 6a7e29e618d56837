#include "helpers/time_util.h"

namespace pennox::helpers {
namespace {

std::atomic<const Clock*> g_clock{nullptr};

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

int64_t now_unix() { return unix_seconds(clock_now()); }

}  // namespace pennox::helpers
