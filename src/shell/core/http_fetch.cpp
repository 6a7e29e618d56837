#include "shell/core/http_fetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "shell/core/url.h"

namespace pennox::shell {

namespace {

void ensure_curl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// DNS answers and TLS sessions shared by every transfer, under locks. Connections are not shared:
// libcurl does not support one connection cache used by concurrent threads (see Handles).
class SharedLookups {
 public:
  SharedLookups() : share_(curl_share_init()) {
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  CURLSH* get() const { return share_; }

 private:
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<SharedLookups*>(self)->mutexes_[slot(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<SharedLookups*>(self)->mutexes_[slot(data)].unlock();
  }
  static size_t slot(curl_lock_data d) { return static_cast<size_t>(d) % kSlots; }
  static constexpr size_t kSlots = CURL_LOCK_DATA_LAST;
  CURLSH* share_;
  std::array<std::mutex, kSlots> mutexes_;
};

CURLSH* shared_lookups() {
  static auto* c = new SharedLookups();  // lives as long as the process; transfers may outlast main
  return c->get();
}

// Curl handles kept between transfers, each with its own cache of kept-alive connections and
// used by one transfer at a time. A transfer takes the handle given back last, whose connection
// to the writing service is the likeliest to be open still, and gives it back before it tells
// its end: the next request of a screen reuses that connection. A kept handle also keeps its
// internal socket pair and state (a new one costs about 0.3 ms of a request on loopback).
class Handles {
 public:
  CURL* take() {
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        CURL* h = idle_.back();
        idle_.pop_back();
        return h;
      }
    }
    return curl_easy_init();
  }
  void give_back(CURL* h) {
    curl_easy_reset(h);  // no pointer into the ended transfer stays set; its connections stay
    {
      std::lock_guard lock(mutex_);
      if (idle_.size() < kKept) {
        idle_.push_back(h);
        return;
      }
    }
    curl_easy_cleanup(h);  // past a burst, the extra handles close their connections
  }

 private:
  static constexpr size_t kKept = 8;
  std::mutex mutex_;
  std::vector<CURL*> idle_;
};

Handles& handles() {
  static auto* h = new Handles();  // never destroyed: transfers may outlast main
  return *h;
}

class HandleLease {
 public:
  HandleLease() : curl_(handles().take()) {}
  ~HandleLease() {
    if (curl_) handles().give_back(curl_);
  }
  HandleLease(const HandleLease&) = delete;
  HandleLease& operator=(const HandleLease&) = delete;
  CURL* get() const { return curl_; }

 private:
  CURL* curl_;
};

// Worker threads kept between transfers: a transfer waits for no thread to be made when one is
// idle, and a new one is made only when every worker is busy (a streamed answer holds its worker).
class Workers {
 public:
  void run(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    if (idle_ > 0) {
      ready_.notify_one();
      return;
    }
    std::thread([this] { work(); }).detach();
  }

