// The note commands as the front end meets them: notes of a book and of a series, the list with
// its tags and previews, the detail, moves, deletions and their records, and the error texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers/field_cipher.h"
#include "helpers/json_read.h"
#include "support/test_store.h"

namespace pennox::testing {
namespace {

// Everything here goes through the commands, as JSON text in and out. create and tag give back
// ids, while list and detail return the raw answer, so a test can compare it exactly or parse it
// first.
class Notes : public ::testing::Test {
 protected:
  void SetUp() override { store.sign_in(); }
  db::Connection& c() { return store.conn(); }

  // A new note's id.
  std::string create(const std::string& owner_type, const std::string& owner_id,
                     const std::string& title, const std::string& content,
                     const std::string& tags_json = "[]") {
    // tags_json is put in unquoted, so callers pass a finished JSON array; the other arguments are
    // plain text and are quoted by q.
    std::string r = store.ok("create_note", R"({"data":{"ownerType":)" + q(owner_type) +
                                                R"(,"ownerId":)" + q(owner_id) + R"(,"title":)" +
                                                q(title) + R"(,"content":)" + q(content) +
                                                R"(,"tags":)" + tags_json + "}}");
    return json::parse(r).value().get<std::string>();
  }
  // The colour is raw JSON so that null can be sent. A real colour must therefore be quoted by the
  // caller, as in q("#f00").
  std::string tag(const std::string& owner_type, const std::string& owner_id,
                  const std::string& name, const std::string& color_json = "null") {
    std::string r = store.ok("create_note_tag", R"({"data":{"ownerType":)" + q(owner_type) +
                                                    R"(,"ownerId":)" + q(owner_id) +
                                                    R"(,"name":)" + q(name) + R"(,"color":)" +
                                                    color_json + "}}");
    return json::parse(r).value()["id"].get<std::string>();
  }
  // Takes the whole payload as JSON, since the tests vary its fields, with and without a series.
  std::string list(const std::string& data) { return store.ok("get_note_list", R"({"data":)" + data + "}"); }
  std::string detail(const std::string& id) {
    return store.ok("get_note_detail", R"({"data":{"noteId":)" + q(id) + "}}");
  }

  TestStore store;
};

// n1 stores the ids saga, red, elsewhere, red. The list shows only tags of the owners asked for:
// with the book alone that gives red, red, and with the series as well saga, red, red. Order and
// duplicates are kept, and a tag of b2 stays out in both cases.
TEST_F(Notes, ListShowsTheBookThenTheSeriesWithResolvedTags) {
  std::string red = tag("book", "b1", "Red", q("#f00"));
  std::string saga = tag("series", "s1", "Saga");
  std::string elsewhere = tag("book", "b2", "Elsewhere");
  std::string n1 = create("book", "b1", "Plan", "Act one", "[" + q(saga) + "," + q(red) + "," +
                                                               q(elsewhere) + "," + q(red) + "]");
  std::string n2 = create("series", "s1", "Lore", "", "[" + q(saga) + "]");
  // A note of another book, which must be missing from both lists below.
  create("book", "b2", "Other book", "x");

  // Without the series: only the book's notes and tags; ids of other owners' tags resolve to nothing.
  EXPECT_EQ(list(R"({"bookId":"b1"})"),
            R"({"enabled":false,"notes":[{"id":")" + n1 +
                R"(","title":"Plan","content":"Act one","tags":[)"
                R"({"id":")" + red + R"(","name":"Red","color":"#f00"},)"
                R"({"id":")" + red + R"(","name":"Red","color":"#f00"}],"bookId":"b1","seriesId":null}],)"
                R"("tags":[{"id":")" + red + R"(","name":"Red","color":"#f00"}]})");
  // With it: the series' notes and tags follow the book's.
  EXPECT_EQ(list(R"({"bookId":"b1","seriesId":"s1"})"),
            R"({"enabled":false,"notes":[{"id":")" + n1 +
                R"(","title":"Plan","content":"Act one","tags":[)"
                R"({"id":")" + saga + R"(","name":"Saga","color":null},)"
                R"({"id":")" + red + R"(","name":"Red","color":"#f00"},)"
                R"({"id":")" + red + R"(","name":"Red","color":"#f00"}],"bookId":"b1","seriesId":null},)"
                R"({"id":")" + n2 + R"(","title":"Lore","content":"","tags":[)"
                R"({"id":")" + saga + R"(","name":"Saga","color":null}],"bookId":null,"seriesId":"s1"}],)"
                R"("tags":[{"id":")" + red + R"(","name":"Red","color":"#f00"},)"
                R"({"id":")" + saga + R"(","name":"Saga","color":null}]})");
  // The detail keeps every stored id, resolved or not.
  EXPECT_EQ(detail(n1), R"({"id":")" + n1 + R"(","title":"Plan","content":"Act one","tags":[")" +
                            saga + R"(",")" + red + R"(",")" + elsewhere + R"(",")" + red + R"("]})");
  // Nothing stored in the clear.
  auto stored = db::query_one(c(), "SELECT title || content || tags FROM notes WHERE note_id=?1",
                              [](db::Row& r) { return r.text(0); }, n1);
  // The query joins the three columns, so one search covers them all. In SQL the joined value
  // would be NULL if any part were; here each one is set.
  EXPECT_EQ(stored->find("Plan"), std::string::npos);
  // The tag ids inside the list are encrypted too, not only the texts a user typed.
  EXPECT_EQ(stored->find(red), std::string::npos);
}

