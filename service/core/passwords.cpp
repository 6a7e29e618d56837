/*
 * Hashes and verifies passwords with Argon2id while limiting how many runs go on at once. hash and
 * verify first take a Slot from one process-wide Pool, give up with Failure::Busy when the
 * configured wait runs out, and do the costly work while the Slot lives; its destructor gives the
 * place back. The Pool's counters and queue change under its mutex.
 */
#include "service/core/passwords.h"

#include <argon2.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/random.h"
#include "service/core/config.h"

namespace pennox::service::passwords {

namespace {

constexpr uint32_t kParallelism = 1;
constexpr size_t kHashLen = 32;

std::atomic<uint64_t> g_runs{0};

int usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

// Slots handed out in arrival order: a freed slot goes to the longest waiter, so a steady
// stream of new sign-ins cannot starve an earlier one until its wait runs out.
class Pool {
 public:
  bool acquire(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    if (size_ < 0) resize_locked(0);
    if (free_ > 0 && queue_.empty()) {
      --free_;
      return true;
    }
    Waiter me;
    queue_.push_back(&me);
    // The predicate is checked again at the timeout, so a slot granted at the last moment is kept.
    // After false the waiter is still queued and must be removed before its stack memory goes.
    if (me.cv.wait_for(lock, wait, [&] { return me.granted; })) return true;
    queue_.erase(std::find(queue_.begin(), queue_.end(), &me));
    return false;
  }

  void release() {
    std::lock_guard lock(mutex_);
    ++free_;
    hand_over_locked();
  }

  void resize(int workers) {
    std::lock_guard lock(mutex_);
    resize_locked(workers);
  }

 private:
  struct Waiter {
    std::condition_variable cv;
    bool granted = false;
  };

  void resize_locked(int workers) {
    int n = workers > 0 ? workers : std::max(1, usable_cores() / 2);
    // Shrinking can make free_ negative: with 4 slots all held, a resize to 2 gives 0 + 2 - 4 =
    // -2, and two releases only bring it back to 0.
    free_ += n - std::max(size_, 0);
    size_ = n;
    hand_over_locked();
  }

  void hand_over_locked() {
    while (free_ > 0 && !queue_.empty()) {
      Waiter* w = queue_.front();
      queue_.pop_front();
      // The slot is taken here on the waiter's behalf, so acquire must not lower free_ again.
      // Notifying under the mutex keeps the waiter's condition variable alive during the call.
      --free_;
      w->granted = true;
      w->cv.notify_one();
    }
  }

  std::mutex mutex_;
  int size_ = -1;  // sized on first use unless configured
  int free_ = 0;
  std::deque<Waiter*> queue_;
};

Pool& pool() {
  static Pool p;
  return p;
}

std::chrono::milliseconds configured_wait() {
  return std::chrono::milliseconds(std::max<int64_t>(0, config().hash_wait_seconds) * 1000);
}

std::expected<std::string, Failure> hash_in_slot(std::string_view password) {
  const Config& c = config();
  auto salt = platform::random_bytes<16>();
  size_t len = argon2_encodedlen(c.argon2_passes, c.argon2_memory_kib, kParallelism, salt.size(),
                                 kHashLen, Argon2_id);
  std::vector<char> out(len);
  ++g_runs;
  int rc = argon2id_hash_encoded(c.argon2_passes, c.argon2_memory_kib, kParallelism, password.data(),
                                 password.size(), salt.data(), salt.size(), kHashLen, out.data(),
                                 out.size());
  if (rc != ARGON2_OK) return std::unexpected(Failure::Error);
  return std::string(out.data());
}

// Calls hash_in_slot directly because verify already holds a slot: in a pool of one, hash would
// wait for the slot its own caller holds.
const std::string& decoy() {
  static std::once_flag once;
  static std::string value;
  // Made once, outside the pool's accounting of callers: it is the pool's own set-up.
  std::call_once(once, [] { value = hash_in_slot("decoy password of no account").value_or(""); });
  return value;
}

}  // namespace

// The source gives up its claim, so one acquire leads to one release.
Slot::Slot(Slot&& other) noexcept : held_(other.held_) { other.held_ = false; }

Slot::~Slot() {
  if (held_) pool().release();
}

std::optional<Slot> Slot::take(std::chrono::milliseconds wait) {
  if (!pool().acquire(wait)) return std::nullopt;
  return Slot();
}

void configure_pool(int workers) { pool().resize(workers); }

uint64_t runs() { return g_runs; }

std::expected<std::string, Failure> hash(std::string_view password) {
  auto slot = Slot::take(configured_wait());
  if (!slot) return std::unexpected(Failure::Busy);
  return hash_in_slot(password);
}

std::expected<bool, Failure> verify(std::string_view password,
                                    const std::optional<std::string>& encoded) {
  auto slot = Slot::take(configured_wait());
  if (!slot) return std::unexpected(Failure::Busy);
  const std::string& target = encoded ? *encoded : decoy();
  ++g_runs;
  bool right = argon2id_verify(target.c_str(), password.data(), password.size()) == ARGON2_OK;
  // An absent hash gives false even when the decoy's own password is typed.
  return encoded && right;
}

}  // namespace pennox::service::passwords
