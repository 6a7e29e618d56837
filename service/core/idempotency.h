// Requests that carry an Idempotency-Key act once: the first arrival of a key (for one author and
// one route) runs, and its answer is kept; a later arrival with the same key gets that answer
// instead of running again (a create whose answer was lost, sent again by the writer, makes one
// element). An arrival while the first still runs waits for it, within a bound. Only successful,
// unstreamed answers are kept, so that a refused or failed request can be tried again; the store
// is bounded in entries, in age and in the size of an answer it keeps.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "service/core/routes.h"

namespace pennox::service {

struct IdempotencyLimits {
  size_t max_entries = 20000;
  std::chrono::seconds max_age{24 * 3600};
  size_t max_answer_bytes = 64 * 1024;
  // How long a second arrival waits for the first one's answer before it is told to come back.
  std::chrono::milliseconds wait_for_first{30000};
};

class IdempotencyStore {
 public:
  explicit IdempotencyStore(IdempotencyLimits limits = {}) : limits_(limits) {}

  // Runs `run` for the request unless an answer for its key is kept (then that answer), or the
  // first arrival of the key still runs (then its answer once it ends). A request without a key,
  // or without an author, simply runs.
  template <class Run>
  Response answer(const Request& request, Run&& run) {
    if (request.idempotency_key.empty() || !request.author) return run();
    std::string key = scope_key(request);
    if (auto kept = begin(key, request)) return *kept;
    Response out;
    try {
      out = run();
    } catch (...) {
      abandon(key);
      throw;
    }
    finish(key, out);
    return out;
  }

  size_t size();

 private:
  struct Entry {
    bool done = false;
    Response answer;
    std::chrono::system_clock::time_point at;
    std::list<std::string>::iterator order;
  };
  static std::string scope_key(const Request& request);
  // nullopt: this arrival is the first and runs.
  std::optional<Response> begin(const std::string& key, const Request& request);
  void finish(const std::string& key, const Response& out);
  void abandon(const std::string& key);
  void drop_stale(std::chrono::system_clock::time_point now);
  void add(const std::string& key, std::chrono::system_clock::time_point now);

  IdempotencyLimits limits_;
  std::mutex mutex_;
  std::condition_variable ended_;
  std::unordered_map<std::string, Entry> entries_;
  std::list<std::string> order_;  // oldest first
};

// The service's own store, used where requests are dispatched.
IdempotencyStore& idempotency_store();

// The answer to a second arrival whose first is still running past the wait (409).
inline constexpr Msg kStillRunning{
    "Cette requête est déjà en cours de traitement. Réessayez dans un instant.",
    "This request is already being handled. Please try again in a moment."};

}  // namespace pennox::service
