// An export of a long book costs the service about what the book's text and the file cost, not a
// multiple of the file: the file goes into the answer as it is written. Read from the service's
// own memory while the export runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "service/support/service_process.h"
#include "sync/book_sync/fixture.h"

namespace pennox::test {
namespace {

using nlohmann::json;

// What the process has allocated (anonymous resident memory), in bytes.
int64_t anonymous_bytes(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string key; in >> key;) {
    if (key == "RssAnon:") {
      int64_t kb = 0;
      in >> kb;
      return kb * 1024;
    }
    in.ignore(1 << 20, '\n');
  }
  return 0;
}

// b1 with `chapters` chapters of about `words` words each, in one version.
json long_book(int chapters, int words) {
  json book = testing::realistic_book("b1");
  json chapter = book["chapters"][0], content = book["chapterContents"][0];
  book["chapters"] = json::array();
  book["chapterContents"] = json::array();
  book["chapterInfos"] = json::array();
  static const char* kWords[] = {"la", "mer", "montait", "sur", "grève", "et", "le", "phare",
                                 "veillait", "encore", "quand", "Maëlle", "revint", "du", "port",
                                 "avec", "filets", "lourds", "de", "sel"};
  uint32_t seed = 7;
  for (int c = 1; c <= chapters; ++c) {
    const std::string id = "b1-long" + std::to_string(c);
    chapter["chapter_id"] = id;
    chapter["chapter_order"] = c;
    chapter["hashed_title"] = "h-" + id;
    chapter["title"] = "Chapitre " + std::to_string(c);
    book["chapters"].push_back(chapter);
    json paragraphs = json::array();
    for (int w = 0; w < words;) {
      std::string text;
      for (int k = 0; k < 100; ++k, ++w) {
        seed = seed * 1103515245u + 12345u;
        text += kWords[(seed >> 16) % 20];
        text += ' ';
      }
      paragraphs.push_back({{"type", "paragraph"}, {"content", {{{"type", "text"}, {"text", text}}}}});
    }
    content["content_id"] = id + "-v2";
    content["chapter_id"] = id;
    content["version"] = 2;
    content["content"] = {{"type", "doc"}, {"content", paragraphs}};
    book["chapterContents"].push_back(content);
  }
  return book;
}

TEST(ExportMemory, AnExportHoldsLittleMoreThanTheBookAndItsFile) {
  // Under the address sanitizer freed memory is held back before reuse: without that, what the
  // service holds at once is what it needs at once.
  std::string asan = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
  setenv("ASAN_OPTIONS", (asan + (asan.empty() ? "" : ":") + "quarantine_size_mb=0:thread_local_quarantine_size_kb=0").c_str(), 1);
  ServiceProcess service;
  setenv("ASAN_OPTIONS", asan.c_str(), 1);
  const std::string token = service.sign_up("lea@example.org");
  ASSERT_FALSE(token.empty());
  const json book = long_book(400, 1000);
  int64_t text = 0;  // the book's text as the editor stores it
  for (const auto& c : book["chapterContents"]) text += static_cast<int64_t>(c["content"].dump().size());
  auto up = service.post("book/sync/upload?lang=en", {{"book", book}}, token);
  ASSERT_EQ(up.status, 200) << up.body.substr(0, 300);
  // A first export warms what every later one reuses (the store's pages, the writers' tables).
  ASSERT_EQ(service.post("book/export?lang=en", {{"bookId", "b1"}, {"format", "docx"}}, token).status, 200);

  for (const char* format : {"epub", "pdf"}) {
    const int64_t before = anonymous_bytes(service.pid());
    std::atomic<bool> done{false};
    std::atomic<int64_t> peak{before};
    std::thread sampler([&] {
      while (!done) {
        peak = std::max<int64_t>(peak, anonymous_bytes(service.pid()));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    auto file = service.post("book/export?lang=en", {{"bookId", "b1"}, {"format", format}}, token);
    done = true;
    sampler.join();
    ASSERT_EQ(file.status, 200) << file.body.substr(0, 300);
    const int64_t grew = peak - before;
    // The text read and decrypted, the document made of it, the file written: each a few times
    // over at most. An answer carried as a JSON array of numbers costs some forty times the file.
    EXPECT_LT(grew, 4 * text + 4 * static_cast<int64_t>(file.body.size()))
        << format << ": the service grew " << grew << " bytes for a file of " << file.body.size()
        << " bytes and a text of " << text;
  }
}

}  // namespace
}  // namespace pennox::test
