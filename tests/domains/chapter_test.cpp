// The chapter commands as the front end calls them: list, add, retitle and reorder, open, remove,
// and the chapter to reopen.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "db/sqlite/sqlite.h"
#include "helpers/crypto.h"
#include "support/no_writes.h"
#include "support/test_store.h"

namespace pennox::testing {
namespace {

// Sends chapter commands by name with JSON arguments to a signed-in store holding two empty books,
// then checks the JSON text of the answer and often the rows behind it by SQL. The helpers add,
// save and whole go through the commands themselves, while add_book and count speak to the
// database directly. Many answers are compared as raw text, so key order and quoting count, and
// error texts are JSON strings with their quotes. The chapter messages are French until a test
// calls set_english. The order of calls matters, above all because opening a chapter changes which
// one get_last_chapter returns.
class ChapterCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    store.sign_in();
    add_book("b1");
    add_book("b2");
  }

  void add_book(const std::string& id) {
    ASSERT_TRUE(db::execute(store.conn(),
                            "INSERT INTO zorv_books (book_id, author_id, title, hashed_title) "
                            "VALUES (?1, 'u1', 't', 'h')",
                            id));
  }
  // The id the command answers.
  std::string add(const std::string& book, const std::string& title, int order,
                  const std::string& extra = "") {
    // extra is raw JSON placed after the order, so it has to start with a comma, as in
    // ,"chapterId":"mine". The answer is a JSON string; parsing it takes off the quotes, so tests
    // get the bare id.
    auto id =
        store.ok("add_chapter", "{\"data\":{\"bookId\":" + q(book) + ",\"title\":" + q(title) +
                                    ",\"chapterOrder\":" + std::to_string(order) + extra + "}}");
    return nlohmann::json::parse(id).get<std::string>();
  }
  // doc is pasted in as a JSON value and not quoted, so a text given as a string must bring its
  // own quotes, like "deux" in a test below.
  void save(const std::string& chapter, int version, const std::string& doc, int words) {
    store.ok("save_chapter_content",
             "{\"data\":{\"chapterId\":" + q(chapter) + ",\"version\":" + std::to_string(version) +
                 ",\"content\":" + doc + ",\"totalWordCount\":" + std::to_string(words) + "}}");
  }
  int64_t count(const std::string& sql) {
    return db::query_one(store.conn(), sql, [](db::Row& r) { return r.i64(0); }).value();
  }
  // Opening a chapter also records it as the book's last opened one, so a call to this helper made
  // just to compare answers is itself a write.
  std::string whole(const std::string& id, int version, const std::string& book) {
    return store.ok("get_whole_chapter", "{\"data\":{\"id\":" + q(id) +
                                             ",\"version\":" + std::to_string(version) +
                                             ",\"bookId\":" + q(book) + "}}");
  }

  TestStore store;
};

TEST_F(ChapterCommands, AddedChaptersAreListedByOrderWithTitlesEncryptedAtRest) {
  EXPECT_EQ(store.ok("get_chapters", R"({"bookId":"b1"})"), "[]");
  // Added in reverse, so that a list in order of insertion would fail the comparison below.
  std::string second = add("b1", "Deux", 2);
  std::string first = add("b1", "Un « premier »", 1);
  add("b2", "Ailleurs", 1);
  EXPECT_EQ(second.size(), 36u);
  EXPECT_NE(first, second);

  EXPECT_EQ(store.ok("get_chapters", R"({"bookId":"b1"})"),
            "[{\"chapterId\":" + q(first) +
                ",\"title\":\"Un « premier »\",\"chapterOrder\":1,\"chapterContent\":null},"
                "{\"chapterId\":" +
                q(second) + ",\"title\":\"Deux\",\"chapterOrder\":2,\"chapterContent\":null}]");

  // Looks at the stored row itself, since the command answers with the title already decrypted.
  auto row = db::query_one(
      store.conn(),
      "SELECT title, hashed_title, words_count, last_update FROM book_chapters WHERE chapter_id=?1",
      [](db::Row& r) {
        return std::tuple{r.text(0), r.text(1), r.i64(2), r.i64(3)};
      },
      first);
  ASSERT_TRUE(row);
  auto [title, digest, words, last_update] = *row;
  EXPECT_EQ(helpers::decrypt_field(title, store.key()).value(), "Un « premier »");
  EXPECT_EQ(title.find("premier"), std::string::npos);
  EXPECT_EQ(digest, helpers::hash_name("Un « premier »"));
  EXPECT_EQ(words, 0);
  // The time is set by the command, so the test can ask no more than that it was filled in.
  EXPECT_GT(last_update, 0);
  // Another user's chapters are not listed, nor is an unknown book an error.
  EXPECT_EQ(store.ok("get_chapters", R"({"bookId":"nope"})"), "[]");
}

