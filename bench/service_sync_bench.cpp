// The synchronisation endpoints beside the back end's own commands on the same data, in the same
// iteration: the sync state of an author with 100 books (nothing to send; asked again as every
// start and reconnection asks it, and once more after a change of the store), and the upload and
// download of a 150,000-word novel. The service's figure is the whole request through HTTP on
// loopback, sent as the desktop sends it: libcurl, the worker's handle reset for each request,
// over one shared connection cache that keeps the connection alive, compressed answers accepted,
// the answer read as curl hands it over (not in the 4 KB pieces of the HTTP library's own client,
// which made the client's reading a large part of the figure). x_backend is it over the back
// end's (the target is 1.2 or below). UserInfosThroughput: user/infos read by 8 clients,
// each on its own kept-alive connection, beside the HTTP library's trivial handler read the same
// way, in alternating one-second rounds so that a change in the machine's load meets both
// (x_trivial, the target is 0.8 or above).
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "sync/book_sync/fixture.h"
#include "service/support/service_process.h"
#include "support/test_store.h"

namespace {

using nlohmann::json;
using pennox::test::ServiceProcess;
using pennox::testing::TestStore;

// A novel of 30 chapters of 5,000 words each, in the first of the five versions.
json novel(const std::string& id) {
  json b = pennox::testing::realistic_book(id);
  b["chapters"] = json::array();
  b["chapterContents"] = json::array();
  b["chapterInfos"] = json::array();
  std::string words;
  for (int w = 0; w < 5000; ++w) words += (w % 12 == 11) ? "neige. " : "mémoire ";
  for (int c = 1; c <= 30; ++c) {
    std::string cid = id + "-ch" + std::to_string(c);
    b["chapters"].push_back({{"chapter_id", cid}, {"book_id", id}, {"author_id", "u1"},
                             {"title", "Chapitre " + std::to_string(c)}, {"hashed_title", "h"},
                             {"words_count", 5000}, {"chapter_order", c}, {"last_update", 1700000000}});
    json doc = {{"type", "doc"},
                {"content", {{{"type", "paragraph"}, {"content", {{{"type", "text"}, {"text", words}}}}}}}};
    b["chapterContents"].push_back({{"content_id", cid + "-v1"}, {"chapter_id", cid},
                                    {"author_id", "u1"}, {"version", 1}, {"content", doc},
                                    {"words_count", 5000}, {"time_on_it", 0},
                                    {"last_update", 1700000000}});
  }
  return b;
}

struct World {
  std::unique_ptr<ServiceProcess> service = std::make_unique<ServiceProcess>();
  std::string token;
  TestStore store;
  World() {
    store.sign_in("u1");
    store.ok("sync_user", R"({"data":{"userId":"u1","username":"bench","email":"bench@example.org"}})");
    token = service->sign_up("bench@example.org");
    for (int i = 0; i < 100; ++i) {
      json b = pennox::testing::realistic_book("b" + std::to_string(i));
      service->post("book/sync/upload", {{"book", b}}, token);
      store.ok("sync_save_book", json{{"data", b}}.dump());
    }
    json n = novel("novel");
    service->post("book/sync/upload", {{"book", n}}, token);
    store.ok("sync_save_book", json{{"data", n}}.dump());
  }
};
World& world() {
  static World w;
  return w;
}

using Clock = std::chrono::steady_clock;
double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The desktop's client (src/shell): one libcurl handle reset before each request (as each of the
// shell's workers keeps its own), one shared connection cache.
class DesktopClient {
 public:
  DesktopClient(int port, const std::string& token)
      : base_("http://127.0.0.1:" + std::to_string(port)), share_(curl_share_init()) {
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    headers_ = curl_slist_append(nullptr, ("Authorization: Bearer " + token).c_str());
    headers_ = curl_slist_append(headers_, "Content-Type: application/json");
  }
  ~DesktopClient() {
    curl_easy_cleanup(curl_);
    curl_slist_free_all(headers_);
    curl_share_cleanup(share_);
  }
  DesktopClient(const DesktopClient&) = delete;
  DesktopClient& operator=(const DesktopClient&) = delete;

  int get(const std::string& path) { return perform(path, nullptr); }
  int post(const std::string& path, const std::string& body) { return perform(path, &body); }

 private:
  static size_t on_body(char* data, size_t, size_t n, void* into) {
    static_cast<std::string*>(into)->append(data, n);
    return n;
  }
  int perform(const std::string& path, const std::string* body) {
    CURL* curl = curl_;
    curl_easy_reset(curl);
    answer_.clear();
    std::string url = base_ + path;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_SHARE, share_);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers_);
    if (body) {
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer_);
    long status = 0;
    if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return static_cast<int>(status);
  }
  std::string base_;
  CURLSH* share_;
  CURL* curl_ = curl_easy_init();
  curl_slist* headers_ = nullptr;
  std::string answer_;
};

// One kept-alive connection through the HTTP library's client, for the throughput rounds (the
// trivial handler is read through the same client).
class Connection {
 public:
  Connection(int port, std::string token) : cli_("127.0.0.1", port), token_(std::move(token)) {
    cli_.set_keep_alive(true);
    cli_.set_tcp_nodelay(true);
    cli_.set_read_timeout(60, 0);
  }
  int get(const std::string& path) { return status(cli_.Get(path, headers())); }
  int post(const std::string& path, const std::string& body) {
    return status(cli_.Post(path, headers(), body, "application/json"));
  }

 private:
  httplib::Headers headers() const { return {{"Authorization", "Bearer " + token_}}; }
  static int status(const httplib::Result& r) { return r ? r->status : 0; }
  httplib::Client cli_;
  std::string token_;
};