// The switch is passed on in the answer, but the notes are listed whatever it says, so hiding them
// is left to the caller.
TEST_F(Notes, ListReportsTheNotesSwitchWithoutObeyingIt) {
  create("book", "b1", "T", "C");
  ASSERT_TRUE(db::execute(c(), "INSERT INTO zorv_books (book_id, author_id, title, hashed_title) "
                               "VALUES ('b1','u1','t','h')"));
  // Without such a row the list reports enabled as false, as the exact answers in the other tests
  // show.
  ASSERT_TRUE(db::execute(c(), "INSERT INTO book_tools (book_id, user_id, notes_enabled) VALUES ('b1','u1',1)"));
  struct Case {
    int64_t notes_enabled;
    std::string enabled;
  };
  // Only 1 means enabled. The 2 is there to rule out a test for "not zero", which would call it
  // true.
  for (const auto& k : std::vector<Case>{{1, "true"}, {0, "false"}, {2, "false"}}) {
    ASSERT_TRUE(db::execute(c(), "UPDATE book_tools SET notes_enabled=?1", k.notes_enabled));
    auto r = json::parse(list(R"({"bookId":"b1"})")).value();
    EXPECT_EQ(r["enabled"].dump(), k.enabled);
    EXPECT_EQ(r["notes"].size(), 1u);
  }
}

// The limit counts code points, not bytes: 150 times é is 300 bytes and stays whole, and one more
// é brings back the first 150 followed by three dots. The dots come on top of the limit and appear
// only when something was cut.
TEST_F(Notes, PreviewCutsAfter150CodePoints) {
  struct Case {
    std::string content, preview;
  };
  const std::string a150(150, 'a');
  std::string e150, e151, astral;
  for (int i = 0; i < 150; ++i) e150 += "é";
  e151 = e150 + "é";
  for (int i = 0; i < 149; ++i) astral += "a";
  // With the 149 letters before it this makes 150 code points in 153 bytes. In UTF-16 units it
  // would be 151, so counting those would cut the emoji off or split it.
  astral += "😀";  // one code point, four bytes
  const std::vector<Case> cases = {
      {a150, a150},
      {a150 + "b", a150 + "..."},
      {e150, e150},
      {e151, e150 + "..."},
      {astral, astral},
      {astral + "z", astral + "..."},
      {"", ""},
  };
  for (const auto& k : cases) {
    std::string id = create("book", "bp", "t", k.content);
    auto r = json::parse(list(R"({"bookId":"bp"})")).value();
    std::string got;
    // The note is looked up by its id, so the check doesn't depend on its place in the list.
    for (const auto& n : r["notes"])
      if (n["id"] == id) got = n["content"].get<std::string>();
    // Prints the size in bytes on a mismatch, which identifies the case better than a screen full
    // of repeated letters.
    EXPECT_EQ(got, k.preview) << k.content.size();
    // The detail has the whole content.
    EXPECT_EQ(json::parse(detail(id)).value()["content"].get<std::string>(), k.content);
    ASSERT_TRUE(db::execute(c(), "DELETE FROM notes WHERE note_id=?1", id));
  }
}

