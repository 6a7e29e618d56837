#include "shell/core/http_scope.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "shell/core/http_fetch.h"
#include "shell/core/opener.h"
#include "support/loopback_server.h"

namespace pennox::shell {
namespace {

const std::vector<std::string> kPatterns = {
    "https://api.example.com/**", "https://app.example.com/**", "https://www.example.com/**",
    "http://localhost:3001/**"};

TEST(HttpScope, MatchesParsedSchemeHostAndPort) {
  UrlScope scope(kPatterns);
  struct Case {
    std::string url;
    bool allowed;
  };
  std::vector<Case> cases = {
      {"https://api.example.com/user/infos?lang=fr", true},
      {"https://api.example.com", true},
      {"https://API.Example.COM/books", true},
      {"https://api.example.com:443/books", true},
      {"https://app.example.com/x", true},
      {"https://www.example.com/auth/google", true},
      {"http://localhost:3001/books/synced", true},
      // look-alike hosts
      {"https://api.example.com.evil.net/", false},
      {"https://evil.net/api.example.com/", false},
      {"https://api-example.com/", false},
      {"https://xapi.example.com/", false},
      {"https://example.com/", false},
      {"https://api.example.com./", false},
      // ports and schemes
      {"https://api.example.com:8443/", false},
      {"http://api.example.com/", false},
      {"http://localhost:3002/", false},
      {"http://localhost/", false},
      {"https://localhost:3001/", false},
      {"http://127.0.0.1:3001/", false},
      {"ftp://api.example.com/", false},
      // user info, which can disguise the host
      {"https://api.example.com@evil.net/", false},
      {"https://user:pw@api.example.com/", false},
      {"https://evil.net#@api.example.com/", false},
      {"https://evil.net\\@api.example.com/", false},
      // not absolute, or not a URL
      {"/user/infos", false},
      {"api.example.com/user", false},
      {"", false},
      {"https://api.example.com/ x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(scope.allows(c.url), c.allowed) << c.url;
  EXPECT_EQ(scope_refusal_text("https://evil.net/"),
            "url not allowed on the configured scope: https://evil.net/");
}

TEST(HttpScope, RedirectsAreResolvedAsBrowsersDo) {
  struct Case {
    int status;
    std::string method, location;
    std::optional<std::string> url, new_method;
  };
  std::vector<Case> cases = {
      {302, "GET", "/next", "https://api.example.com/next", "GET"},
      {301, "POST", "https://app.example.com/a", "https://app.example.com/a", "GET"},
      {303, "PUT", "other", "https://api.example.com/dir/other", "GET"},
      {307, "POST", "/keep", "https://api.example.com/keep", "POST"},
      {308, "DELETE", "//www.example.com/x", "https://www.example.com/x", "DELETE"},
      {200, "GET", "/next", std::nullopt, std::nullopt},
      {302, "GET", "", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = redirect_for(c.status, c.method, "https://api.example.com/dir/page", c.location);
    ASSERT_EQ(r.has_value(), c.url.has_value()) << c.status << " " << c.location;
    if (!r) continue;
    EXPECT_EQ(r->url, *c.url);
    EXPECT_EQ(r->method, *c.new_method);
  }
}

struct Outcome {
  std::mutex m;
  std::condition_variable cv;
  bool finished = false;
  std::optional<FetchHead> head;
  std::string body;
  std::optional<std::string> error;
};

std::shared_ptr<Outcome> fetch_and_wait(const UrlScope& scope, FetchRequest req) {
  auto out = std::make_shared<Outcome>();
  FetchSink sink;
  sink.on_head = [out](FetchHead h) {
    std::lock_guard<std::mutex> g(out->m);
    out->head = std::move(h);
  };
  sink.on_chunk = [out](std::string c) {
    std::lock_guard<std::mutex> g(out->m);
    out->body += c;
  };
  sink.on_done = [out](std::optional<std::string> e) {
    std::lock_guard<std::mutex> g(out->m);
    out->error = std::move(e);
    out->finished = true;
    out->cv.notify_all();
  };
  FetchJob::start(std::move(req), scope, std::move(sink));
  std::unique_lock<std::mutex> lk(out->m);
  EXPECT_TRUE(out->cv.wait_for(lk, std::chrono::seconds(20), [&] { return out->finished; }));
  return out;
}

TEST(HttpFetch, FollowsRedirectsInsideTheScopeAndRefusesOnesThatLeaveIt) {
  test::LoopbackServer outside([](const test::HttpRequestSeen&) {
    return test::LoopbackServer::response(200, "SHOULD NOT BE REACHED");
  });
  std::string outside_url = outside.url("/stolen");
  test::LoopbackServer server([&](const test::HttpRequestSeen& r) -> std::optional<std::string> {
    if (r.path == "/hop") return test::LoopbackServer::response(302, "", "Location: /final\r\n");
    if (r.path == "/final") return test::LoopbackServer::response(200, "done " + r.method);
    if (r.path == "/away")
      return test::LoopbackServer::response(307, "", "Location: " + outside_url + "\r\n");
    if (r.path == "/see-other")
      return test::LoopbackServer::response(303, "", "Location: /final\r\n");
    return test::LoopbackServer::response(404, "");
  });
  UrlScope scope({server.url("/**")});

  FetchRequest hop;
  hop.url = server.url("/hop");
  auto a = fetch_and_wait(scope, hop);
  EXPECT_FALSE(a->error);
  ASSERT_TRUE(a->head);
  EXPECT_EQ(a->head->status, 200);
  EXPECT_EQ(a->head->url, server.url("/final"));
  EXPECT_EQ(a->body, "done GET");

  FetchRequest post;
  post.url = server.url("/see-other");
  post.method = "POST";
  post.body = "x=1";
  auto b = fetch_and_wait(scope, post);
  EXPECT_EQ(b->body, "done GET");

  FetchRequest away;
  away.url = server.url("/away");
  away.headers = {{"Authorization", "Bearer secret"}};
  auto c = fetch_and_wait(scope, away);
  ASSERT_TRUE(c->error);
  EXPECT_EQ(*c->error, "url not allowed on the configured scope: " + outside_url);
  EXPECT_FALSE(c->head);
  EXPECT_TRUE(outside.requests().empty());

  FetchRequest refused;
  refused.url = outside.url("/direct");
  auto d = fetch_and_wait(scope, refused);
  EXPECT_EQ(d->error, "url not allowed on the configured scope: " + outside.url("/direct"));
  EXPECT_TRUE(outside.requests().empty());
}

TEST(HttpFetch, DeliversTheBodyAndTheRequestAsSent) {
  std::string big(300000, 'b');
  test::LoopbackServer server([&](const test::HttpRequestSeen& r) -> std::optional<std::string> {
    return test::LoopbackServer::response(201, r.method == "PUT" ? big : "", "X-Answer: yes\r\n");
  });
  UrlScope scope({server.url("/**")});
  FetchRequest put;
  put.url = server.url("/books/1?lang=fr");
  put.method = "PUT";
  put.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer t"}};
  put.body = R"({"title":"Livre"})";
  auto out = fetch_and_wait(scope, put);
  EXPECT_FALSE(out->error);
  ASSERT_TRUE(out->head);
  EXPECT_EQ(out->head->status, 201);
  bool found = false;
  for (const auto& [k, v] : out->head->headers) found |= (k == "X-Answer" && v == "yes");
  EXPECT_TRUE(found);
  EXPECT_EQ(out->body, big);
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/books/1?lang=fr");
  EXPECT_EQ(seen[0].body, R"({"title":"Livre"})");
  EXPECT_EQ(seen[0].headers["authorization"], "Bearer t");
}

TEST(HttpFetch, RequestsInTurnReuseOneKeptAliveConnection) {
  test::LoopbackServer server(
      [](const test::HttpRequestSeen& r) -> std::optional<std::string> {
        return test::LoopbackServer::kept_response(200, "answer to " + r.path);
      },
      0, true);
  UrlScope scope({server.url("/**")});
  for (const char* path : {"/one", "/two", "/three"}) {
    FetchRequest req;
    req.url = server.url(path);
    auto out = fetch_and_wait(scope, req);
    EXPECT_FALSE(out->error);
    EXPECT_EQ(out->body, std::string("answer to ") + path);
  }
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  for (const auto& r : seen) EXPECT_EQ(r.connection, 1) << r.path;
}

TEST(HttpFetch, EveryTransferEndsWithinItsBounds) {
  // A peer that accepts and never answers.
  test::LoopbackServer silent([](const test::HttpRequestSeen&) -> std::optional<std::string> {
    return std::nullopt;
  });
  UrlScope scope({silent.url("/**")});
  struct Case {
    std::string path;
    long idle_ms, total_ms;
    std::string error_start;
  };
  std::vector<Case> cases = {
      {"/never", 1000, 0, "timed out: nothing received for 1000 ms"},
      {"/never", 0, 1500, "timed out after 1500 ms"},
  };
  for (const auto& c : cases) {
    FetchRequest req;
    req.url = silent.url(c.path);
    req.method = "POST";
    req.body = "{}";
    req.idle_timeout_ms = c.idle_ms;
    req.total_timeout_ms = c.total_ms;
    auto start = std::chrono::steady_clock::now();
    auto out = fetch_and_wait(scope, req);
    auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(out->finished) << c.path;
    ASSERT_TRUE(out->error) << c.path;
    EXPECT_TRUE(out->error->starts_with(c.error_start)) << *out->error;
    // libcurl looks at a stalled transfer about once a second.
    EXPECT_LT(took, std::chrono::milliseconds(std::max(c.idle_ms, c.total_ms) + 3000)) << c.path;
  }
}

TEST(HttpFetch, ARequestThatIsNotIdempotentIsNeverSentTwiceByTheClient) {
  // The kept-alive connection dies before any byte of the answer to its second request: libcurl
  // would send that request again on a new connection.
  std::atomic<int> posts = 0;
  test::LoopbackServer server(
      [&](const test::HttpRequestSeen& r) -> std::optional<std::string> {
        if (r.method == "POST" && ++posts == 1) return std::string();
        return test::LoopbackServer::kept_response(200, "made " + r.method);
      },
      0, true);
  UrlScope scope({server.url("/**")});
  FetchRequest warm;
  warm.url = server.url("/books");
  EXPECT_EQ(fetch_and_wait(scope, warm)->body, "made GET");
  FetchRequest add;
  add.url = server.url("/chapter/add");
  add.method = "POST";
  add.body = "{}";
  auto out = fetch_and_wait(scope, add);
  EXPECT_TRUE(out->error) << out->body;
  EXPECT_EQ(posts, 1);
}

TEST(HttpFetch, AnAnswerPastItsSizeBoundIsRefused) {
  std::string big(5000, 'x');
  test::LoopbackServer server([&](const test::HttpRequestSeen& r) -> std::optional<std::string> {
    if (r.path == "/declared") return test::LoopbackServer::response(200, big);
    // No declared length: read until the connection closes.
    return "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + big;
  });
  UrlScope scope({server.url("/**")});
  for (const char* path : {"/declared", "/undeclared"}) {
    FetchRequest req;
    req.url = server.url(path);
    req.max_body_bytes = 4096;
    auto out = fetch_and_wait(scope, req);
    ASSERT_TRUE(out->error) << path;
    EXPECT_EQ(*out->error, "answer too large: more than 4096 bytes") << path;
    EXPECT_LE(out->body.size(), 4096u) << path;
    req.max_body_bytes = 5000;
    auto whole = fetch_and_wait(scope, req);
    EXPECT_FALSE(whole->error) << path;
    EXPECT_EQ(whole->body, big) << path;
  }
}

TEST(HttpFetch, ManyRequestsAtOnceOnSeveralThreadsEachGetTheirOwnAnswer) {
  // Transfers run side by side on the workers while earlier ones leave kept-alive connections
  // behind: each answer must be its own request's, and a request that is not idempotent still
  // starts a connection of its own.
  test::LoopbackServer server(
      [](const test::HttpRequestSeen& r) -> std::optional<std::string> {
        return test::LoopbackServer::kept_response(200, r.method + " " + r.path + " " + r.body);
      },
      0, true, true);
  UrlScope scope({server.url("/**")});
  constexpr int kThreads = 8, kEach = 30;
  std::vector<std::string> failures[kThreads];
  std::vector<std::thread> callers;
  for (int t = 0; t < kThreads; ++t)
    callers.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        FetchRequest req;
        std::string path = "/t" + std::to_string(t) + "/r" + std::to_string(i);
        req.url = server.url(path);
        if (i % 5 == 4) {
          req.method = "POST";
          req.body = "body " + path;
        }
        auto out = fetch_and_wait(scope, req);
        std::string expected = req.method + " " + path + " " + req.body.value_or("");
        if (!out->finished || out->error || out->body != expected)
          failures[t].push_back(path + ": " + out->error.value_or(out->body));
      }
    });
  for (auto& c : callers) c.join();
  for (const auto& f : failures) EXPECT_TRUE(f.empty()) << f.front();
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), static_cast<size_t>(kThreads * kEach));
  std::set<int> used;
  int connections = 0;
  for (const auto& r : seen) {
    bool reused = !used.insert(r.connection).second;
    if (r.method == "POST") EXPECT_FALSE(reused) << r.path;
    connections = std::max(connections, r.connection);
  }
  // Kept-alive connections were taken again rather than one opened per request.
  EXPECT_LT(connections, kThreads * kEach / 2);
}

TEST(Opener, OpensOnlyWebMailAndPhoneAddresses) {
  struct Case {
    std::string url;
    bool allowed;
  };
  std::vector<Case> cases = {
      {"https://www.example.com/help", true},
      {"http://example.com", true},
      {"mailto:someone@example.com", true},
      {"tel:0123456789", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https://", false},
      {"ostranepennox://x", false},
      {"smb://host/share", false},
      {"/usr/bin/xterm", false},
  };
  for (const auto& c : cases) EXPECT_EQ(opener_allows(c.url), c.allowed) << c.url;
}

}  // namespace
}  // namespace pennox::shell
