// The chapter text commands as the front end calls them: save a version, read it back, read the
// version before it.
#include <gtest/gtest.h>

#include "db/sqlite/sqlite.h"
#include "helpers/crypto.h"
#include "helpers/json_read.h"
#include "support/test_store.h"

namespace pennox::testing {
namespace {

// Drives the commands that save a chapter text, read it back and fetch its companion, checking
// both the JSON they answer and the rows left in book_chapter_content. The fixture signs in first,
// then creates book b1 and chapter c1, since a save for a chapter that does not exist is refused.
// The save, read and companion helpers build the argument JSON and expect success; failures go
// through store.err directly. The count helper bypasses the commands, so a test can tell a refused
// save from one that left a row behind.
class ChapterTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    store.sign_in();
    auto& c = store.conn();
    // The book row is written straight into the table under author u1, the user signed in above. A
    // failed ASSERT in SetUp makes GoogleTest skip the test body, so no test runs without its
    // book.
    ASSERT_TRUE(db::execute(c,
                            "INSERT INTO zorv_books (book_id, author_id, title, hashed_title) "
                            "VALUES ('b1', 'u1', 't', 'h')"));
    store.ok("add_chapter", R"({"data":["b1","Chapitre",1,"c1"]})");
  }

  // The document is pasted into the arguments unquoted, so it must already be valid JSON; a string
  // document has to bring its own quotes. Only the chapter id is quoted here.
  std::string save(int64_t version, const std::string& doc, int64_t words,
                   const std::string& chapter = "c1") {
    return store.ok("save_chapter_content",
                    "{\"data\":{\"chapterId\":" + q(chapter) +
                        ",\"version\":" + std::to_string(version) + ",\"content\":" + doc +
                        ",\"totalWordCount\":" + std::to_string(words) + "}}");
  }
  // The answer is a JSON string holding the document's text, not the document itself, so
  // expectations wrap the text in q() once more.
  std::string read(int64_t version) {
    return store.ok("get_chapter_content", "{\"data\":{\"chapterId\":\"c1\",\"version\":" +
                                               std::to_string(version) + "}}");
  }
  std::string companion(int64_t version) {
    return store.ok("get_companion_content", "{\"data\":[\"c1\"," + std::to_string(version) + "]}");
  }
  // Reads the first column of one row, so the query has to return a row: a plain column select
  // only works once something has been saved.
  int64_t count(const std::string& sql) {
    return db::query_one(store.conn(), sql, [](db::Row& r) { return r.i64(0); }).value();
  }

  TestStore store;
};

TEST_F(ChapterTexts, ASavedDocumentReadsBackAsItsCompactTextWithKeysInOrder) {
  // The input has spaces, unsorted keys and 1.50 so that each normalisation shows: spacing goes,
  // keys come out as a, b, text, and 1.50 becomes 1.5.
  EXPECT_EQ(
      save(
          2,
          R"({ "type" : "doc", "content" : [ {"text":"Été \"cité\"\n\u0001", "b":1.50, "a":null} ] })",
          321),
      "true");
  std::string expected_text =
      "{\"content\":[{\"a\":null,\"b\":1.5,\"text\":\"Été "
      "\\\"cité\\\"\\n\\u0001\"}],\"type\":\"doc\"}";
  EXPECT_EQ(read(2), q(expected_text));

  // Looks at the row itself, because reading through the command would not show that the content
  // is stored encrypted or which values the save filled in.
  auto row =
      db::query_one(store.conn(),
                    "SELECT content, words_count, time_on_it, last_update, length(content_id) "
                    "FROM book_chapter_content WHERE chapter_id='c1'",
                    [](db::Row& r) {
                      return std::tuple{r.text(0), r.i64(1), r.i64(2), r.i64(3), r.i64(4)};
                    });
  ASSERT_TRUE(row);
  auto [stored, words, time_on_it, last_update, id_length] = *row;
  EXPECT_EQ(helpers::decrypt_field(stored, store.key()).value(), expected_text);
  EXPECT_EQ(words, 321);
  EXPECT_EQ(time_on_it, 0);
  EXPECT_GT(last_update, 0);
  EXPECT_EQ(id_length, 36);
}

TEST_F(ChapterTexts, SavingAVersionAgainReplacesItAndAnotherVersionAddsARow) {
  save(2, R"({"v":"first"})", 10);
  // A save leaves time_on_it at 0, so 77 is planted by hand. Finding it after the second save
  // proves the row was updated in place, not deleted and inserted anew.
  ASSERT_TRUE(db::execute(store.conn(), "UPDATE book_chapter_content SET time_on_it = 77"));
  // Extra keys, a content id or a writing time among them, are ignored.
  EXPECT_EQ(
      store.ok(
          "save_chapter_content",
          R"({"data":{"chapterId":"c1","version":2,"content":{"v":"second"},"totalWordCount":-5,"contentId":"x","timeOnIt":9}})"),
      "true");
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_chapter_content"), 1);
  EXPECT_EQ(read(2), q(R"({"v":"second"})"));
  EXPECT_EQ(count("SELECT words_count FROM book_chapter_content"), -5);
  EXPECT_EQ(count("SELECT time_on_it FROM book_chapter_content"), 77);
  // The array form: chapter id, version, document, word count.
  EXPECT_EQ(store.ok("save_chapter_content", R"({"data":["c1",3,{"v":"third"},10]})"), "true");
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_chapter_content"), 2);
  EXPECT_EQ(read(3), q(R"({"v":"third"})"));
  EXPECT_EQ(read(2), q(R"({"v":"second"})"));
}

