// A manuscript import killed at each of its writes in turn: after the restart the author has
// either no new book or the whole book, each chosen chapter with its text, never a part of it.
#include <gtest/gtest.h>

#include <algorithm>

#include "service/support/docx_fixture.h"
#include "service/support/kill_at_write.h"
#include "service/support/service_process.h"

namespace pennox::test {
namespace {

using nlohmann::json;

const std::vector<std::pair<std::string, std::string>> kChapters = {
    {"Un", "La mer montait sur la grève."}, {"Deux", "Le phare veillait."}, {"Trois", "L'aube vint."}};

struct ImportCrash : ::testing::Test {
  ServiceProcess service;
  std::string token = service.sign_up("ines@example.org");

  std::string parse() {
    std::string body;
    for (const auto& [title, text] : kChapters) body += docx_paragraph(title, "Heading1") + docx_paragraph(text);
    auto a = service.upload("book/import/parse?lang=en", {{"file", "m.docx", "", docx_of(body)}}, token);
    EXPECT_EQ(a.status, 200) << a.body;
    return a.json().value("importId", "");
  }
  HttpAnswer import(const std::string& import_id, const std::string& title) {
    return service.post("book/import?lang=en",
                        {{"importId", import_id}, {"title", title}, {"version", 2},
                         {"selectedChapterIndexes", {0, 1, 2}}},
                        token);
  }
  // How many books of that title the author has; each must be whole.
  int books_titled(const std::string& title) {
    auto books = service.get("books?lang=en", token);
    EXPECT_EQ(books.status, 200) << books.body;
    int found = 0;
    for (const auto& b : books.json()) {
      if (b["title"] != title) continue;
      ++found;
      json chapters = service.get("book/chapters?lang=en&id=" + b["bookId"].get<std::string>(), token).json();
      EXPECT_EQ(chapters.size(), kChapters.size()) << title << ": " << chapters;
      if (chapters.size() != kChapters.size()) continue;
      std::sort(chapters.begin(), chapters.end(),
                [](const json& x, const json& y) { return x["chapterOrder"] < y["chapterOrder"]; });
      for (size_t i = 0; i < kChapters.size(); ++i) {
        EXPECT_EQ(chapters[i]["title"], kChapters[i].first) << title;
        auto text = service.get("chapter/content?lang=en&version=2&chapterid=" +
                                    chapters[i]["chapterId"].get<std::string>(), token);
        EXPECT_EQ(text.status, 200) << title << ", chapter " << i << ": " << text.body;
        EXPECT_NE(text.body.find(kChapters[i].second), std::string::npos) << title << ", chapter " << i;
      }
    }
    return found;
  }
};

TEST_F(ImportCrash, AKillAtAnyWriteLeavesNoBookOrTheWholeBook) {
  ASSERT_FALSE(token.empty());
  int writes = 0;
  {
    const std::string id = parse();
    KillAtWrite counter(service, 0);
    auto whole = import(id, "Entier");
    ASSERT_EQ(whole.status, 200) << whole.body;
    writes = counter.writes();
  }
  ASSERT_GT(writes, 0);
  EXPECT_EQ(books_titled("Entier"), 1);
  // Bounded: past the writes of one import the sweep only meets imports that end first.
  for (int n = 1; n <= std::min(writes, 40); ++n) {
    const std::string title = "Coupé " + std::to_string(n);
    const std::string id = parse();
    HttpAnswer answer;
    {
      KillAtWrite killer(service, n);
      answer = import(id, title);
    }
    service.kill();
    ASSERT_TRUE(service.start()) << "after a kill at write " << n;
    const int found = books_titled(title);
    EXPECT_LE(found, 1) << "write " << n;
    if (answer.status == 200) EXPECT_EQ(found, 1) << "write " << n << ": answered 200, then lost";
  }
}

}  // namespace
}  // namespace pennox::test
