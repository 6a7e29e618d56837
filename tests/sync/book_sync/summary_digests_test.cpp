// The digests a sync summary lists for texts long enough to be listed by their stamp: each write
// is seen at the next summary, whatever stays alike between the texts (length, start, end).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "db/sqlite/sqlite.h"
#include "exchange/text_digest.h"
#include "support/test_store.h"

namespace pennox::testing {
namespace {

using nlohmann::json;

// A long paragraph whose middle letter alone changes between `mark`s.
json document(char mark, size_t length = 4000) {
  std::string text(length, 'a');
  text[length / 2] = mark;
  return json{{"type", "doc"},
              {"content", json::array({{{"type", "paragraph"},
                                        {"content", json::array({{{"type", "text"},
                                                                  {"text", text}}})}}})}};
}

struct Summary {
  std::string version_digest, note_digest;
};

Summary summary(TestStore& store) {
  const json books = json::parse(store.ok("get_synced_books", "{}"));
  return {books[0]["chapters"][0]["contents"][0]["digest"].get<std::string>(),
          books[0]["notes"][0]["digest"].get<std::string>()};
}

TEST(SummaryDigests, EveryWriteOfALongTextIsSeenAtTheNextSummary) {
  TestStore store;
  store.sign_in();
  ASSERT_TRUE(db::execute(store.conn(),
                          "INSERT INTO zorv_books (book_id, author_id, title, hashed_title) "
                          "VALUES ('b1', 'u1', 't', 'h')"));
  store.ok("add_chapter", R"({"data":["b1","Chapitre",1,"c1"]})");
  const std::string note = json::parse(store.ok(
      "create_note",
      json{{"data", {{"ownerType", "book"}, {"ownerId", "b1"}, {"title", "Carnet"},
                     {"content", "court"}, {"tags", json::array()}}}}
          .dump()))
                               .get<std::string>();

  struct Step {
    json doc;
    std::string note_text;
  };
  // Long texts alike but for one letter, a short one between, and the first again.
  const std::vector<Step> steps = {
      {document('x'), std::string(3000, 'n') + "1"},
      {document('y'), std::string(3000, 'n') + "2"},
      {document('x', 10), "court"},
      {document('x'), std::string(3000, 'n') + "1"},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    const auto& s = steps[i];
    store.ok("save_chapter_content",
             json{{"data", {{"chapterId", "c1"}, {"version", 2}, {"content", s.doc},
                            {"totalWordCount", 1}}}}
                 .dump());
    store.ok("update_note", json{{"data", {{"noteId", note}, {"title", "Carnet"},
                                           {"content", s.note_text}, {"tags", json::array()}}}}
                                .dump());
    const Summary got = summary(store);
    EXPECT_EQ(got.version_digest, exchange::document_digest(s.doc)) << "step " << i;
    EXPECT_EQ(got.note_digest, exchange::note_digest("Carnet", s.note_text)) << "step " << i;
    // Asked again with nothing written: the same.
    const Summary again = summary(store);
    EXPECT_EQ(again.version_digest, got.version_digest) << "step " << i;
    EXPECT_EQ(again.note_digest, got.note_digest) << "step " << i;
  }

  // Written by no command at all (another version's stored text copied over it): seen too.
  const json other = document('z');
  store.ok("save_chapter_content",
           json{{"data", {{"chapterId", "c1"}, {"version", 3}, {"content", other},
                          {"totalWordCount", 1}}}}
               .dump());
  summary(store);
  ASSERT_TRUE(db::execute(store.conn(),
                          "UPDATE book_chapter_content SET content = (SELECT content FROM "
                          "book_chapter_content WHERE version = 3) WHERE version = 2"));
  const json books = json::parse(store.ok("get_synced_books", "{}"));
  for (const auto& v : books[0]["chapters"][0]["contents"])
    EXPECT_EQ(v["digest"], exchange::document_digest(other)) << v["version"];
}

}  // namespace
}  // namespace pennox::testing