 private:
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      bool got = ready_.wait_for(lock, std::chrono::minutes(1), [this] { return !jobs_.empty(); });
      --idle_;
      if (!got) return;  // idle for a minute: the thread goes
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  int idle_ = 0;
};

Workers& workers() {
  static auto* w = new Workers();  // never destroyed: detached workers may still be waiting
  return *w;
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return std::string(s);
}

std::string origin_of(const std::string& url) {
  auto u = parse_absolute_url(url);
  if (!u) return {};
  return u->scheme + "://" + u->host + ":" + std::to_string(u->port);
}

// One attempt: the state the curl callbacks share with the loop.
struct Attempt {
  FetchJob* job = nullptr;
  FetchSink* sink = nullptr;
  FetchHead head;
  bool in_head = true;  // still reading the (final) response head
  bool head_sent = false;
  bool stop_for_redirect = false;
  std::string location;
  const std::string* method = nullptr;
  const std::string* url = nullptr;
  int redirects_left = 0;
  // The bounds: when bytes last moved, and what ended the transfer early.
  long idle_ms = 0;
  size_t max_body = 0;
  size_t body_bytes = 0;
  curl_off_t moved = -1;
  std::chrono::steady_clock::time_point last_move = std::chrono::steady_clock::now();
  std::optional<std::string> ended;
};

bool non_idempotent(const std::string& method) {
  return method != "GET" && method != "HEAD" && method != "PUT" && method != "DELETE" &&
         method != "OPTIONS";
}

std::optional<size_t> declared_length(const HeaderList& headers) {
  for (const auto& [k, v] : headers) {
    if (!iequals(k, "content-length")) continue;
    try {
      return static_cast<size_t>(std::stoull(v));
    } catch (...) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::string too_large_text(size_t limit) {
  return std::string(kTooLargeText) + ": more than " + std::to_string(limit) + " bytes";
}

size_t on_header(char* data, size_t size, size_t nmemb, void* p) {
  auto* a = static_cast<Attempt*>(p);
  size_t n = size * nmemb;
  std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {  // a new response head (after 1xx, or the first)
    a->head = FetchHead{};
    a->location.clear();
    auto sp = line.find(' ');
    if (sp != std::string_view::npos) {
      std::string_view rest = line.substr(sp + 1);
      try {
        a->head.status = std::stoi(std::string(rest.substr(0, 3)));
      } catch (...) {
        a->head.status = 0;
      }
      a->head.status_text = rest.size() > 4 ? trim(rest.substr(4)) : "";
    }
    return n;
  }
  if (line == "\r\n" || line == "\n") {
    if (a->head.status >= 100 && a->head.status < 200) return n;  // informational: wait
    if (redirect_for(a->head.status, *a->method, *a->url, a->location) && a->redirects_left > 0) {
      a->stop_for_redirect = true;
      return 0;  // abort this transfer; the loop follows the redirect after a scope check
    }
    // A declared length past the bound is refused before any of the body is read.
    if (a->max_body > 0) {
      auto length = declared_length(a->head.headers);
      if (length && *length > a->max_body) {
        a->ended = too_large_text(a->max_body);
        return 0;
      }
    }
    a->head.url = *a->url;
    a->in_head = false;
    a->head_sent = true;
    if (a->sink->on_head) a->sink->on_head(std::move(a->head));
    return n;
  }
  auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    std::string name = trim(line.substr(0, colon));
    std::string value = trim(line.substr(colon + 1));
    if (iequals(name, "location")) a->location = value;
    a->head.headers.emplace_back(std::move(name), std::move(value));
  }
  return n;
}

size_t on_body(char* data, size_t size, size_t nmemb, void* p) {
  auto* a = static_cast<Attempt*>(p);
  size_t n = size * nmemb;
  if (a->job->cancelled()) return 0;
  a->body_bytes += n;
  if (a->max_body > 0 && a->body_bytes > a->max_body) {
    a->ended = too_large_text(a->max_body);
    return 0;
  }
  if (n && a->sink->on_chunk) a->sink->on_chunk(std::string(data, n));
  return n;
}

// Called by libcurl at least once a second, bytes moving or not.
int on_progress(void* p, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* a = static_cast<Attempt*>(p);
  if (a->job->cancelled()) return 1;
  auto now = std::chrono::steady_clock::now();
  if (dlnow + ulnow != a->moved) {
    a->moved = dlnow + ulnow;
    a->last_move = now;
    return 0;
  }
  if (a->idle_ms > 0 && now - a->last_move >= std::chrono::milliseconds(a->idle_ms)) {
    a->ended = std::string(kTimedOutText) + ": nothing received for " +
               std::to_string(a->idle_ms) + " ms";
    return 1;
  }
  return 0;
}

}  // namespace

std::optional<Redirect> redirect_for(int status, const std::string& method,
                                     const std::string& current, const std::string& location) {
  if (location.empty()) return std::nullopt;
  if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308)
    return std::nullopt;
  auto target = resolve_url(current, location);
  if (!target) return std::nullopt;
  Redirect r{method, *target, true};
  // As browsers do: 303 always, and 301/302 after a POST, become a GET without a body.
  if (status == 303 ? method != "HEAD" : ((status == 301 || status == 302) && method == "POST")) {
    r.method = "GET";
    r.keep_body = false;
  }
  return r;
}

std::shared_ptr<FetchJob> FetchJob::start(FetchRequest request, const UrlScope& scope,
                                          FetchSink sink) {
  ensure_curl();
  std::shared_ptr<FetchJob> job(new FetchJob());
  // The worker keeps its own copy of the scope: it may outlive the caller's.
  auto state = std::make_shared<std::tuple<FetchRequest, UrlScope, FetchSink>>(
      std::move(request), scope, std::move(sink));
  workers().run([job, state] {
    auto& [req, sc, sk] = *state;
    job->run(std::move(req), sc, std::move(sk));
  });
  return job;
}

void FetchJob::run(FetchRequest req, const UrlScope& scope, FetchSink sink) {
  auto error = transfer(std::move(req), scope, sink);
  if (sink.on_done) sink.on_done(std::move(error));
}

std::optional<std::string> FetchJob::transfer(FetchRequest req, const UrlScope& scope,
                                              FetchSink& sink) {
  auto done = [](std::optional<std::string> err) { return err; };
  HandleLease handle;  // given back on return, before the sink hears of the end
  CURL* curl = handle.get();
  if (!curl) return done("failed to create the HTTP client");
  std::string url = req.url;
  std::string method = req.method.empty() ? "GET" : req.method;
  std::optional<std::string> body = req.body;
  HeaderList headers = req.headers;
  const std::string first_origin = origin_of(url);
  int redirects_left = std::max(0, req.max_redirections);
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(req.total_timeout_ms);

  for (;;) {
    if (!scope.allows(url)) return done(scope_refusal_text(url));
    if (cancelled()) return done("request cancelled");
    curl_easy_reset(curl);  // the defaults again; its connections stay
    curl_slist* list = nullptr;
    bool cross_origin = origin_of(url) != first_origin;
    for (const auto& [k, v] : headers) {
      // Credentials do not follow a redirect to another origin.
      if (cross_origin && (iequals(k, "authorization") || iequals(k, "cookie"))) continue;
      // The client frames the body itself.
      if (iequals(k, "content-length") || iequals(k, "transfer-encoding")) continue;
      list = curl_slist_append(list, (k + ": " + v).c_str());
    }
    Attempt a;
    a.job = this;
    a.sink = &sink;
    a.method = &method;
    a.url = &url;
    a.redirects_left = redirects_left;
    a.idle_ms = req.idle_timeout_ms;
    a.max_body = req.max_body_bytes;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_SHARE, shared_lookups());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    if (method == "HEAD")
      curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    else if (method != "GET")
      curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (body) {
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
      if (method == "GET") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "GET");
    }
    if (list) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    long connect_ms = req.connect_timeout_ms;
    if (req.idle_timeout_ms > 0 && (connect_ms <= 0 || connect_ms > req.idle_timeout_ms))
      connect_ms = req.idle_timeout_ms;
    if (connect_ms > 0) curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connect_ms);
    if (req.total_timeout_ms > 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return done(std::string(kTimedOutText) + " after " +
                                         std::to_string(req.total_timeout_ms) + " ms");
      curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    }
    // libcurl sends a request again by itself when a reused connection dies before the answer:
    // one that is not idempotent gets a connection no earlier request used.
    if (non_idempotent(method)) curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &a);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &a);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &a);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    CURLcode rc = curl_easy_perform(curl);
    curl_slist_free_all(list);  // the handle does not read it again after its transfer

    if (a.stop_for_redirect) {
      auto r = redirect_for(a.head.status, method, url, a.location);
      if (!r) return done("invalid redirect");
      url = r->url;
      method = r->method;
      if (!r->keep_body) {
        body.reset();
        std::erase_if(headers, [](const auto& h) {
          return iequals(h.first, "content-type") || iequals(h.first, "content-length");
        });
      }
      --redirects_left;
      continue;
    }
    if (cancelled()) return done("request cancelled");
    if (a.ended) return done(*a.ended);
    // libcurl's clock and ours differ by a few milliseconds.
    if (rc == CURLE_OPERATION_TIMEDOUT && req.total_timeout_ms > 0 &&
        Clock::now() + std::chrono::milliseconds(100) >= deadline)
      return done(std::string(kTimedOutText) + " after " + std::to_string(req.total_timeout_ms) +
                  " ms");
    if (rc == CURLE_OPERATION_TIMEDOUT) return done(std::string(kTimedOutText) + ": " +
                                                    curl_easy_strerror(rc));
    if (rc != CURLE_OK) return done(std::string(curl_easy_strerror(rc)));
    if (!a.head_sent) return done("no response");
    return done(std::nullopt);
  }
}

}  // namespace pennox::shell