void report(benchmark::State& state, double ours, double backend) {
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours / n * 1e3;
  state.counters["backend_ms"] = backend / n * 1e3;
  state.counters["x_backend"] = ours / backend;
}

// Times `service` then `backend` in each iteration; `prepare` (untimed) makes the iteration's input.
void compare(benchmark::State& state, const std::function<void(int)>& prepare,
             const std::function<bool(DesktopClient&)>& service, const std::function<void()>& backend) {
  auto& w = world();
  DesktopClient conn(w.service->port(), w.token);
  double ours = 0, base = 0;
  // Counted across repetitions, so that each repetition's uploads are new books.
  static int n = 0;
  for (auto _ : state) {
    if (prepare) prepare(n++);
    auto t0 = Clock::now();
    if (!service(conn)) state.SkipWithError("the service refused the request");
    auto t1 = Clock::now();
    backend();
    auto t2 = Clock::now();
    ours += seconds(t1 - t0);
    base += seconds(t2 - t1);
  }
  report(state, ours, base);
}

void BooksSynced(benchmark::State& state) {
  auto& w = world();
  const std::string body = json{{"lastOnlineTimestamp", 0}, {"tombstones", json::array()}}.dump();
  compare(
      state, nullptr, [&](DesktopClient& c) { return c.post("/books/synced", body) == 200; },
      [&] {
        benchmark::DoNotOptimize(w.store.ok("get_synced_books"));
        benchmark::DoNotOptimize(w.store.ok("get_tombstones_since", R"({"since":0})"));
      });
}

// The same after a change: each iteration (untimed) first writes a newer row of one book through
// the service, so the service cannot answer from what it kept of the last exchange.
void BooksSyncedAfterChange(benchmark::State& state) {
  auto& w = world();
  const std::string body = json{{"lastOnlineTimestamp", 0}, {"tombstones", json::array()}}.dump();
  json changed = pennox::testing::realistic_book("b0");
  compare(
      state,
      [&](int n) {
        changed["zorvBooks"][0]["last_update"] = 1800000000 + n;
        if (w.service->patch("book/sync/client-to-server", {{"book", changed}}, w.token).status != 200)
          state.SkipWithError("the change was refused");
      },
      [&](DesktopClient& c) { return c.post("/books/synced", body) == 200; },
      [&] {
        benchmark::DoNotOptimize(w.store.ok("get_synced_books"));
        benchmark::DoNotOptimize(w.store.ok("get_tombstones_since", R"({"since":0})"));
      });
}

void NovelDownload(benchmark::State& state) {
  auto& w = world();
  compare(
      state, nullptr,
      [&](DesktopClient& c) { return c.get("/book/sync/download?bookId=novel") == 200; },
      [&] { benchmark::DoNotOptimize(w.store.ok("upload_book_to_server", R"({"bookId":"novel"})")); });
}

// A new novel each iteration, on both sides.
void NovelUpload(benchmark::State& state) {
  auto& w = world();
  std::string body, args;
  compare(
      state,
      [&](int n) {
        json book = novel("up" + std::to_string(n));
        body = json{{"book", book}}.dump();
        args = json{{"data", std::move(book)}}.dump();
      },
      [&](DesktopClient& c) { return c.post("/book/sync/upload", body) == 200; },
      [&] { benchmark::DoNotOptimize(w.store.ok("sync_save_book", args)); });
}

// Requests answered 200 per second by `clients` threads reading `path` for `secs`, each over its
// own kept-alive connection; -1 when any request failed.
double throughput(int port, const std::string& path, const std::string& token, int clients, double secs) {
  std::atomic<bool> go{false}, failed{false};
  std::atomic<int64_t> answered{0};
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&] {
      Connection conn(port, token);
      while (!go) std::this_thread::yield();
      auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(secs));
      int64_t n = 0;
      while (Clock::now() < end) {
        if (conn.get(path) != 200) failed = true;
        ++n;
      }
      answered += n;
    });
  }
  go = true;
  for (auto& t : threads) t.join();
  return failed ? -1 : static_cast<double>(answered) / secs;
}

void UserInfosThroughput(benchmark::State& state) {
  auto& w = world();
  constexpr int kClients = 8;
  constexpr int kRounds = 6;
  constexpr double kSeconds = 1;
  // The library's trivial handler, with the service's worker count and keep-alive.
  httplib::Server trivial;
  trivial.new_task_queue = [] { return new httplib::ThreadPool(256); };
  trivial.set_keep_alive_max_count(100000);
  trivial.set_tcp_nodelay(true);
  const std::string fixed = R"({"id":"00000000-0000-0000-0000-000000000000","username":"bench","email":"bench@example.org"})";
  trivial.Get("/user/infos", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(fixed, "application/json");
  });
  int port = trivial.bind_to_any_port("127.0.0.1");
  std::thread serve([&] { trivial.listen_after_bind(); });
  while (!trivial.is_running()) std::this_thread::yield();
  double ours = 0, ceiling = 0;
  bool failed = false;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      double o = throughput(w.service->port(), "/user/infos?lang=fr&plateforme=linux", w.token, kClients, kSeconds);
      double c = throughput(port, "/user/infos?lang=fr&plateforme=linux", w.token, kClients, kSeconds);
      failed = failed || o < 0 || c < 0;
      ours += o / kRounds;
      ceiling += c / kRounds;
    }
  }
  trivial.stop();
  serve.join();
  if (failed) state.SkipWithError("a request failed");
  state.counters["ours_rps"] = ours;
  state.counters["trivial_rps"] = ceiling;
  state.counters["x_trivial"] = ours / ceiling;
}

BENCHMARK(BooksSynced)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BooksSyncedAfterChange)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(NovelDownload)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(NovelUpload)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(UserInfosThroughput)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
