// The synchronisation endpoints beside the back end's own commands on the same data: the sync
// state of an author with 100 books (nothing to send), and the upload and download of a
// 150,000-word novel. The service's figure is the whole request through HTTP on loopback.
#include <benchmark/benchmark.h>

#include <memory>

#include "domains/book_sync/fixture.h"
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

void BM_BooksSynced_Service(benchmark::State& state) {
  auto& w = world();
  for (auto _ : state) {
    auto a = w.service->post("books/synced", {{"lastOnlineTimestamp", 0}, {"tombstones", json::array()}}, w.token);
    if (a.status != 200) state.SkipWithError("books/synced failed");
  }
}
void BM_BooksSynced_BackEnd(benchmark::State& state) {
  auto& w = world();
  for (auto _ : state) {
    benchmark::DoNotOptimize(w.store.ok("get_synced_books"));
    benchmark::DoNotOptimize(w.store.ok("get_tombstones_since", R"({"since":0})"));
  }
}

void BM_NovelDownload_Service(benchmark::State& state) {
  auto& w = world();
  for (auto _ : state) {
    auto a = w.service->get("book/sync/download?bookId=novel", w.token);
    if (a.status != 200) state.SkipWithError("download failed");
  }
}
void BM_NovelDownload_BackEnd(benchmark::State& state) {
  auto& w = world();
  for (auto _ : state) benchmark::DoNotOptimize(w.store.ok("upload_book_to_server", R"({"bookId":"novel"})"));
}

void BM_NovelUpload_Service(benchmark::State& state) {
  auto& w = world();
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    json body = {{"book", novel("up" + std::to_string(n++))}};
    state.ResumeTiming();
    auto a = w.service->post("book/sync/upload", body, w.token);
    if (a.status != 200) state.SkipWithError("upload failed");
  }
}
void BM_NovelUpload_BackEnd(benchmark::State& state) {
  auto& w = world();
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::string args = json{{"data", novel("up" + std::to_string(n++))}}.dump();
    state.ResumeTiming();
    benchmark::DoNotOptimize(w.store.ok("sync_save_book", args));
  }
}

BENCHMARK(BM_BooksSynced_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BooksSynced_BackEnd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NovelDownload_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NovelDownload_BackEnd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NovelUpload_Service)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_NovelUpload_BackEnd)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
