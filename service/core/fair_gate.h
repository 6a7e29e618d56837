// A bound on how much of one kind of work runs at once, handed out in the order asked for. The
// service's workers are many (a slow client holds one) and its processors few: a hundred whole
// books built at once on two cores each take as long as all of them together and are all held in
// memory meanwhile. Through the gate each waits its turn instead, and no request is passed over
// by a later one. A waiting request holds a worker, so one author and one client address may
// have only so many requests at the gate, from their turn until their answer has been sent (a
// reader that takes a whole book slowly holds its worker that long); past either, a request is
// refused at once instead of waiting.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <limits>
#include <mutex>
#include <string>
#include <unordered_map>

namespace pennox::service {

class FairGate {
 public:
  // Thrown by enter() past a bound: the server answers it 503 with Retry-After. Not a
  // std::exception, so that no route's own catch takes it for a failure of its own.
  struct Full {};

  // The request this thread answers, named by the server once it knows its author and address.
  // What the request took of a gate counts against both until the object ends, after the answer
  // has been sent. A thread without one (a tool, a test) is not bounded.
  class Asker {
   public:
    Asker() : before_(current_) { current_ = this; }
    ~Asker() {
      if (gate_) gate_->give_back(*this);
      current_ = before_;
    }
    Asker(const Asker&) = delete;
    Asker& operator=(const Asker&) = delete;
    void name(std::string author, std::string address) {
      author_ = std::move(author);
      address_ = std::move(address);
    }
    static Asker* current() { return current_; }

   private:
    friend class FairGate;
    inline static thread_local Asker* current_ = nullptr;
    Asker* before_;
    std::string author_, address_;
    FairGate* gate_ = nullptr;  // where it is counted
  };

  explicit FairGate(size_t places) : places_(places ? places : 1) {}

  // Set once at the start, before any request.
  void bound(size_t per_author, size_t per_address) {
    std::lock_guard lock(mutex_);
    per_author_max_ = per_author ? per_author : 1;
    per_address_max_ = per_address ? per_address : 1;
  }

  void enter() {
    std::unique_lock lock(mutex_);
    count(Asker::current());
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

  // Counts the asker's request once, or throws Full when its author or address has its bound.
  void count(Asker* a) {
    if (!a || a->gate_ || (a->author_.empty() && a->address_.empty())) return;
    auto mine = a->author_.empty() ? per_author_.end() : per_author_.find(a->author_);
    auto here = a->address_.empty() ? per_address_.end() : per_address_.find(a->address_);
    if ((mine != per_author_.end() && mine->second >= per_author_max_) ||
        (here != per_address_.end() && here->second >= per_address_max_))
      throw Full{};
    if (!a->author_.empty()) ++per_author_[a->author_];
    if (!a->address_.empty()) ++per_address_[a->address_];
    a->gate_ = this;
  }

  void give_back(const Asker& a) {
    std::lock_guard lock(mutex_);
    auto drop = [](std::unordered_map<std::string, size_t>& counts, const std::string& key) {
      auto it = key.empty() ? counts.end() : counts.find(key);
      if (it != counts.end() && --it->second == 0) counts.erase(it);
    };
    drop(per_author_, a.author_);
    drop(per_address_, a.address_);
  }

  const size_t places_;
  size_t inside_ = 0;
  std::deque<Waiter*> waiting_;
  size_t per_author_max_ = std::numeric_limits<size_t>::max();
  size_t per_address_max_ = std::numeric_limits<size_t>::max();
  std::unordered_map<std::string, size_t> per_author_, per_address_;
  mutable std::mutex mutex_;
};

}  // namespace pennox::service
