// A manual process clock for the life of a test: everything that asks helpers::now_unix() reads
// it, so lifetimes and lock-outs are checked to the second however slow the machine is.
#pragma once

#include <cstdint>

#include "helpers/time_util.h"

namespace pennox::testing {

class TestClock {
 public:
  // 2026-01-01 00:00:00 UTC unless told otherwise.
  explicit TestClock(int64_t unix_seconds = 1767225600) : clock_(unix_seconds), now_(unix_seconds) {
    helpers::set_clock(&clock_);
  }
  ~TestClock() { helpers::set_clock(nullptr); }
  TestClock(const TestClock&) = delete;
  TestClock& operator=(const TestClock&) = delete;

  int64_t now() const { return now_; }
  void advance(int64_t seconds) {
    now_ += seconds;
    clock_.set(now_);
  }

 private:
  helpers::ManualClock clock_;
  int64_t now_;
};

}  // namespace pennox::testing