TEST_F(ChapterTexts, ScalarDocumentsAreStoredAsTheirJsonText) {
  // A null document becomes the four-letter text null, distinct from a row whose content is SQL
  // NULL, which reads as an empty string.
  save(2, "null", 0);
  EXPECT_EQ(read(2), R"("null")");
  save(3, R"("plain \"text\"")", 0);
  EXPECT_EQ(read(3), q(R"("plain \"text\"")"));
  // An empty string document is stored as its two quote characters, so it does not read back as
  // empty content.
  save(4, R"("")", 0);
  EXPECT_EQ(read(4), q(R"("")"));
  save(5, "[1,2.0,-3]", 0);
  EXPECT_EQ(read(5), q("[1,2.0,-3]"));
}

TEST_F(ChapterTexts, ReadingAVersionNeverSavedIsNotFound) {
  // Gives c1 one stored version, so the failure for version 3 is about the version and not about a
  // chapter without any text.
  save(2, "{}", 0);
  EXPECT_EQ(store.err("get_chapter_content", R"({"data":["c1",3]})"),
            R"("Aucun chapitre trouvé avec cette version.")");
  EXPECT_EQ(store.err("get_chapter_content", R"({"data":["nope",2]})"),
            R"("Aucun chapitre trouvé avec cette version.")");
  store.set_english(true);
  EXPECT_EQ(store.err("get_chapter_content", R"({"data":["c1",3]})"),
            R"("No chapter found with this version.")");
}

TEST_F(ChapterTexts, SavingForAChapterThatDoesNotExistFails) {
  EXPECT_EQ(store.err("save_chapter_content", R"({"data":["nope",2,{},1]})"),
            R"("Impossible de mettre à jour le contenu du chapitre.")");
  store.set_english(true);
  EXPECT_EQ(store.err("save_chapter_content", R"({"data":["nope",2,{},1]})"),
            R"("Unable to update chapter content.")");
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_chapter_content"), 0);
}

TEST_F(ChapterTexts, CompanionIsTheVersionBeforeOrAnEmptyRecordOfTheVersionAsked) {
  save(2, R"({"v":2})", 200);
  EXPECT_EQ(companion(3), R"({"version":2,"content":"{\"v\":2}","wordsCount":200})");
  // Only the version directly below counts: for 4 that is 3, which was never saved, so version 2
  // is not used instead and the empty record carries the 4 that was asked for.
  EXPECT_EQ(companion(4), R"({"version":4,"content":"","wordsCount":0})");
  EXPECT_EQ(companion(2), R"({"version":2,"content":"","wordsCount":0})");
  save(0, R"({"v":0})", 7);
  EXPECT_EQ(companion(1), R"({"version":0,"content":"{\"v\":0}","wordsCount":7})");
  // One below this is the smallest 64-bit integer, still a valid version but not stored. The
  // smallest value itself is passed as JSON text further down, since C++ cannot write it as a
  // plain negated literal.
  EXPECT_EQ(companion(-9223372036854775807),
            R"({"version":-9223372036854775807,"content":"","wordsCount":0})");
  // The smallest version has nothing below it (and no overflow).
  EXPECT_EQ(store.ok("get_companion_content",
                     R"({"data":{"chapterId":"c1","version":-9223372036854775808}})"),
            R"({"version":-9223372036854775808,"content":"","wordsCount":0})");
  // An unknown chapter gives an empty record here, whereas get_chapter_content answers with an
  // error.
  EXPECT_EQ(store.ok("get_companion_content", R"({"data":{"chapterId":"unknown","version":3}})"),
            R"({"version":3,"content":"","wordsCount":0})");
}

TEST_F(ChapterTexts, AVersionReceivedWithoutContentReadsAsEmpty) {
  // Inserted directly because the save command stores every document as text, even null, and so
  // cannot produce a NULL content.
  ASSERT_TRUE(db::execute(store.conn(),
                          "INSERT INTO book_chapter_content (content_id, chapter_id, author_id, "
                          "version, content, words_count) VALUES ('x', 'c1', 'u1', 2, NULL, 5)"));
  EXPECT_EQ(read(2), R"("")");
  EXPECT_EQ(companion(3), R"({"version":2,"content":"","wordsCount":5})");
  EXPECT_EQ(
      store.ok("get_whole_chapter", R"({"data":["c1",2,"b1"]})"),
      R"({"chapterId":"c1","title":"Chapitre","chapterOrder":1,"chapterContent":{"version":2,"content":"","wordsCount":0}})");
}

TEST_F(ChapterTexts, PayloadErrors) {
  struct Case {
    std::string cmd, args, error;
  };
  auto pre = [](const std::string& cmd) {
    return "invalid args `data` for command `" + cmd + "`: ";
  };
  const std::string s = "save_chapter_content", g = "get_chapter_content",
                    c = "get_companion_content";
  // Too few elements names the struct and its size, too many only asks for fewer. Versions must be
  // written as integers: 2.0 is refused despite its whole value, and 1e3 is reported as 1000.0.
  const std::vector<Case> cases = {
      {s, R"({"data":["c1",2,{}]})",
       pre(s) + "invalid length 3, expected struct SaveChapterContentData with 4 elements"},
      {s, R"({"data":["c1",2,{},1,true,5]})",
       pre(s) + "invalid length 6, expected fewer elements in array"},
      {s, R"({"data":{"chapterId":"c1","version":2.0,"content":{},"totalWordCount":1}})",
       pre(s) + "invalid type: floating point `2.0`, expected i64"},
      {s, R"({"data":{"chapterId":"c1","version":2,"content":{},"totalWordCount":"10"}})",
       pre(s) + "invalid type: string \"10\", expected i64"},
      {s, R"({"data":{"chapterId":"c1","version":2,"totalWordCount":1}})",
       pre(s) + "missing field `content`"},
      {s, R"({"data":true})",
       pre(s) + "invalid type: boolean `true`, expected struct SaveChapterContentData"},
      {g, R"({"data":["c1"]})",
       pre(g) + "invalid length 1, expected struct GetChapterContentData with 2 elements"},
      {g, R"({"data":{"version":2}})", pre(g) + "missing field `chapterId`"},
      {g, R"({"data":{"chapterId":"c1","version":1e3}})",
       pre(g) + "invalid type: floating point `1000.0`, expected i64"},
      {c, R"({"data":["c1",2,3]})", pre(c) + "invalid length 3, expected fewer elements in array"},
      {c, R"({"data":"c1"})",
       pre(c) + "invalid type: string \"c1\", expected struct GetCompanionData"},
      {c, R"({"data":[]})",
       pre(c) + "invalid length 0, expected struct GetCompanionData with 2 elements"},
  };
  for (const auto& k : cases)
    EXPECT_EQ(store.err(k.cmd, k.args), q(k.error)) << k.cmd << " " << k.args;
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_chapter_content"), 0);
}

// A document nested far beyond any editor's: refused as an argument with a clear answer, the
// process unharmed; the deepest allowed document is saved and read back whole.
TEST_F(ChapterTexts, ContentNestedTooDeepIsRefusedAndTheDeepestAllowedIsKept) {
  // Each step adds two levels, an object and its array: nested(2) gives
  // {"content":[{"content":[1]}]}.
  auto nested = [](size_t depth) {
    std::string doc;
    for (size_t i = 0; i < depth; ++i) doc += "{\"content\":[";
    doc += "1";
    for (size_t i = 0; i < depth; ++i) doc += "]}";
    return doc;
  };
  const std::string args_head = R"({"data":{"chapterId":"c1","version":2,"totalWordCount":1,"content":)";
  EXPECT_EQ(store.err("save_chapter_content", args_head + nested(45000) + "}}"),
            q("invalid args `data` for command `save_chapter_content`: " + json::too_deep_text()));
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_chapter_content"), 0);
  // Counted with the data object, 256 steps make 1 + 2 * 256 = 513 levels, just past the limit.
  EXPECT_EQ(store.err("save_chapter_content", args_head + nested(256) + "}}"),
            q("invalid args `data` for command `save_chapter_content`: " + json::too_deep_text()));
  // "data" and 255 objects each holding an array: 511 levels, within the limit.
  const std::string deepest = nested(255);
  EXPECT_EQ(save(2, deepest, 1), "true");
  EXPECT_EQ(read(2), q(deepest));
}

// A full disk is named after the message of the step that failed, and nothing is half-saved.
TEST_F(ChapterTexts, AFullDiskIsReportedAsTheCauseAfterTheMessage) {
  const int64_t pages = count("PRAGMA page_count");
  ASSERT_TRUE(store.conn().execute_batch("PRAGMA max_page_count = " + std::to_string(pages) + ";"));
  const std::string big = "{\"type\":\"doc\",\"text\":" + q(std::string(200000, 'x')) + "}";
  const std::string args = "{\"data\":{\"chapterId\":\"c1\",\"version\":2,\"content\":" + big +
                           ",\"totalWordCount\":1}}";
  EXPECT_EQ(store.err("save_chapter_content", args),
            q("Impossible de mettre à jour le contenu du chapitre. (database or disk is full)"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_chapter_content"), 0);
  // The next failure for another reason carries no stale cause.
  EXPECT_EQ(store.err("get_chapter_content", R"({"data":{"chapterId":"c1","version":9}})"),
            q("Aucun chapitre trouvé avec cette version."));
}

}  // namespace
}  // namespace pennox::testing
