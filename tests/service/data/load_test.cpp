// The load test: authors each with a book of many chapters, reading a chapter and saving chapter
// text concurrently through the running service on loopback, beside the same calls made
// directly on the core library (one thread per author). Bounded in time and count; the CI runs
// a short smoke version. By hand, the full run:
//   PENNOX_LOAD_FULL=1 build-test/tests/pennox_service_tests --gtest_filter='Load*'
// (100 authors, 60 chapters, 20 s per worker count; 1, 2, 4 and 8 workers).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "data_support.h"
#include "helpers/crypto.h"
#include "service/support/service_process.h"

namespace pennox::service::data {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

struct Size {
  int authors, chapters;
  double seconds;
  std::vector<int> workers;
};

Size load_size() {
  if (std::getenv("PENNOX_LOAD_FULL")) return {100, 60, 20.0, {1, 2, 4, 8}};
  return {4, 6, 0.5, {1, 2}};
}

const std::string kContent =
    R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"La mer montait, et le phare veillait sur la baie endormie."}]}]})";

struct Figures {
  int64_t requests = 0, errors = 0;
  double seconds = 0;
  std::vector<double> latencies_ms;
  double percentile(double p) {
    if (latencies_ms.empty()) return 0;
    std::sort(latencies_ms.begin(), latencies_ms.end());
    return latencies_ms[std::min(latencies_ms.size() - 1, static_cast<size_t>(p * latencies_ms.size()))];
  }
};

// `threads` loops, each over its share of the authors, alternating a chapter read and a chapter
// save, until the time is up. `call(author, chapter, save)` answers whether it succeeded.
template <class Call>
Figures drive(int threads, int authors, int chapters, double seconds, Call&& call) {
  std::vector<Figures> each(static_cast<size_t>(threads));
  const auto stop = Clock::now() + std::chrono::duration<double>(seconds);
  const auto start = Clock::now();
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      Figures& f = each[static_cast<size_t>(t)];
      for (int64_t i = 0; Clock::now() < stop; ++i) {
        const int author = static_cast<int>((t + i * threads) % authors);
        const int chapter = static_cast<int>(i % chapters);
        const auto t0 = Clock::now();
        const bool ok = call(author, chapter, i % 2 == 1);
        f.latencies_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        ++f.requests;
        if (!ok) ++f.errors;
      }
    });
  for (auto& th : pool) th.join();
  Figures all;
  all.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  for (auto& f : each) {
    all.requests += f.requests;
    all.errors += f.errors;
    all.latencies_ms.insert(all.latencies_ms.end(), f.latencies_ms.begin(), f.latencies_ms.end());
  }
  return all;
}

void report(const char* what, int workers, Figures f) {
  std::printf("%-8s workers=%d  req/s=%9.1f  p50=%7.3f ms  p99=%7.3f ms  errors=%lld  (%lld requests)\n", what,
              workers, f.requests / f.seconds, f.percentile(0.5), f.percentile(0.99),
              static_cast<long long>(f.errors), static_cast<long long>(f.requests));
}

