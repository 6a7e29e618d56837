// The front end's HTTP facility: one libcurl transfer per request on a kept worker thread, over one
// cache of kept-alive connections, restricted to the URL scope (checked again at every redirect,
// which is followed here rather than by libcurl). The response head, then the body in chunks, then
// the end or an error are handed to the sink on the worker thread; the shell posts them to its
// main loop.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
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
  long connect_timeout_ms = 0;  // 0: libcurl's default
};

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
  std::atomic<bool> cancelled_{false};
};

}  // namespace pennox::shell
