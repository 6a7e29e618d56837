// The drafts of chapter texts as the front end calls them: the text typed and not saved yet of one
// version, kept encrypted in the author's store until it is dropped, whatever keeps the book.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "db/sqlite/sqlite.h"
#include "helpers/crypto.h"
#include "support/test_store.h"

namespace pennox::testing {
namespace {

using nlohmann::json;

class ChapterDrafts : public ::testing::Test {
 protected:
  void SetUp() override {
    store.sign_in();
    ASSERT_TRUE(db::execute(store.conn(),
                            "INSERT INTO zorv_books (book_id, author_id, title, hashed_title) "
                            "VALUES ('b1', 'u1', 't', 'h')"));
    store.ok("add_chapter", R"({"data":["b1","Chapitre",1,"c1"]})");
  }

  static std::string version_args(const std::string& chapter, int version) {
    return "{\"data\":{\"chapterId\":" + q(chapter) + ",\"version\":" + std::to_string(version) +
           "}}";
  }
  std::string keep(const std::string& chapter, int version, const std::string& doc) {
    return store.ok("save_chapter_draft", "{\"data\":{\"chapterId\":" + q(chapter) +
                                              ",\"version\":" + std::to_string(version) +
                                              ",\"content\":" + doc + "}}");
  }
  std::string draft(const std::string& chapter, int version) {
    return store.ok("get_chapter_draft", version_args(chapter, version));
  }
  std::string drop(const std::string& chapter, int version) {
    return store.ok("delete_chapter_draft", version_args(chapter, version));
  }
  // A refresh stores another machine's text of the version, as the exchange writes it.
  void receive(const std::string& chapter, int version, const std::string& doc) {
    ASSERT_TRUE(db::execute(store.conn(),
                            "UPDATE book_chapter_content SET content = ?1 WHERE chapter_id = ?2 "
                            "AND version = ?3",
                            helpers::encrypt_field(doc, store.key()).value(), chapter,
                            int64_t{version}));
  }
  int64_t count(const std::string& sql) {
    return db::query_one(store.conn(), sql, [](db::Row& r) { return r.i64(0); }).value();
  }

  TestStore store;
};

TEST_F(ChapterDrafts, ADraftIsKeptEncryptedAndNeverChangesTheStoredVersion) {
  store.ok("save_chapter_content", R"({"data":["c1",4,{"t":"saved"},5]})");
  EXPECT_EQ(keep("c1", 4, R"({"t":"saved and typed","a":1})"), "true");

  EXPECT_EQ(draft("c1", 4), q(R"({"a":1,"t":"saved and typed"})"));
  EXPECT_EQ(store.ok("get_chapter_content", version_args("c1", 4)), q(R"({"t":"saved"})"));
  auto stored = db::query_one(store.conn(), "SELECT content FROM book_chapter_drafts",
                              [](db::Row& r) { return r.text(0); });
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->find("typed"), std::string::npos);
  EXPECT_EQ(helpers::decrypt_field(*stored, store.key()).value(),
            R"({"a":1,"t":"saved and typed"})");

  // A later pause replaces it; other versions have none.
  keep("c1", 4, R"({"t":"later"})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_chapter_drafts"), 1);
  EXPECT_EQ(draft("c1", 4), q(R"({"t":"later"})"));
  EXPECT_EQ(draft("c1", 5), "null");
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_chapter_content"), 1);
}

TEST_F(ChapterDrafts, ADraftOutlivesTheProcessUntilItIsDropped) {
  keep("c1", 2, R"({"t":"typed"})");
  // A chapter this store does not hold (a book kept only on the service) keeps its draft too.
  keep("service-only", 3, R"({"t":"elsewhere"})");
  store.restart();
  store.sign_in();

  EXPECT_EQ(draft("c1", 2), q(R"({"t":"typed"})"));
  EXPECT_EQ(draft("service-only", 3), q(R"({"t":"elsewhere"})"));
  EXPECT_EQ(drop("c1", 2), "true");
  EXPECT_EQ(draft("c1", 2), "null");
  EXPECT_EQ(drop("c1", 2), "false");
  EXPECT_EQ(draft("service-only", 3), q(R"({"t":"elsewhere"})"));
}

