// Part of src/frame, the command frame below the domains.
// Shared<T>: shared state behind a mutex that remembers a panic. A guard dropped while a panic
// unwinds marks the lock poisoned for the rest of the process; later holders are told so.
#pragma once

#include <exception>
#include <mutex>
#include <utility>

namespace pennox::frame {

// The cause attached to every poisoned lock.
inline constexpr const char* kPoisonedCause = "poisoned lock: another task failed inside";

template <class T>
class Shared {
 public:
  template <class... A>
  explicit Shared(A&&... args) : value_(std::forward<A>(args)...) {}
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;

  class Guard {
   public:
    explicit Guard(Shared& s)
        : s_(&s), lock_(s.m_), unwinding_(std::uncaught_exceptions()), poisoned_(s.poisoned_) {}
    Guard(Guard&& o) noexcept
        : s_(std::exchange(o.s_, nullptr)),
          lock_(std::move(o.lock_)),
          unwinding_(o.unwinding_),
          poisoned_(o.poisoned_) {}
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (s_ && lock_.owns_lock() && std::uncaught_exceptions() > unwinding_) s_->poisoned_ = true;
    }
    // Whether an earlier holder panicked while holding the lock.
    bool poisoned() const { return poisoned_; }
    void unlock() {
      if (lock_.owns_lock()) lock_.unlock();
    }
    T& operator*() const { return s_->value_; }
    T* operator->() const { return &s_->value_; }

   private:
    Shared* s_;
    std::unique_lock<std::mutex> lock_;
    int unwinding_;
    bool poisoned_;
  };

  Guard lock() { return Guard(*this); }
  bool is_poisoned() {
    std::lock_guard<std::mutex> g(m_);
    return poisoned_;
  }

 private:
  std::mutex m_;
  bool poisoned_ = false;
  T value_;
};

}  // namespace pennox::frame