// Content and tags may be NULL or an empty string in stored rows, and both read as nothing: "" and
// []. The checks run on the detail and on the list, since either could handle such a value in its
// own way.
TEST_F(Notes, StoredValuesThatSyncMayLeaveEmpty) {
  std::string id = create("book", "b1", "T", "C", R"(["x"])");
  helpers::FieldCipher cipher(store.key());
  struct Case {
    // The statements have no WHERE because the table holds a single note. They build on each
    // other: the last three set only the tags, and their content is still the empty string written
    // by the second.
    std::string sql;
    std::string content;
    std::string tags;
  };
  const std::vector<Case> cases = {
      {"UPDATE notes SET content=NULL, tags=NULL", "", "[]"},
      {"UPDATE notes SET content='', tags=''", "", "[]"},
      {"UPDATE notes SET tags='" + cipher.encrypt(R"({"not":"a list"})").value() + "'", "", "[]"},
      {"UPDATE notes SET tags='" + cipher.encrypt(R"(["a",2])").value() + "'", "", "[]"},
      {"UPDATE notes SET tags='" + cipher.encrypt(R"( ["a"] )").value() + "'", "", R"(["a"])"},
  };
  for (const auto& k : cases) {
    ASSERT_TRUE(db::execute(c(), k.sql));
    auto d = json::parse(detail(id)).value();
    EXPECT_EQ(d["content"], k.content) << k.sql;
    // A list with one element that isn't a string is dropped whole, so ["a",2] gives [] and not
    // ["a"]. Spaces around a valid list do no harm.
    EXPECT_EQ(d["tags"].dump(), k.tags) << k.sql;
    auto l = json::parse(list(R"({"bookId":"b1"})")).value();
    EXPECT_EQ(l["notes"][0]["content"], k.content);
    // Empty even where the detail shows "a": the list replaces ids by tags, and no tag has that
    // id.
    EXPECT_EQ(l["notes"][0]["tags"].dump(), "[]");
  }
  // One field that does not decrypt fails the whole list and the detail.
  ASSERT_TRUE(db::execute(c(), "UPDATE notes SET content='plain'"));
  // The same text is expected from both commands, so the decryption error reaches the caller
  // without a message of the command's own in its place.
  const std::string bad = R"("Invalid encrypted data format, expected 'iv:data'")";
  EXPECT_EQ(store.err("get_note_list", R"({"data":{"bookId":"b1"}})"), bad);
  EXPECT_EQ(store.err("get_note_detail", R"({"data":{"noteId":)" + q(id) + "}}"), bad);
}