TEST_F(ChapterDrafts, EachAuthorReadsOnlyTheirOwnDrafts) {
  keep("c1", 2, R"({"t":"mine"})");
  store.sign_in("u2");
  EXPECT_EQ(draft("c1", 2), "null");
  EXPECT_EQ(drop("c1", 2), "false");
  store.sign_in("u1");
  EXPECT_EQ(draft("c1", 2), q(R"({"t":"mine"})"));
}

TEST_F(ChapterDrafts, ADraftThatDoesNotDecryptIsAnErrorNotAnEmptyText) {
  keep("c1", 2, R"({"t":"typed"})");
  ASSERT_TRUE(db::execute(store.conn(), "UPDATE book_chapter_drafts SET content = 'zz:zz'"));
  EXPECT_NE(store.call("get_chapter_draft", version_args("c1", 2)).ok, true);
  // Dropping it needs no key.
  EXPECT_EQ(drop("c1", 2), "true");
}

TEST_F(ChapterDrafts, RefusedWithoutASessionOrWithABadPayload) {
  struct Case {
    std::string cmd, args, error;
  };
  auto pre = [](const std::string& cmd) {
    return "invalid args `data` for command `" + cmd + "`: ";
  };
  const std::string s = "save_chapter_draft", g = "get_chapter_draft", d = "delete_chapter_draft";
  const std::vector<Case> cases = {
      {s, R"({"data":{"chapterId":"c1","version":2}})", pre(s) + "missing field `content`"},
      {s, R"({"data":["c1",2]})",
       pre(s) + "invalid length 2, expected struct SaveChapterDraftData with 3 elements"},
      {g, R"({"data":{"chapterId":"c1","version":"2"}})",
       pre(g) + "invalid type: string \"2\", expected i64"},
      {d, R"({"data":{"version":2}})", pre(d) + "missing field `chapterId`"},
  };
  for (const auto& k : cases)
    EXPECT_EQ(store.err(k.cmd, k.args), q(k.error)) << k.cmd << " " << k.args;
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_chapter_drafts"), 0);

  store.restart();
  EXPECT_EQ(store.err("save_chapter_draft", R"({"data":["c1",2,{}]})"),
            q("No user session. Please log in first."));
}

// A draft remembers the stored text it was typed on: when another text was stored meanwhile (a
// refresh brought another machine's), the standing says so; keeping the stored text as a copy
// leaves the draft standing on it, and a draft typed on the text still stored is no news.
TEST_F(ChapterDrafts, ADraftTellsWhenTheStoredTextIsNoLongerTheOneItWasTypedOn) {
  auto standing = [&]() { return json::parse(store.ok("get_chapter_draft_standing", version_args("c1", 2))); };
  store.ok("save_chapter_content", R"({"data":["c1",2,{"t":"ours"},5]})");
  EXPECT_EQ(keep("c1", 2, R"({"t":"ours, typed"})"), "true");
  EXPECT_EQ(standing()["storedChanged"], false);
  EXPECT_EQ(store.ok("keep_stored_text_as_copy", version_args("c1", 9)), "null");

  // The other machine's text arrives; the draft goes on being kept on top of it.
  receive("c1", 2, R"({"t":"theirs"})");
  EXPECT_EQ(keep("c1", 2, R"({"t":"ours, typed more"})"), "true");
  json s = standing();
  EXPECT_EQ(s["storedChanged"], true);
  EXPECT_EQ(s["draft"], R"({"t":"ours, typed more"})");

  const json title = json::parse(store.ok("keep_stored_text_as_copy", version_args("c1", 2)));
  ASSERT_TRUE(title.is_string());
  EXPECT_EQ(title.get<std::string>().rfind("Chapitre (copie en conflit, ", 0), 0u) << title;
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_chapters"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_chapter_content"), 2);
  EXPECT_EQ(standing()["storedChanged"], false);

  // Without a draft there is nothing to tell.
  drop("c1", 2);
  EXPECT_TRUE(standing()["draft"].is_null());
  EXPECT_EQ(standing()["storedChanged"], false);
}

