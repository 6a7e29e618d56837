#include "service/core/idempotency.h"

#include "helpers/time_util.h"

namespace pennox::service {

namespace {
// Keys longer than this are not ours to keep (a UUID is 36 characters).
constexpr size_t kMaxKeyLength = 128;
}  // namespace

std::string IdempotencyStore::scope_key(const Request& request) {
  std::string k = request.author->id;
  k += '\n';
  k += request.method;
  k += ' ';
  k += request.path;
  k += '\n';
  k += request.idempotency_key.substr(0, kMaxKeyLength);
  return k;
}

void IdempotencyStore::drop_stale(std::chrono::system_clock::time_point now) {
  while (!order_.empty()) {
    auto it = entries_.find(order_.front());
    bool too_many = entries_.size() >= limits_.max_entries;
    bool too_old = it == entries_.end() || now - it->second.at > limits_.max_age;
    if (!too_many && !too_old) return;
    if (it != entries_.end()) entries_.erase(it);
    order_.pop_front();
  }
}

void IdempotencyStore::add(const std::string& key, std::chrono::system_clock::time_point now) {
  order_.push_back(key);
  Entry e;
  e.at = now;
  e.order = std::prev(order_.end());
  entries_.insert_or_assign(key, std::move(e));
}

std::optional<Response> IdempotencyStore::begin(const std::string& key, const Request& request) {
  std::unique_lock lock(mutex_);
  auto now = helpers::clock_now();
  drop_stale(now);
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    add(key, now);
    return std::nullopt;
  }
  // The first arrival still runs: its answer is this one's too.
  bool ended = ended_.wait_for(lock, limits_.wait_for_first, [&] {
    auto found = entries_.find(key);
    return found == entries_.end() || found->second.done;
  });
  auto found = entries_.find(key);
  if (!ended) return error_response(409, request, kStillRunning);
  // The first failed and was forgotten: this one runs in its place.
  if (found == entries_.end()) {
    add(key, helpers::clock_now());
    return std::nullopt;
  }
  return found->second.answer;
}

void IdempotencyStore::finish(const std::string& key, const Response& out) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it != entries_.end()) {
    bool keep = out.status >= 200 && out.status < 300 && !out.stream &&
                out.body.size() <= limits_.max_answer_bytes;
    if (keep) {
      it->second.done = true;
      it->second.answer = out;
    } else {
      order_.erase(it->second.order);
      entries_.erase(it);
    }
  }
  ended_.notify_all();
}

void IdempotencyStore::abandon(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it != entries_.end()) {
    order_.erase(it->second.order);
    entries_.erase(it);
  }
  ended_.notify_all();
}

size_t IdempotencyStore::size() {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

IdempotencyStore& idempotency_store() {
  static auto* store = new IdempotencyStore();
  return *store;
}

}  // namespace pennox::service