TEST_F(ChapterCommands, TitlesThatDifferOnlyInCaseOrWhiteSpaceAreDuplicates) {
  add("b1", "Le Départ", 1);
  struct Case {
    std::string title;
    bool duplicate;
  };
  const std::vector<Case> cases = {
      {"le départ", true},
      {"LE DÉPART", true},                      // full Unicode lower-casing, not ASCII only
      {"  Le Départ\t\n", true},                // surrounding ASCII white space
      {"\xC2\xA0Le Départ\xE3\x80\x80", true},  // no-break space, ideographic space
      {"Le  Départ", false},                    // inner spaces count
      {"Le Depart", false},                     // accents count
  };
  // The two titles that are no duplicates are stored, so the book grows during the loop: first Le
  // Départ, then the one with two inner spaces, then the one without the accent.
  for (const auto& c : cases) {
    auto r = store.call("add_chapter", "{\"data\":{\"bookId\":\"b1\",\"title\":" + q(c.title) +
                                           ",\"chapterOrder\":5}}");
    EXPECT_EQ(r.ok, !c.duplicate) << c.title << " " << r.json;
    if (c.duplicate) {
      EXPECT_EQ(r.json, R"("Ce nom de chapitre existe déjà.")") << c.title;
    }
  }
  store.set_english(true);
  EXPECT_EQ(
      store.err("add_chapter", R"({"data":{"bookId":"b1","title":"LE DÉPART","chapterOrder":1}})"),
      R"("This chapter name already exists.")");
  // The same title in another book is no duplicate; a given chapter id skips the check.
  add("b2", "Le Départ", 1);
  EXPECT_EQ(add("b1", "le départ", 9, ",\"chapterId\":\"mine\""), "mine");
  // Four rows: the three from above and mine, whose title is a duplicate let in by the given id.
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_chapters WHERE book_id='b1'"), 4);
}

TEST_F(ChapterCommands, AddChapterIdsAndPayloadForms) {
  // chapterId absent or null: a new UUID; a string, the empty one too, is the id.
  std::string a = add("b1", "A", 1, ",\"chapterId\":null");
  EXPECT_EQ(a.size(), 36u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef-"), std::string::npos);
  EXPECT_EQ(add("b1", "B", 2, ",\"chapterId\":\"\""), "");
  // 38 characters are the 36 of a UUID and the two quotes around it.
  EXPECT_EQ(store.ok("add_chapter", R"({"data":["b1","C",3,null]})").size(), 38u);
  EXPECT_EQ(store.ok("add_chapter", R"({"data":["b1","D",4,"d-id"],"other":1})"), R"("d-id")");
  // An unknown key such as x is skipped, and a negative order is accepted.
  EXPECT_EQ(
      store.ok("add_chapter", R"({"data":{"bookId":"b1","title":"E","chapterOrder":-3,"x":[1]}})")
          .size(),
      38u);

  struct Case {
    std::string args, error;
  };
  const std::string pre = "invalid args `data` for command `add_chapter`: ";
  // The array form needs its four places filled, with null for no id, while the object form may
  // leave chapterId out. With several keys missing, the first in declaration order is named: the
  // payload with just a title reports bookId and not chapterOrder. 9223372036854775808 is one more
  // than the largest i64, which makes it an invalid value and not an invalid type.
  const std::vector<Case> cases = {
      {R"({"data":["b1","F",3]})",
       pre + "invalid length 3, expected struct AddChapterData with 4 elements"},
      {R"({"data":["b1","F",3,null,1]})",
       pre + "invalid length 5, expected fewer elements in array"},
      {R"({"data":{"bookId":"b1","title":"F","chapterOrder":2.5}})",
       pre + "invalid type: floating point `2.5`, expected i64"},
      {R"({"data":{"bookId":"b1","title":"F","chapterOrder":"2"}})",
       pre + "invalid type: string \"2\", expected i64"},
      {R"({"data":{"bookId":"b1","title":"F","chapterOrder":9223372036854775808}})",
       pre + "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"data":{"bookId":"b1","chapterOrder":1}})", pre + "missing field `title`"},
      {R"({"data":{"title":"F"}})", pre + "missing field `bookId`"},
      {R"({"data":"b1"})", pre + "invalid type: string \"b1\", expected struct AddChapterData"},
      {R"({})",
       "invalid args `data` for command `add_chapter`: command add_chapter missing required key "
       "data"},
  };
  // These payloads are refused while being read, so the count below stays at five: A, B, C, D and
  // E.
  for (const auto& c : cases) EXPECT_EQ(store.err("add_chapter", c.args), q(c.error)) << c.args;
  // Nothing of the refused calls was stored.
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_chapters WHERE title IS NOT NULL"), 5);
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_chapters WHERE chapter_id = '' AND chapter_order = 2"),
            1);
}