// Copies of one chapter kept within a minute (their texts written in the same minute) get titles
// of their own: the list and what the writer is told of each tell them apart.
TEST_F(ChapterDrafts, CopiesOfOneChapterKeptWithinAMinuteAreNamedApart) {
  store.ok("save_chapter_content", R"({"data":["c1",2,{"t":"ours"},5]})");
  std::vector<std::string> titles;
  for (const char* theirs : {R"({"t":"theirs 1"})", R"({"t":"theirs 2"})", R"({"t":"theirs 3"})"}) {
    EXPECT_EQ(keep("c1", 2, R"({"t":"ours, typed"})"), "true");
    receive("c1", 2, theirs);
    const json title = json::parse(store.ok("keep_stored_text_as_copy", version_args("c1", 2)));
    ASSERT_TRUE(title.is_string()) << title;
    titles.push_back(title.get<std::string>());
  }
  // The stored text's time names them all ("Chapitre (copie en conflit, YYYY-MM-DD HH:MM)"),
  // then ", 2" and ", 3".
  const std::string first = titles[0];
  ASSERT_EQ(first.rfind("Chapitre (copie en conflit, ", 0), 0u) << first;
  const std::string stem = first.substr(0, first.size() - 1);
  EXPECT_EQ(titles, (std::vector<std::string>{first, stem + ", 2)", stem + ", 3)"}));
  EXPECT_EQ(count("SELECT COUNT(DISTINCT hashed_title) FROM book_chapters"), 4);
}