// One note goes through its whole life, and each step starts from what the last one left. The
// answers "true" and "false" tell whether a row was affected; an unknown id is not an error.
TEST_F(Notes, UpdateMoveAndDelete) {
  std::string red = tag("book", "b1", "Red");
  std::string id = create("book", "b1", "Old", "old", "[" + q(red) + "]");
  EXPECT_EQ(store.ok("update_note", R"({"data":{"noteId":)" + q(id) +
                                        R"(,"title":"New","content":"new text","tags":[]}})"),
            "true");
  // The tags are gone as well: an update replaces the list, so sending [] removes the red id that
  // the note was created with.
  EXPECT_EQ(detail(id), R"({"id":")" + id + R"(","title":"New","content":"new text","tags":[]})");
  EXPECT_EQ(store.ok("update_note", R"({"data":["missing","a","b",[]]})"), "false");

  // Moving to a series that does not exist: the note follows, its tag ids unchanged.
  store.ok("update_note", R"({"data":[)" + q(id) + R"(,"New","new text",[)" + q(red) + "]]}");
  EXPECT_EQ(store.ok("move_note", R"({"data":{"noteId":)" + q(id) + R"(,"ownerType":"series","ownerId":"s9"}})"),
            "true");
  EXPECT_EQ(json::parse(list(R"({"bookId":"b1"})")).value()["notes"].size(), 0u);
  // The book is asked for together with the series because the moved note still holds the id of a
  // tag that belongs to b1. Asking for both owners lets that id be resolved.
  auto moved = json::parse(list(R"({"bookId":"b1","seriesId":"s9"})")).value();
  ASSERT_EQ(moved["notes"].size(), 1u);
  // The note's own owner decides which of bookId and seriesId is filled, not the ids in the
  // request.
  EXPECT_EQ(moved["notes"][0]["seriesId"], "s9");
  EXPECT_EQ(moved["notes"][0]["tags"][0]["name"], "Red");  // the book's tag is still listed with b1
  EXPECT_EQ(store.ok("move_note", R"({"data":["missing","book","b1"]})"), "false");

  // A series note's deletion is recorded under the book id the front end gave.
  EXPECT_EQ(store.ok("delete_note", R"({"data":{"noteId":)" + q(id) + R"(,"bookId":"b1","deletedAt":1700000000000}})"),
            "true");
  // The second delete finds no row and must not leave a record either; the single record read
  // below confirms it, still with the first delete's time.
  EXPECT_EQ(store.ok("delete_note", R"({"data":[)" + q(id) + R"(,"b1",5]})"), "false");
  auto records = db::query_all(
      c(), "SELECT removal_id, table_name, entity_id, book_id, deleted_at FROM removed_items",
      [](db::Row& r) {
        return std::tuple{r.text(0), r.text(1), r.text(2), r.text(3), r.i64(4)};
      });
  ASSERT_EQ(records->size(), 1u);
  auto [removal, table, entity, book, at] = (*records)[0];
  EXPECT_EQ(removal.size(), 36u);
  // A record is identified by an id of its own, and the note's id goes into entity_id.
  EXPECT_NE(removal, id);
  EXPECT_EQ(table, "notes");
  EXPECT_EQ(entity, id);
  EXPECT_EQ(book, "b1");
  // The value is too large for 32 bits, so this also checks that the time passes from payload to
  // column as a 64-bit number.
  EXPECT_EQ(at, 1700000000000);
  EXPECT_EQ(db::query_one(c(), "SELECT COUNT(*) FROM notes", [](db::Row& r) { return r.i64(0); }).value(), 0);
}