TEST(LoadTest, ReadingAndSavingChaptersConcurrently) {
  const Size size = load_size();

  // Through the service: real HTTP on loopback, one signed-in author per book.
  test::ServiceProcess service;
  ASSERT_TRUE(service.running());
  std::vector<std::string> tokens, http_books;
  std::vector<std::vector<std::string>> http_chapters(static_cast<size_t>(size.authors));
  for (int a = 0; a < size.authors; ++a) {
    tokens.push_back(service.sign_up("author" + std::to_string(a) + "@example.org"));
    auto book = service.post("book/add", {{"title", "Livre " + std::to_string(a)}, {"subTitle", ""}, {"serie", 0}}, tokens[a]);
    ASSERT_EQ(book.status, 200) << book.body;
    http_books.push_back(book.json().get<std::string>());
    for (int c = 0; c < size.chapters; ++c) {
      auto ch = service.post("chapter/add", {{"bookId", http_books[a]}, {"chapterOrder", c + 1}, {"title", "Chapitre " + std::to_string(c + 1)}}, tokens[a]);
      ASSERT_EQ(ch.status, 200) << ch.body;
      http_chapters[a].push_back(ch.json().get<std::string>());
    }
  }
  auto over_http = [&](int a, int c, bool save) {
    const std::string& ch = http_chapters[a][c];
    if (save) {
      return service.request("POST", "chapter/content?lang=fr&plateforme=linux",
                             R"({"chapterId":")" + ch + R"(","version":2,"content":)" + kContent +
                                 R"(,"totalWordCount":58,"currentTime":3})",
                             tokens[a], "application/json")
                 .status == 200;
    }
    return service.get("chapter/whole?lang=fr&plateforme=linux&bookid=" + http_books[a] + "&id=" + ch + "&version=2",
                       tokens[a])
               .status == 200;
  };

  // Directly on the core library: one store per author in this process.
  pennox::testing::TestStore scratch;  // the data folder and the in-memory credential store
  std::vector<std::unique_ptr<frame::AppState>> stores;
  std::vector<std::string> books;
  std::vector<std::vector<std::string>> chapters(static_cast<size_t>(size.authors));
  auto dispatch = [](frame::AppState& st, std::string_view name, json args) {
    lib::Invocation inv{name, &args, false};
    lib::Answer ans;
    lib::dispatch_command(st, inv, ans);
    return ans;
  };
  const std::string key = helpers::generate_user_key("load");
  for (int a = 0; a < size.authors; ++a) {
    const std::string user = "author" + std::to_string(a);
    // Each author's own folder, so that every author has a store of their own.
    stores.push_back(std::make_unique<frame::AppState>(scratch.data_dir() / user));
    auto& st = *stores.back();
    ASSERT_TRUE(dispatch(st, "db_initialize", {{"userId", user}, {"encryptionKey", key}}).ok);
    ASSERT_TRUE(dispatch(st, "init_user", {{"data", {{"userId", user}}}}).ok);
    auto b = dispatch(st, "create_book", {{"data", {{"title", "Livre"}, {"subTitle", ""}}}});
    ASSERT_TRUE(b.ok) << b.json;
    books.push_back(json::parse(b.json));
    for (int c = 0; c < size.chapters; ++c) {
      auto ch = dispatch(st, "add_chapter", {{"data", {{"bookId", books[a]}, {"title", "Chapitre " + std::to_string(c + 1)}, {"chapterOrder", c + 1}}}});
      ASSERT_TRUE(ch.ok) << ch.json;
      chapters[a].push_back(json::parse(ch.json));
    }
  }
  std::vector<std::unique_ptr<std::mutex>> author_locks;
  for (int a = 0; a < size.authors; ++a) author_locks.push_back(std::make_unique<std::mutex>());
  auto direct = [&](int a, int c, bool save) {
    std::lock_guard lock(*author_locks[a]);  // one author's calls one at a time, as on the desktop
    if (save)
      return dispatch(*stores[a], "save_chapter_content",
                      {{"data", {{"chapterId", chapters[a][c]}, {"version", 2}, {"content", json::parse(kContent)},
                                 {"totalWordCount", 58}}}})
          .ok;
    return dispatch(*stores[a], "get_whole_chapter",
                    {{"data", {{"id", chapters[a][c]}, {"version", 2}, {"bookId", books[a]}}}})
        .ok;
  };

  std::printf("load: %d authors x %d chapters, %.1f s per run\n", size.authors, size.chapters, size.seconds);
  for (int w : size.workers) {
    Figures http = drive(w, size.authors, size.chapters, size.seconds, over_http);
    Figures core = drive(w, size.authors, size.chapters, size.seconds, direct);
    EXPECT_EQ(http.errors, 0);
    EXPECT_EQ(core.errors, 0);
    report("service", w, http);
    report("direct", w, core);
  }
}

}  // namespace
}  // namespace pennox::service::data