// The window hands its language to the back end: the copy's title, written into the store, is
// in the window's language (any other than English is French, as the window's texts are).
TEST_F(ChapterDrafts, ACopysTitleIsInTheLanguageTheWindowHandedOver) {
  struct Case {
    const char* lang;
    int version;
    const char* title;
  };
  for (const Case& c : {Case{"en", 2, "Chapitre (conflicting copy, "}, Case{"fr", 3, "Chapitre (copie en conflit, "},
                        Case{"en", 4, "Chapitre (conflicting copy, "}, Case{"de", 5, "Chapitre (copie en conflit, "}}) {
    SCOPED_TRACE(c.lang);
    EXPECT_EQ(store.ok("set_language", std::string(R"({"lang":")") + c.lang + R"("})"), "null");
    store.ok("save_chapter_content", "{\"data\":[\"c1\"," + std::to_string(c.version) + ",{\"t\":\"ours\"},5]}");
    EXPECT_EQ(keep("c1", c.version, R"({"t":"ours, typed"})"), "true");
    receive("c1", c.version, R"({"t":"theirs"})");
    const json title = json::parse(store.ok("keep_stored_text_as_copy", version_args("c1", c.version)));
    ASSERT_TRUE(title.is_string());
    EXPECT_EQ(title.get<std::string>().rfind(c.title, 0), 0u) << title;
  }
  EXPECT_EQ(store.err("set_language"),
            q("invalid args `lang` for command `set_language`: command set_language missing required key lang"));
}

// A draft left by a release that recorded no text it was typed on: it counts as typed on none,
// so a stored text other than the draft is kept beside it rather than taken as its base.
TEST_F(ChapterDrafts, ADraftWithNoRecordedBaseIsTakenAsTypedOnNoStoredText) {
  struct Case {
    const char* name;
    const char* stored;  // null: the version has no stored text
    bool changed;
  };
  for (const Case& c : {Case{"another text stored", R"({"t":"theirs"})", true},
                        Case{"the draft's own text stored", R"({"t":"ours, typed"})", false},
                        Case{"no text stored", nullptr, false}}) {
    SCOPED_TRACE(c.name);
    const int version = c.stored ? 3 : 4;
    if (c.stored)
      store.ok("save_chapter_content", std::string(R"({"data":["c1",)") + std::to_string(version) + "," + c.stored + ",5]}");
    EXPECT_EQ(keep("c1", version, R"({"t":"ours, typed"})"), "true");
    ASSERT_TRUE(db::execute(store.conn(), "UPDATE book_chapter_drafts SET typed_on = NULL WHERE version = ?1",
                            int64_t{version}));
    EXPECT_EQ(json::parse(store.ok("get_chapter_draft_standing", version_args("c1", version)))["storedChanged"],
              c.changed);
  }
}

// The window may read a version from the service before this store's refresh brings the same
// text: the draft is then measured against the text the window read (a document or its JSON
// text, in any key order), and the copy holds that text, which this store does not hold yet.
TEST_F(ChapterDrafts, ADraftIsMeasuredAgainstTheTextTheWindowRead) {
  store.ok("save_chapter_content", R"({"data":["c1",2,{"a":1,"t":"ours"},5]})");
  EXPECT_EQ(keep("c1", 2, R"({"t":"ours, typed"})"), "true");
  auto with_read = [](const std::string& read) {
    return R"({"data":{"chapterId":"c1","version":2,"readContent":)" + read + "}}";
  };
  auto changed = [&](const std::string& read) {
    return json::parse(store.ok("get_chapter_draft_standing", with_read(read)))["storedChanged"];
  };
  const struct {
    std::string read;
    bool changed;
  } cases[] = {
      {R"({"t":"ours","a":1})", false},
      {q(R"({"t":"ours","a":1})"), false},
      {q(R"({"a":1,"t":"ours"})"), false},
      {R"({"a":1,"t":"theirs"})", true},
      {q("not a document"), true},
      {q(""), true},
  };
  for (const auto& c : cases) EXPECT_EQ(changed(c.read), c.changed) << c.read;

  const json title =
      json::parse(store.ok("keep_stored_text_as_copy", with_read(R"({"t":"theirs","a":1})")));
  ASSERT_TRUE(title.is_string()) << title;
  const json chapters = json::parse(store.ok("get_chapters", R"({"bookId":"b1"})"));
  ASSERT_EQ(chapters.size(), 2u);
  const std::string copy_id = chapters[1]["chapterId"];
  const json copy = json::parse(store.ok(
      "get_whole_chapter", R"({"data":{"id":")" + copy_id + R"(","version":2,"bookId":"b1"}})"));
  EXPECT_EQ(copy["title"], title);
  EXPECT_EQ(json::parse(copy["chapterContent"]["content"].get<std::string>()),
            json::parse(R"({"a":1,"t":"theirs"})"));
  // The draft now stands on the text read; this store's own text is untouched.
  EXPECT_EQ(changed(R"({"t":"theirs","a":1})"), false);
  EXPECT_EQ(changed(R"({"a":1,"t":"ours"})"), true);

  // A draft begun on a text read from the service stands on that text, not on this store's.
  drop("c1", 2);
  EXPECT_EQ(store.ok("save_chapter_draft",
                     R"({"data":{"chapterId":"c1","version":2,"content":{"t":"read, typed"},)"
                     R"("readContent":"{\"t\":\"read\"}"}})"),
            "true");
  EXPECT_EQ(changed(R"({"t":"read"})"), false);
  EXPECT_EQ(json::parse(store.ok("get_chapter_draft_standing", version_args("c1", 2)))["storedChanged"],
            true);
}

// Typing goes on while a save travels: the draft kept past that save stands on the saved text,
// this machine's own, so bringing it back later copies nothing; the online save's mirror the same.
TEST_F(ChapterDrafts, ADraftKeptPastASaveStandsOnTheSavedText) {
  auto changed = [&]() {
    return json::parse(store.ok("get_chapter_draft_standing", version_args("c1", 2)))["storedChanged"];
  };
  store.ok("save_chapter_content", R"({"data":["c1",2,{"t":"first"},5]})");
  EXPECT_EQ(keep("c1", 2, R"({"t":"first, typed"})"), "true");
  store.ok("save_chapter_content", R"({"data":["c1",2,{"t":"first, typed"},6]})");
  EXPECT_EQ(keep("c1", 2, R"({"t":"first, typed, more"})"), "true");
  EXPECT_EQ(changed(), false);
  store.ok("save_chapter_content",
           R"({"data":{"chapterId":"c1","version":2,"content":{"t":"first, typed, more"},)"
           R"("totalWordCount":7,"synced":true}})");
  EXPECT_EQ(changed(), false);
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_chapters"), 1);
}

}  // namespace
}  // namespace pennox::testing