TEST_F(Notes, ADeleteThatCannotBeRecordedKeepsTheNote) {
  std::string id = create("book", "b1", "T", "C");
  // The trigger aborts the insert into removed_items, which makes recording fail while the notes
  // table itself goes on working.
  ASSERT_TRUE(db::execute(c(), "CREATE TRIGGER no_record BEFORE INSERT ON removed_items "
                               "BEGIN SELECT RAISE(ABORT, 'full'); END"));
  EXPECT_EQ(store.err("delete_note", R"({"data":[)" + q(id) + R"(,"b1",5]})"),
            R"("Impossible d'enregistrer la suppression.")");
  // The note is still readable, so a note can't vanish without the record that tells other copies
  // about its deletion.
  EXPECT_EQ(json::parse(detail(id)).value()["title"], "T");
}

TEST_F(Notes, MessagesInBothLanguages) {
  struct Case {
    std::string cmd, data, fr, en;
  };
  const std::vector<Case> cases = {
      {"get_note_detail", R"({"noteId":"missing"})", "Note non trouvée.", "Note not found."},
  };
  // Run on the spot to store a note that belongs to u2. The lambda must sign u1 in again before it
  // returns, because the loop and the checks after it are about what u1 gets to see.
  std::string other = [&] {
    store.sign_in("u2");
    std::string r = store.ok("create_note", R"({"data":["book","b1","theirs","c",[]]})");
    store.sign_in("u1");
    return json::parse(r).value().get<std::string>();
  }();
  // The loop ends with English switched on, and the checks after it rely on that until the setting
  // is turned back.
  for (const auto& k : cases) {
    store.set_english(false);
    EXPECT_EQ(store.err(k.cmd, R"({"data":)" + k.data + "}"), q(k.fr));
    store.set_english(true);
    EXPECT_EQ(store.err(k.cmd, R"({"data":)" + k.data + "}"), q(k.en));
  }
  // Another user's note is not found either.
  EXPECT_EQ(store.err("get_note_detail", R"({"data":{"noteId":)" + q(other) + "}}"), R"("Note not found.")");
  // A note id already stored (only sync can make that happen) fails the create with its message.
  ASSERT_TRUE(db::execute(c(), "CREATE TRIGGER no_insert BEFORE INSERT ON notes "
                               "BEGIN SELECT RAISE(ABORT, 'no'); END"));
  // The trigger refuses each insert into notes, so the create fails at its write and shows the
  // message of that step.
  EXPECT_EQ(store.err("create_note", R"({"data":["book","b1","t","c",[]]})"), R"("Unable to add note.")");
  store.set_english(false);
  EXPECT_EQ(store.err("create_note", R"({"data":["book","b1","t","c",[]]})"),
            R"("Impossible d'ajouter la note.")");
}

// A plain TEST without the fixture, since the first half needs a store with nobody signed in. The
// order being pinned down is payload, then session, then the work itself.
TEST(NoteCommands, SessionAndPayloadsComeFirst) {
  TestStore store;
  // The payloads are complete and well formed, so the missing session is the only reason for these
  // commands to fail.
  const std::vector<std::pair<std::string, std::string>> calls = {
      {"get_note_list", R"({"bookId":"b1"})"},
      {"get_note_detail", R"({"noteId":"n"})"},
      {"create_note", R"(["book","b1","t","c",[]])"},
      {"update_note", R"(["n","t","c",[]])"},
      {"move_note", R"(["n","book","b1"])"},
      {"delete_note", R"(["n","b1",1])"},
      {"create_note_tag", R"(["book","b1","t",null])"},
      {"update_note_tag", R"(["t","n",null])"},
      {"delete_note_tag", R"(["t","book","b1",1])"},
  };
  for (const auto& [cmd, data] : calls)
    EXPECT_EQ(store.err(cmd, R"({"data":)" + data + "}"), R"("No user session. Please log in first.")") << cmd;
  // Reading the payload comes before the session.
  EXPECT_EQ(store.err("delete_note", R"({"data":{"noteId":"n"}})"),
            q("invalid args `data` for command `delete_note`: missing field `bookId`"));

  // From here on there is a session, so the errors below come from the payload, or from the
  // command itself in the first case.
  store.sign_in();
  struct Case {
    std::string cmd, data, error;
  };
  // Unknown fields are ignored, names match with their case, and a wrong type is reported even
  // while other fields are missing. When title and content are both wrong, content's error is the
  // one given. In array form nothing may be left out: ["b1"] is too short although an object may
  // omit seriesId, and [5] fails on its first element before its length matters.
  const std::vector<Case> cases = {
      {"get_note_detail", R"({"noteId":"n","other":{"x":null}})", "Note non trouvée."},
      {"get_note_detail", R"([])", "invalid length 0, expected struct GetNoteDetailData with 1 element"},
      {"get_note_detail", R"(42)", "invalid type: integer `42`, expected struct GetNoteDetailData"},
      {"delete_note", R"({})", "missing field `noteId`"},
      {"delete_note", R"({"noteId":"n","bookId":"b","deletedAt":true})",
       "invalid type: boolean `true`, expected i64"},
      {"create_note", R"({"title":5})", "invalid type: integer `5`, expected a string"},
      {"create_note", R"({"title":5,"content":null})", "invalid type: null, expected a string"},
      {"create_note", R"({"ownerType":"book","ownerId":"b","Title":"t","content":"c","tags":[]})",
       "missing field `title`"},
      {"create_note", R"({"ownerType":"book","ownerId":"b","title":"t","content":"c","tags":null})",
       "invalid type: null, expected a sequence"},
      {"create_note", R"({"ownerType":"book","ownerId":"b","title":"t","content":"c","tags":["a",2]})",
       "invalid type: integer `2`, expected a string"},
      {"get_note_list", R"(["b1"])", "invalid length 1, expected struct GetNoteListData with 2 elements"},
      {"get_note_list", R"(["b1",null,3])", "invalid length 3, expected fewer elements in array"},
      {"get_note_list", R"([5])", "invalid type: integer `5`, expected a string"},
      {"create_note_tag", R"({"ownerType":"book","ownerId":"b","name":"n","color":5})",
       "invalid type: integer `5`, expected a string"},
      {"update_note_tag", R"({"tagId":"t"})", "missing field `name`"},
      {"delete_note_tag", R"({"tagId":"t","ownerType":"book","ownerId":"b"})", "missing field `deletedAt`"},
      {"move_note", R"(["n","book"])", "invalid length 2, expected struct MoveNoteData with 3 elements"},
  };
  for (const auto& k : cases) {
    // An error that starts with "Note" comes from the command after its payload was accepted, so
    // it is expected bare. The others get the prefix that names the argument and the command.
    std::string want = k.error.starts_with("Note") ? q(k.error)
                                                   : q("invalid args `data` for command `" + k.cmd +
                                                       "`: " + k.error);
    EXPECT_EQ(store.err(k.cmd, R"({"data":)" + k.data + "}"), want) << k.data;
  }
  // Empty texts pass; an empty series id is a series id.
  EXPECT_EQ(store.ok("get_note_list", R"({"data":{"bookId":"","seriesId":""}})"),
            R"({"enabled":false,"notes":[],"tags":[]})");
  // In array form a null stands for the absent series, as both places must be filled.
  EXPECT_EQ(store.ok("get_note_list", R"({"data":["b1",null]})"), R"({"enabled":false,"notes":[],"tags":[]})");
}

// Having a session and having an open database are separate conditions, and this covers the first
// without the second.
TEST(NoteCommands, ASignedInUserWithoutAnOpenDatabaseGetsTheConnectionError) {
  TestStore store;
  store.sign_in();
  // The user id is changed inside the session because that opens no database for u9. The value
  // returned by lock() lives only until the end of this statement, so it isn't held while the
  // commands below run.
  store.state().session.lock()->user_id = "u9";
  // The error names the user whose connection was looked for, u9, so the commands go by the
  // session's id and don't fall back on the database opened at sign-in. A write and a read are
  // both tried.
  EXPECT_EQ(store.err("create_note", R"({"data":["book","b1","t","c",[]]})"),
            R"("Invalid parameter name: No database connection for user: u9")");
  EXPECT_EQ(store.err("get_note_list", R"({"data":["b1",null]})"),
            R"("Invalid parameter name: No database connection for user: u9")");
}

}  // namespace
}  // namespace pennox::testing
