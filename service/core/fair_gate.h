// A bound on how much of one kind of work runs at once, handed out in the order asked for. The
// service's workers are many (a slow client holds one) and its processors few: a hundred whole
// books built at once on two cores each take as long as all of them together and are all held in
// memory meanwhile. Through the gate each waits its turn instead, and no request is passed over
// by a later one.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

namespace pennox::service {

class FairGate {
 public:
  explicit FairGate(size_t places) : places_(places ? places : 1) {}

  void enter() {
    std::unique_lock lock(mutex_);
    if (inside_ < places_ && waiting_.empty()) {
      ++inside_;
      return;
    }
    Waiter me;
    waiting_.push_back(&me);
    me.turn.wait(lock, [&] { return me.admitted; });
  }

  // The place goes to the longest waiting, if any.
  void leave() {
    std::lock_guard lock(mutex_);
    if (waiting_.empty()) {
      --inside_;
      return;
    }
    Waiter* next = waiting_.front();
    waiting_.pop_front();
    next->admitted = true;
    next->turn.notify_one();
  }

  size_t waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_.size();
  }

  struct Held {
    explicit Held(FairGate& g) : gate(g) { gate.enter(); }
    ~Held() { gate.leave(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    FairGate& gate;
  };

 private:
  struct Waiter {
    std::condition_variable turn;
    bool admitted = false;
  };
  const size_t places_;
  size_t inside_ = 0;
  std::deque<Waiter*> waiting_;
  mutable std::mutex mutex_;
};

}  // namespace pennox::service