TEST_F(ChapterCommands, AddChapterStoreFailures) {
  add("b1", "A", 1, ",\"chapterId\":\"c1\"");
  // An id already used, and a book that does not exist.
  EXPECT_EQ(store.err("add_chapter", R"({"data":["b1","Other",2,"c1"]})"),
            R"("Impossible d'ajouter le chapitre.")");
  // The title is free and the id is left to the command, so the missing book is the one cause of
  // the failure.
  EXPECT_EQ(store.err("add_chapter", R"({"data":["nobook","Other",2,null]})"),
            R"("Impossible d'ajouter le chapitre.")");
  store.set_english(true);
  EXPECT_EQ(store.err("add_chapter", R"({"data":["b1","Other",2,"c1"]})"),
            R"("Unable to add chapter.")");
  EXPECT_EQ(store.ok("get_chapters", R"({"bookId":"b1"})"),
            R"([{"chapterId":"c1","title":"A","chapterOrder":1,"chapterContent":null}])");
}

TEST_F(ChapterCommands, UpdateRetitlesAndReordersWithoutDuplicateCheck) {
  std::string a = add("b1", "A", 1);
  std::string b = add("b1", "B", 2);
  // The title B is taken by the second chapter, which add_chapter without an id would refuse; here
  // the change goes through, and order 3 moves the chapter behind the other.
  EXPECT_EQ(store.ok("update_chapter",
                     "{\"data\":{\"chapterId\":" + q(a) + ",\"title\":\"B\",\"chapterOrder\":3}}"),
            "true");
  EXPECT_EQ(store.ok("get_chapters", R"({"bookId":"b1"})"),
            "[{\"chapterId\":" + q(b) +
                ",\"title\":\"B\",\"chapterOrder\":2,\"chapterContent\":null},"
                "{\"chapterId\":" +
                q(a) + ",\"title\":\"B\",\"chapterOrder\":3,\"chapterContent\":null}]");
  // One digest for two rows: the update rewrites the digest together with the title. Were it left
  // behind, the old digest of A would still be there and the count would be 2.
  EXPECT_EQ(count("SELECT COUNT(DISTINCT hashed_title) FROM book_chapters"), 1);
  EXPECT_EQ(store.ok("update_chapter", R"({"data":["unknown","X",1]})"), "false");
  EXPECT_EQ(store.err("update_chapter", R"({"data":["unknown","X"]})"),
            q("invalid args `data` for command `update_chapter`: invalid length 2, expected "
              "struct UpdateChapterData with 3 elements"));
}

TEST_F(ChapterCommands, WholeChapterOpensAVersionAndRemembersIt) {
  std::string a = add("b1", "A", 1);
  save(a, 2, R"({"type":"doc","text":"v2"})", 120);
  // The content comes back as a string that itself holds JSON, hence the doubled escapes, and its
  // keys are in alphabetical order, text before type, although they were sent the other way round.
  EXPECT_EQ(whole(a, 2, "b1"),
            "{\"chapterId\":" + q(a) +
                ",\"title\":\"A\",\"chapterOrder\":1,\"chapterContent\":"
                "{\"version\":2,\"content\":\"{\\\"text\\\":\\\"v2\\\",\\\"type\\\":\\\"doc\\\"}\","
                "\"wordsCount\":0}}");  // the chapter row's own count, not the text's
  // A version never saved: the version asked, no content.
  EXPECT_EQ(whole(a, 3, "b1"), "{\"chapterId\":" + q(a) +
                                   ",\"title\":\"A\",\"chapterOrder\":1,\"chapterContent\":"
                                   "{\"version\":3,\"content\":\"\",\"wordsCount\":0}}");
  // Read after both openings: the record holds version 3, the latest one asked for, although that
  // version has no text.
  auto last = db::query_one(store.conn(),
                            "SELECT chapter_id, version FROM user_last_chapter WHERE book_id='b1'",
                            [](db::Row& r) {
                              return std::pair{r.text(0), r.i64(1)};
                            });
  EXPECT_EQ(last.value(), std::pair(a, int64_t{3}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_last_chapter"), 1);

  // The array form is id, version, bookId.
  EXPECT_EQ(store.ok("get_whole_chapter", "{\"data\":[" + q(a) + ",2,\"b1\"]}"), whole(a, 2, "b1"));
  // Version and book id are swapped here: the array is read by position, so its second place must
  // be a number.
  EXPECT_EQ(store.err("get_whole_chapter", "{\"data\":[" + q(a) + ",\"b1\",2]}"),
            q("invalid args `data` for command `get_whole_chapter`: invalid type: string \"b1\", "
              "expected i64"));
  EXPECT_EQ(store.err("get_whole_chapter", R"({"data":{"id":"nope","version":2,"bookId":"b1"}})"),
            R"("Aucun chapitre trouvé avec cet ID.")");
  store.set_english(true);
  EXPECT_EQ(store.err("get_whole_chapter", R"({"data":{"id":"nope","version":2,"bookId":"b1"}})"),
            R"("No chapter found with this ID.")");
}

TEST_F(ChapterCommands, LastChapterPrefersTheRememberedOneElseTheHighestOrder) {
  EXPECT_EQ(store.ok("get_last_chapter", R"({"bookId":"b1"})"), "null");
  std::string a = add("b1", "A", 1);
  std::string b = add("b1", "B", 2);
  // B has no text yet: version 2, empty.
  EXPECT_EQ(store.ok("get_last_chapter", R"({"bookId":"b1"})"),
            "{\"chapterId\":" + q(b) +
                ",\"title\":\"B\",\"chapterOrder\":2,\"chapterContent\":"
                "{\"version\":2,\"content\":\"\",\"wordsCount\":0}}");
  save(b, 2, R"("deux")", 20);
  save(b, 3, R"("trois")", 30);
  // Version 4 is the highest number in the book, but it belongs to the chapter of order 1. The
  // chapter is picked by order first and the version within it second, so b at version 3 wins.
  save(a, 4, R"("quatre")", 40);
  // The highest version of the highest-ordered chapter, with that text's own count.
  EXPECT_EQ(store.ok("get_last_chapter", R"({"bookId":"b1"})"),
            "{\"chapterId\":" + q(b) +
                ",\"title\":\"B\",\"chapterOrder\":2,\"chapterContent\":"
                "{\"version\":3,\"content\":\"\\\"trois\\\"\",\"wordsCount\":30}}");
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_last_chapter"), 0);  // this path records nothing

  whole(a, 4, "b1");
  std::string remembered = store.ok("get_last_chapter", R"({"bookId":"b1"})");
  // With a record the answer is the same as opening the chapter, so wordsCount is the chapter
  // row's 0 and not the 40 saved with the text.
  EXPECT_EQ(remembered, whole(a, 4, "b1"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_last_chapter"), 1);
  EXPECT_EQ(store.ok("get_last_chapter", R"({"bookId":"b2"})"), "null");

  // Removing the remembered chapter forgets it.
  store.ok("remove_chapter",
           "{\"data\":{\"chapterId\":" + q(a) + ",\"bookId\":\"b1\",\"deletedAt\":5}}");
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_last_chapter"), 0);
  // With the record gone the choice falls back to the highest order, which is b.
  EXPECT_NE(store.ok("get_last_chapter", R"({"bookId":"b1"})").find(b), std::string::npos);
}

TEST_F(ChapterCommands, RemoveChapterTakesItsTextsAndLinksAndRecordsTheDeletion) {
  std::string a = add("b1", "A", 1);
  std::string b = add("b1", "B", 2);
  // Two texts and, below, two chapter information rows hang on a, while b has none; their counts
  // must drop to 0 with the removal.
  save(a, 2, R"({"t":1})", 1);
  save(a, 3, R"({"t":2})", 2);
  store.ok("add_chapter_information",
           "{\"data\":{\"chapterId\":" + q(a) + ",\"actId\":1,\"bookId\":\"b1\"}}");
  store.ok("add_chapter_information",
           "{\"data\":{\"chapterId\":" + q(a) + ",\"actId\":3,\"bookId\":\"b1\"}}");

  // The book id of the request goes into the record, whatever the chapter's own book.
  EXPECT_EQ(store.ok("remove_chapter", "{\"data\":{\"chapterId\":" + q(a) +
                                           ",\"bookId\":\"b2\",\"deletedAt\":1700000000123}}"),
            "true");
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_chapters"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_chapter_content"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_chapter_infos"), 0);
  // Again, or an unknown id: false, and nothing more is recorded.
  EXPECT_EQ(store.ok("remove_chapter", "{\"data\":[" + q(a) + ",\"b1\",9]}"), "false");
  EXPECT_EQ(store.ok("remove_chapter", R"({"data":["nope","b1",9]})"), "false");
  // b is removed without texts and with a negative time, which is stored as given; this covers the
  // record with an empty seen_texts and no seen_at.
  EXPECT_EQ(store.ok("remove_chapter", "{\"data\":[" + q(b) + ",\"b1\",-4]}"), "true");

  // The record of a chapter that held texts carries the latest time of them here and each
  // version's digest; one that held none says so.
  const std::string seen = std::to_string(
      db::query_one(store.conn(), "SELECT seen_at FROM removed_items WHERE entity_id = ?1",
                    [](db::Row& r) { return r.i64(0); }, a)
          .value());
  using nlohmann::json;
  // -10 lies below both deletion times, 1700000000123 and -4, so both records are listed, in the
  // order the removals were made and not by deletedAt.
  const json listed = json::parse(store.ok("get_tombstones_since", R"({"since":-10})"));
  ASSERT_EQ(listed.size(), 2u);
  const json& texts = listed[0]["seen_texts"];
  ASSERT_TRUE(texts.is_array()) << listed.dump();
  EXPECT_EQ(texts.size(), 2u) << texts.dump();
  // An entry starts with its version and a colon, so versions 2 and 3 can be recognised without
  // knowing the digest that follows.
  for (const auto& t : texts) EXPECT_TRUE(t.get<std::string>().starts_with("2:") || t.get<std::string>().starts_with("3:")) << t;
  json expected = json::parse("[{\"table_name\":\"book_chapters\",\"entity_id\":" + q(a) +
                              ",\"book_id\":\"b2\",\"deleted_at\":1700000000123,\"seen_at\":" + seen + "},"
                              "{\"table_name\":\"book_chapters\",\"entity_id\":" +
                              q(b) + ",\"book_id\":\"b1\",\"deleted_at\":-4,\"seen_texts\":[]}]");
  // The digests are not known to the test in advance, so the received ones, whose form was checked
  // above, are copied in before the records are compared as a whole.
  expected[0]["seen_texts"] = texts;
  EXPECT_EQ(listed, expected);
  // A removal gets an id of its own, different from the id of the chapter removed.
  EXPECT_EQ(count("SELECT COUNT(DISTINCT removal_id) FROM removed_items"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM removed_items WHERE removal_id <> entity_id"), 2);
  EXPECT_EQ(store.ok("get_chapters", R"({"bookId":"b1"})"), "[]");
}

TEST_F(ChapterCommands, ARemovalThatCannotBeRecordedRemovesNothing) {
  std::string a = add("b1", "A", 1);
  save(a, 2, R"("x")", 1);
  // The trigger aborts an insert into removed_items, so the deletion cannot be recorded while the
  // other tables still take writes.
  ASSERT_TRUE(db::execute(store.conn(),
                          "CREATE TRIGGER full BEFORE INSERT ON removed_items "
                          "BEGIN SELECT RAISE(ABORT, 'full'); END"));
  EXPECT_EQ(store.err("remove_chapter", "{\"data\":[" + q(a) + ",\"b1\",1]}"),
            R"("Impossible d'enregistrer la suppression.")");
  store.set_english(true);
  EXPECT_EQ(store.err("remove_chapter", "{\"data\":[" + q(a) + ",\"b1\",1]}"),
            R"("Unable to record deletion.")");
  // After two failed attempts the chapter and its text are both still there: the deletion and its
  // record succeed or fail together.
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_chapters"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_chapter_content"), 1);
}

TEST_F(ChapterCommands, ChaptersOfAnotherAuthorInTheSameStoreStayApart) {
  // A row of another author, as synchronisation could leave it.
  ASSERT_TRUE(db::execute(store.conn(),
                          "INSERT INTO book_chapters (chapter_id, book_id, author_id, title, "
                          "hashed_title, chapter_order) VALUES ('theirs', 'b1', 'u9', ?1, ?2, 1)",
                          helpers::encrypt_field("A", store.key()).value(),
                          helpers::hash_name("A")));
  // The row lies in b1, a book of u1, but its author is u9, and the list goes by the chapter's
  // author as well.
  EXPECT_EQ(store.ok("get_chapters", R"({"bookId":"b1"})"), "[]");
  add("b1", "A", 1);  // their title is no duplicate of ours
  EXPECT_EQ(store.ok("update_chapter", R"({"data":["theirs","X",1]})"), "false");
  EXPECT_EQ(store.ok("remove_chapter", R"({"data":["theirs","b1",1]})"), "false");
  // The message is the same as for an id that does not exist, so the answer does not tell that the
  // row is there.
  EXPECT_EQ(store.err("get_whole_chapter", R"({"data":["theirs",2,"b1"]})"),
            R"("Aucun chapitre trouvé avec cet ID.")");
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_chapters"), 2);
}

TEST(ChapterCommandsSession, EveryCommandNeedsASignedInUser) {
  TestStore store;
  // The payloads are well formed, so that an argument error cannot take the place of the session
  // error. The chapters and books they name do not exist, and need not.
  const std::vector<std::pair<std::string, std::string>> calls = {
      {"get_chapters", R"({"bookId":"b1"})"},
      {"add_chapter", R"({"data":["b1","A",1,null]})"},
      {"update_chapter", R"({"data":["c","A",1]})"},
      {"remove_chapter", R"({"data":["c","b1",1]})"},
      {"get_whole_chapter", R"({"data":["c",2,"b1"]})"},
      {"get_last_chapter", R"({"bookId":"b1"})"},
      {"get_chapter_story", R"({"chapterId":"c"})"},
      {"get_chapter_content", R"({"data":["c",2]})"},
      {"save_chapter_content", R"({"data":["c",2,{},0]})"},
      {"get_companion_content", R"({"data":["c",2]})"},
      {"add_chapter_information", R"({"data":["c",1,"b1",null,null,null]})"},
      {"remove_chapter_information", R"({"data":["i","b1",1]})"},
  };
  for (const auto& [cmd, args] : calls)
    EXPECT_EQ(store.err(cmd, args), R"("No user session. Please log in first.")") << cmd;
}

}  // namespace
}  // namespace pennox::testing

namespace pennox::testing {
namespace {

// Where the author was is only remembered: with a disk that takes no more writes the text still
// opens, by its id and as the book's last chapter, and the front end is told once.
TEST_F(ChapterCommands, TextOpensWhenWhereTheAuthorWasCannotBeRemembered) {
  std::string id = add("b1", "Un", 1);
  save(id, 2, R"("le texte gardé")", 3);
  whole(id, 2, "b1");  // a last-opened record to replace
  EXPECT_EQ(store.ok("take_storage_notice"), "null");
  {
    // Writes fail while this object lives, so the notices are taken after the block has ended.
    NoWrites full;
    // Asks for version 1 while version 2 is on record, so the command has a record to change and
    // cannot write it.
    auto opened = store.call("get_whole_chapter", "{\"data\":{\"id\":" + q(id) +
                                                      ",\"version\":1,\"bookId\":\"b1\"}}");
    ASSERT_TRUE(opened.ok) << opened.json;
    auto last = store.call("get_last_chapter", R"({"bookId":"b1"})");
    ASSERT_TRUE(last.ok) << last.json;
    // Version 1 has no text, so finding the text shows that version 2 is still the one reopened.
    EXPECT_NE(last.json.find("le texte gardé"), std::string::npos) << last.json;
  }
  // Two commands ran while writes failed, yet there is a single notice; taking it clears it, as
  // the null that follows shows.
  EXPECT_EQ(store.ok("take_storage_notice"), R"({"diskFull":false,"what":"lastChapter"})");
  EXPECT_EQ(store.ok("take_storage_notice"), "null");
}

}  // namespace
}  // namespace pennox::testing
