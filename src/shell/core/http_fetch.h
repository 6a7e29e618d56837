// The front end's HTTP facility: one libcurl transfer per request on a kept worker thread, on a
// kept curl handle whose kept-alive connections no other transfer uses meanwhile, restricted to
// the URL scope (checked again at every redirect, which is followed here rather than by libcurl). The response head, then the body in chunks, then
// the end or an error are handed to the sink on the worker thread; the shell posts them to its
// main loop. Every transfer ends: it fails once nothing moved for its idle bound or once its total
// bound is spent, and an answer longer than its size bound is refused. A request that is not
// idempotent (POST, PATCH) goes on a connection of its own, so that libcurl never sends it a
// second time when a reused connection turns out dead.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/core/http_scope.h"

namespace pennox::shell {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct FetchRequest {
  std::string method = "GET";
  std::string url;
  HeaderList headers;
  std::optional<std::string> body;
  int max_redirections = 20;
  long connect_timeout_ms = 0;  // 0: libcurl's default (but never past the idle bound)
  long idle_timeout_ms = 0;     // no byte either way for that long ends it; 0: no bound
  long total_timeout_ms = 0;    // the whole transfer, redirects included; 0: no bound
  size_t max_body_bytes = 0;    // the decoded answer body; 0: no bound
};

// The texts a transfer fails with when it runs out of a bound; the front end tells them apart
// by these starts.
inline constexpr std::string_view kTimedOutText = "timed out";
inline constexpr std::string_view kTooLargeText = "answer too large";

struct FetchHead {
  int status = 0;
  std::string status_text;
  std::string url;  // the final URL, after redirects
  HeaderList headers;
};

struct FetchSink {
  std::function<void(FetchHead)> on_head;
  std::function<void(std::string)> on_chunk;
  // Nothing: the body is complete. A text: the request failed or was refused.
  std::function<void(std::optional<std::string>)> on_done;
};

// The redirect to follow from `current` after `status` with `location`, as (method, url, keep
// body); nothing when the response is not a redirect.
struct Redirect {
  std::string method;
  std::string url;
  bool keep_body = true;
};
std::optional<Redirect> redirect_for(int status, const std::string& method,
                                     const std::string& current, const std::string& location);

class FetchJob {
 public:
  // Starts the transfer at once, on a copy of the scope.
  static std::shared_ptr<FetchJob> start(FetchRequest request, const UrlScope& scope,
                                         FetchSink sink);
  // Stops the transfer; the sink then gets on_done("…cancelled") unless it is already done.
  void cancel() { cancelled_ = true; }
  bool cancelled() const { return cancelled_; }

 private:
  FetchJob() = default;
  void run(FetchRequest request, const UrlScope& scope, FetchSink sink);
  // The transfer and its redirects; what it ended with (nothing: complete).
  std::optional<std::string> transfer(FetchRequest request, const UrlScope& scope,
                                      FetchSink& sink);
  std::atomic<bool> cancelled_{false};
};

}  // namespace pennox::shell
