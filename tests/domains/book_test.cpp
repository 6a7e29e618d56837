// The book commands as the front end calls them: JSON in through dispatch_command, JSON out.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "db/sqlite/sqlite.h"
#include "helpers/crypto.h"
#include "helpers/field_cipher.h"
#include "helpers/time_util.h"
#include "platform/credential_store.h"
#include "support/test_clock.h"
#include "support/test_store.h"

namespace pennox::testing {
namespace {

// Commands answer with JSON text, so an id arrives with quotes around it. Parsing removes them and
// resolves escapes; a result that is not a JSON string throws.
std::string unquote(const std::string& json_text) {
  return nlohmann::json::parse(json_text).get<std::string>();
}

// Creates a book through the real command and returns its new id. The data is raw JSON, either an
// object or the array form of the record.
std::string create(TestStore& s, std::string_view data) {
  return unquote(s.ok("create_book", std::string(R"({"data":)") + std::string(data) + "}"));
}

// The columns as they are in the database: title, subtitle and summary are still encrypted unless
// empty. Optional members keep NULL distinct from an empty text or 0, which several tests depend
// on.
struct StoredBook {
  std::string title, hashed_title;
  std::optional<std::string> sub_title, hashed_sub_title, summary, release_date;
  std::optional<int64_t> serie_id, desired_word_count;
  int64_t last_update = 0;
};

StoredBook stored(TestStore& s, const std::string& id) {
  return db::query_one(
             s.conn(),
             "SELECT title, hashed_title, sub_title, hashed_sub_title, summary, serie_id, "
             "desired_release_date, desired_word_count, last_update FROM zorv_books WHERE book_id "
             "= ?1",
             [](db::Row& r) {
               // The initialiser follows the order of the members, not that of the SELECT. The
               // release date is column 6 but is declared before the series number, column 5, so
               // the two indexes are swapped on purpose. Changing either list means checking the
               // other.
               return StoredBook{r.text(0),     r.text(1),     r.opt_text(2),
                                 r.opt_text(3), r.opt_text(4), r.opt_text(6),
                                 r.opt_i64(5),  r.opt_i64(7),  r.i64(8)};
             },
             id)
      .value();
}

// For queries that give one row with one integer, such as COUNT(*).
int64_t count(TestStore& s, std::string_view sql) {
  return db::query_one(s.conn(), sql, [](db::Row& r) { return r.i64(0); }).value();
}

// A zorv_books row written directly, as synchronisation would leave it.
void insert_raw_book(TestStore& s, const std::string& id, const std::string& author,
                     const std::string& clear_title) {
  // The signed-in user's key is used even when the author is someone else. The title can then be
  // decrypted, and a refusal in a test must come from the author check and not from a cipher
  // error.
  helpers::FieldCipher cipher(s.key());
  // ASSERT_TRUE returns from the function it stands in, which must therefore be void. On failure
  // it leaves this helper, not the calling test. Subtitle and summary are NULL here, whereas
  // create_book stores empty texts.
  ASSERT_TRUE(db::execute(
      s.conn(),
      "INSERT INTO zorv_books (book_id, author_id, title, hashed_title, sub_title, "
      "hashed_sub_title, summary, last_update) VALUES (?1, ?2, ?3, ?4, NULL, NULL, NULL, 7)",
      id, author, cipher.encrypt(clear_title).value(), helpers::hash_name(clear_title)));
}

TEST(CreateBook, OnlyATitleStoresTheDefaults) {
  testing::TestClock clock;
  TestStore store;
  store.sign_in();
  helpers::FieldCipher cipher(store.key());
  // Absent, null and empty optional fields must all end up stored the same way, and so must the
  // array form, which gives the fields by position.
  const std::vector<std::string> payloads = {
      R"({"title":"A"})",
      R"({"title":"B","subTitle":null,"summary":null})",
      R"({"title":"C","subTitle":"","summary":"","serieId":null,"desiredWordCount":null})",
      R"(["D",null,null,null,null,null])",
      R"({"title":""})",  // nothing checks the title's length
  };
  for (const auto& p : payloads) {
    // Moving the clock for each payload gives each book a different expected last_update, so a
    // time left over from an earlier round would be noticed.
    clock.advance(1);
    std::string id = create(store, p);
    EXPECT_EQ(id.size(), 36u) << p;
    StoredBook b = stored(store, id);
    // The stored title is decrypted to recover the clear text, and the digest must be the one of
    // that clear text, not of the encrypted column.
    std::string title = cipher.decrypt(b.title).value();
    EXPECT_EQ(b.hashed_title, helpers::hash_name(title)) << p;
    // Empty texts are stored as they are, neither encrypted nor hashed. Calling decrypt on such a
    // column would fail, since it holds no iv.
    EXPECT_EQ(b.sub_title, "") << p;
    EXPECT_EQ(b.hashed_sub_title, "") << p;
    EXPECT_EQ(b.summary, "") << p;
    EXPECT_EQ(b.serie_id, 0) << p;
    // The release date is the one optional field that stays NULL; the others become an empty text
    // or 0.
    EXPECT_EQ(b.release_date, std::nullopt) << p;
    EXPECT_EQ(b.desired_word_count, 0) << p;
    EXPECT_EQ(b.last_update, clock.now()) << p;
  }
  // Creating a book adds no switches row. Readers must treat a missing row as all tools off.
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM book_tools"), 0);
}

TEST(CreateBook, GetBookAnswersTheRecordInClearText) {
  TestStore store;
  store.sign_in();
  // Inside the raw string the backslashes belong to the JSON, so the stored subtitle is Tome "1"
  // with real quotes and the summary ends in a real line break.
  std::string id =
      create(store, R"({"title":"Le Nom","subTitle":"Tome \"1\"","summary":"Résumé\n",)"
                    R"("serieId":3,"desiredReleaseDate":"2030-01-02","desiredWordCount":90000})");
  // The answer is compared as text, so key order and escaping count too. Some names change on the
  // way: serieId comes back as serie and desiredReleaseDate as publicationDate, while seriesId is
  // a separate value. The tools are all false although no switches row exists.
  const std::string expected =
      R"({"bookId":")" + id +
      R"(","authorId":"u1","title":"Le Nom","subTitle":"Tome \"1\"","summary":"Résumé\n","serie":3,)"
      R"("seriesId":null,"publicationDate":"2030-01-02","desiredWordCount":90000,"totalWordCount":0,)"
      R"("coverImage":"","bookMeta":null,)"
      R"("tools":{"characters":false,"worlds":false,"locations":false,"spells":false,"notes":false},)"
      R"("isPublished":false})";
  EXPECT_EQ(store.ok("get_book", "{\"bookId\":" + q(id) + "}"), expected);
  EXPECT_EQ(store.ok("get_book_basic_information", "{\"bookId\":" + q(id) + "}"), expected);
  StoredBook b = stored(store, id);
  EXPECT_NE(b.sub_title, "Tome \"1\"");  // encrypted
  // The digest is taken from the clear subtitle, with its quotes unescaped. Since it is the same
  // for the same text, duplicates can be found without decrypting.
  EXPECT_EQ(b.hashed_sub_title, helpers::hash_name("Tome \"1\""));
  EXPECT_EQ(b.release_date, "2030-01-02");  // dates are kept in clear
}

TEST(CreateBook, SameTitleAndSubtitleIsRefusedWhateverTheCaseAndSpaces) {
  TestStore store;
  store.sign_in();
  create(store, R"({"title":"Été Σοφία"})");
  create(store, R"({"title":"Nuit","subTitle":"Aube"})");
  // Same key, other author: it is there to show that the duplicate check looks at the signed-in
  // author's books alone.
  insert_raw_book(store, "other-author", "u2", "Loin");
  struct Case {
    std::string data;
    std::string refusal;  // empty: accepted
  };
  // The cases share one store and run in order, and accepted books stay in it, so moving or adding
  // a case can change later results. Titles are compared without regard to case and outer white
  // space, but the message quotes them exactly as sent. That explains the double space in "nuit -
  // AUBE ." and the bare " - ." when there is no subtitle.
  const std::vector<Case> cases = {
      {R"({"title":"ÉTÉ ΣΟΦΊΑ"})", R"("Tu as déjà un livre intitulé ÉTÉ ΣΟΦΊΑ - .")"},
      {R"({"title":"  été σοφία\t"})", R"("Tu as déjà un livre intitulé   été σοφία\t - .")"},
      // no-break space and ideographic space are white space too
      {"{\"title\":\"\u00a0Été Σοφία\u3000\",\"subTitle\":null}",
       "\"Tu as déjà un livre intitulé \u00a0Été Σοφία\u3000 - .\""},
      {R"({"title":"nuit","subTitle":" AUBE "})",
       R"("Tu as déjà un livre intitulé nuit -  AUBE .")"},
      {R"({"title":"Été Σοφία","subTitle":"Suite"})", ""},
      // a subtitle of spaces only is a subtitle: its digest is not the empty one
      {R"({"title":"Été Σοφία","subTitle":"   "})", ""},
      {R"({"title":"Nuit"})", ""},
      // another author's book does not count
      {R"({"title":"Loin"})", ""},
  };
  for (const auto& c : cases) {
    // Uses call, which returns either outcome, because the table mixes accepted and refused
    // payloads.
    auto r = store.call("create_book", "{\"data\":" + c.data + "}");
    if (c.refusal.empty()) {
      EXPECT_TRUE(r.ok) << c.data << " " << r.json;
    } else {
      EXPECT_FALSE(r.ok) << c.data;
      EXPECT_EQ(r.json, c.refusal) << c.data;
    }
  }
  store.set_english(true);
  EXPECT_EQ(store.err("create_book", R"({"data":{"title":"NUIT","subTitle":"aube"}})"),
            R"("You already have a book named NUIT - aube.")");
  // Two books created at the start, one written directly and four accepted cases make 7. The
  // refused ones left nothing behind.
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM zorv_books"), 7);
}

TEST(BookCommands, ArgumentErrorsNameTheKeyAndTheRecord) {
  TestStore store;
  store.sign_in();
  struct Case {
    std::string_view cmd, args, error;
  };
  // Records can be sent as objects or arrays. An array that is too short names the record and its
  // size, while one that is too long is told to have fewer elements. 18446744073709551615 is 2^64
  // - 1: it is an integer but does not fit a signed 64-bit one, so the error speaks of an invalid
  // value and not of an invalid type. A null subtitle, fine when creating, is refused when
  // updating.
  const std::vector<Case> cases = {
      {"create_book", R"({"data":["T",null,null,null,null]})",
       "invalid args `data` for command `create_book`: invalid length 5, expected struct "
       "CreateBookData with 6 elements"},
      {"create_book", R"({"data":["T",null,null,null,null,null,null]})",
       "invalid args `data` for command `create_book`: invalid length 7, expected fewer elements "
       "in array"},
      {"create_book", R"({"data":"T"})",
       "invalid args `data` for command `create_book`: invalid type: string \"T\", expected struct "
       "CreateBookData"},
      {"create_book", R"({"data":{"subTitle":"S"}})",
       "invalid args `data` for command `create_book`: missing field `title`"},
      {"create_book", R"({"data":{"title":"T","serieId":1.5}})",
       "invalid args `data` for command `create_book`: invalid type: floating point `1.5`, "
       "expected i64"},
      {"create_book", R"({"data":{"title":"T","desiredWordCount":18446744073709551615}})",
       "invalid args `data` for command `create_book`: invalid value: integer "
       "`18446744073709551615`, expected i64"},
      {"create_book", "{}",
       "invalid args `data` for command `create_book`: command create_book missing required key "
       "data"},
      {"update_book_basic_info",
       R"({"data":{"bookId":"b","title":"T","subTitle":"","summary":"","publicationDate":""}})",
       "invalid args `data` for command `update_book_basic_info`: missing field `wordCount`"},
      {"update_book_basic_info",
       R"({"data":{"bookId":"b","title":"T","subTitle":null,"summary":"","publicationDate":"","wordCount":1}})",
       "invalid args `data` for command `update_book_basic_info`: invalid type: null, expected a "
       "string"},
      {"update_book_basic_info", R"({"data":["b","T","","",""]})",
       "invalid args `data` for command `update_book_basic_info`: invalid length 5, expected "
       "struct UpdateBookBasicInfoData with 6 elements"},
      {"update_book_tool_setting", R"({"data":{"bookId":"b","toolName":"notes","enabled":1}})",
       "invalid args `data` for command `update_book_tool_setting`: invalid type: integer `1`, "
       "expected a boolean"},
      {"update_book_tool_setting", R"({"data":["b","notes"]})",
       "invalid args `data` for command `update_book_tool_setting`: invalid length 2, expected "
       "struct UpdateBookToolData with 3 elements"},
      {"delete_book", R"({"data":{"id":"b"}})",
       "invalid args `data` for command `delete_book`: missing field `deletedAt`"},
      {"delete_book", R"({"data":["b"]})",
       "invalid args `data` for command `delete_book`: invalid length 1, expected struct "
       "DeleteBookData with 2 elements"},
      {"get_book", "{}",
       "invalid args `bookId` for command `get_book`: command get_book missing required key "
       "bookId"},
      {"get_book_basic_information", R"({"bookId":7})",
       "invalid args `bookId` for command `get_book_basic_information`: invalid type: integer `7`, "
       "expected a string"},
  };
  // The expected errors are written in clear; q turns each one into the JSON string that the
  // command returns, escaping inner quotes such as those around T.
  for (const auto& c : cases)
    EXPECT_EQ(store.err(c.cmd, c.args), q(c.error)) << c.cmd << " " << c.args;
  // Arguments are parsed before anything is written, so none of the failed create calls left a
  // row.
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM zorv_books"), 0);
}

TEST(UpdateBookBasicInfo, RewritesTextsAndResetsTheSeriesNumber) {
  TestStore store;
  store.sign_in();
  helpers::FieldCipher cipher(store.key());
  // All optional fields get a value first, so that the update below has something to clear.
  std::string id = create(store, R"({"title":"T","subTitle":"S","summary":"R","serieId":4,)"
                                 R"("desiredReleaseDate":"2030","desiredWordCount":5})");
  EXPECT_EQ(
      store.ok(
          "update_book_basic_info",
          R"({"data":{"bookId":")" + id +
              R"(","title":"Neuf","subTitle":"","summary":"Plus","publicationDate":"","wordCount":12}})"),
      "true");
  StoredBook b = stored(store, id);
  EXPECT_EQ(cipher.decrypt(b.title).value(), "Neuf");
  EXPECT_EQ(b.hashed_title, helpers::hash_name("Neuf"));
  // Clearing a text stores the empty text for both the column and its digest, just as creating
  // without a subtitle does.
  EXPECT_EQ(b.sub_title, "");
  EXPECT_EQ(b.hashed_sub_title, "");
  EXPECT_EQ(cipher.decrypt(*b.summary).value(), "Plus");
  // The update record has no field for the series number, and the stored 4 does not survive the
  // update: it goes back to 0.
  EXPECT_EQ(b.serie_id, 0);
  EXPECT_EQ(b.release_date, "");  // the empty text, not NULL
  EXPECT_EQ(b.desired_word_count, 12);
  // The array form, and an update to the title of an existing book: no duplicate check.
  create(store, R"({"title":"Autre"})");
  // "autre" has the same digest as the book just created, so create_book would refuse it, but the
  // update goes through. The array order is id, title, subtitle, summary, publication date, word
  // count.
  EXPECT_EQ(
      store.ok("update_book_basic_info", R"({"data":[")" + id + R"(","autre","","","2031",1]})"),
      "true");
  // Unknown id and another author's book answer false and change nothing.
  insert_raw_book(store, "theirs", "u2", "Leur");
  EXPECT_EQ(store.ok("update_book_basic_info", R"({"data":["theirs","X","","","",1]})"), "false");
  EXPECT_EQ(store.ok("update_book_basic_info", R"({"data":["nope","X","","","",1]})"), "false");
  // The false answer alone would not prove that the other author's row was left alone, so its
  // title is read back.
  EXPECT_EQ(cipher.decrypt(stored(store, "theirs").title).value(), "Leur");
}

TEST(ToolSettings, NamesMapToFixedColumnsOnly) {
  TestStore store;
  store.sign_in();
  std::string id = create(store, R"({"title":"T"})");
  // Near misses of the accepted names: wrong case, singular, empty, the column name itself, SQL
  // text and a trailing space. Names must match exactly, and what the caller sends never becomes
  // part of a statement.
  const std::vector<std::string> refused = {
      "Characters", "note", "", "notes_enabled", "notes=1, user_id='x' --", "spells "};
  for (const auto& name : refused) {
    EXPECT_EQ(
        store.err("update_book_tool_setting", R"({"data":{"bookId":")" + id + R"(","toolName":)" +
                                                  q(name) + R"(,"enabled":true}})"),
        q("Outil inconnu: " + name));
  }
  store.set_english(true);
  EXPECT_EQ(store.err("update_book_tool_setting", R"({"data":[")" + id + R"(","Worlds",false]})"),
            R"("Unknown tool: Worlds")");
  // An unknown name is refused before the first switch would create the row, so the table is still
  // empty.
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM book_tools"), 0);
}

TEST(ToolSettings, FirstSwitchCreatesTheRowLaterOnesUpdateIt) {
  TestStore store;
  store.sign_in();
  std::string id = create(store, R"({"title":"T"})");
  auto set = [&](std::string_view tool, bool on) {
    return store.ok("update_book_tool_setting",
                    R"({"data":{"bookId":")" + id + R"(","toolName":")" + std::string(tool) +
                        R"(","enabled":)" + (on ? "true" : "false") + "}}");
  };
  // Parsing and dumping sorts the keys alphabetically, because nlohmann::json keeps objects in a
  // sorted map. The expected strings therefore have locations before worlds, unlike the command's
  // own text.
  auto tools = [&] {
    return nlohmann::json::parse(store.ok("get_book", "{\"bookId\":" + q(id) + "}"))["tools"]
        .dump();
  };
  EXPECT_EQ(set("notes", true), "true");
  // Switching on one tool creates the row with the other four off.
  EXPECT_EQ(tools(),
            R"({"characters":false,"locations":false,"notes":true,"spells":false,"worlds":false})");
  for (auto t : {"characters", "worlds", "locations", "spells"}) EXPECT_EQ(set(t, true), "true");
  EXPECT_EQ(set("notes", false), "true");
  EXPECT_EQ(tools(),
            R"({"characters":true,"locations":true,"notes":false,"spells":true,"worlds":true})");
  // Six switch calls (notes on, four others on, notes off) have gone through by now, and they
  // share a single row.
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM book_tools"), 1);
  // Only 1 reads as on.
  ASSERT_TRUE(db::execute(store.conn(),
                          "UPDATE book_tools SET characters_enabled = 2, worlds_enabled = -1"));
  // 2 and -1 both read as false. The other three switches keep their values, so each column is
  // judged by itself.
  EXPECT_EQ(tools(),
            R"({"characters":false,"locations":true,"notes":false,"spells":true,"worlds":false})");
  // A book id without a book: the inserted row refers to nothing and is refused.
  EXPECT_EQ(store.err("update_book_tool_setting", R"({"data":["nope","notes",true]})"),
            R"("Impossible de mettre à jour les paramètres des outils.")");
  store.set_english(true);
  EXPECT_EQ(store.err("update_book_tool_setting", R"({"data":["nope","notes",true]})"),
            R"("Unable to update tools settings.")");
}

TEST(GetBooks, ListsByIdDescendingWithoutToolsOrSeries) {
  TestStore store;
  store.sign_in();
  EXPECT_EQ(store.ok("get_books"), "[]");
  // All these rows carry the same last_update, and they go in as b, c, a. The expected c, b, a
  // matches neither the order of insertion nor that of the titles, so it can only come from the
  // ids.
  insert_raw_book(store, "b-first", "u1", "Premier");
  insert_raw_book(store, "c-second", "u1", "Second");
  insert_raw_book(store, "a-third", "u1", "Troisième");
  insert_raw_book(store, "z-theirs", "u2", "Leur");
  std::string list = store.ok("get_books");
  auto books = nlohmann::json::parse(list);
  ASSERT_EQ(books.size(), 3u);
  EXPECT_EQ(books[0]["bookId"], "c-second");
  EXPECT_EQ(books[1]["bookId"], "b-first");
  EXPECT_EQ(books[2]["bookId"], "a-third");
  // Rows received with NULL subtitle and summary read as empty texts.
  EXPECT_EQ(
      books[0].dump(),
      R"({"authorId":"u1","bookId":"c-second","bookMeta":null,"coverImage":"","desiredWordCount":0,)"
      R"("isPublished":false,"publicationDate":"","serie":0,"seriesId":null,"subTitle":"","summary":"",)"
      R"("title":"Second","tools":null,"totalWordCount":0})");
  // Keys come in the record's order.
  EXPECT_TRUE(list.starts_with(R"([{"bookId":"c-second","authorId":"u1",)")) << list;
}

TEST(GetBook, AnswersTheSeriesAndRefusesOtherAuthorsBooks) {
  TestStore store;
  store.sign_in();
  std::string id = create(store, R"({"title":"T"})");
  auto& c = store.conn();
  // With enforcement off the series rows can go in without the rows they may refer to. It is
  // switched on again before the commands run, so they work under the usual rules.
  ASSERT_TRUE(c.execute_batch("PRAGMA foreign_keys=OFF"));
  ASSERT_TRUE(db::execute(c,
                          "INSERT INTO book_series (series_id, user_id, name, hashed_name) VALUES "
                          "('s1', 'u1', 'n', 'h')"));
  ASSERT_TRUE(
      db::execute(c, "INSERT INTO series_books (series_id, book_id) VALUES ('s1', ?1)", id));
  ASSERT_TRUE(c.execute_batch("PRAGMA foreign_keys=ON"));
  auto book = nlohmann::json::parse(store.ok("get_book", "{\"bookId\":" + q(id) + "}"));
  // seriesId comes from the link in series_books, while serie is the number kept in the book's own
  // row. Linking the book to a series does not change that number.
  EXPECT_EQ(book["seriesId"], "s1");
  EXPECT_EQ(book["serie"], 0);
  // get_books leaves the series out.
  EXPECT_TRUE(nlohmann::json::parse(store.ok("get_books"))[0]["seriesId"].is_null());

  insert_raw_book(store, "theirs", "u2", "Leur");
  // Another author's book gets the same answer as an id that does not exist, so the caller cannot
  // tell the two apart.
  EXPECT_EQ(store.err("get_book", R"({"bookId":"theirs"})"), R"("Livre non trouvé.")");
  EXPECT_EQ(store.err("get_book_basic_information", R"({"bookId":"nope"})"),
            R"("Livre non trouvé.")");
  store.set_english(true);
  EXPECT_EQ(store.err("get_book", R"({"bookId":"nope"})"), R"("Book not found.")");
}

TEST(GetBook, AnUndecryptableTitleFailsTheBookAndTheWholeList) {
  TestStore store;
  store.sign_in();
  std::string id = create(store, R"({"title":"T"})");
  create(store, R"({"title":"U"})");
  // The text has no colon, so it cannot be split into iv and data.
  ASSERT_TRUE(
      db::execute(store.conn(), "UPDATE zorv_books SET title = 'plain' WHERE book_id = ?1", id));
  const std::string error = R"("Invalid encrypted data format, expected 'iv:data'")";
  EXPECT_EQ(store.err("get_book", "{\"bookId\":" + q(id) + "}"), error);
  // The book U is intact, yet the list fails as a whole instead of leaving out the unreadable
  // book.
  EXPECT_EQ(store.err("get_books"), error);
}

TEST(BookCommands, WithoutTheKeyTheTextCommandsFailFirst) {
  TestStore store;
  store.sign_in();
  std::string id = create(store, R"({"title":"T"})");
  // Taken away after the book was created, because create_book itself needs the key to encrypt the
  // title.
  ASSERT_TRUE(platform::credential_store().remove("encryption_key:u1"));
  const std::string error = R"("No encryption key for user u1")";
  EXPECT_EQ(store.err("create_book", R"({"data":{"title":"N"}})"), error);
  EXPECT_EQ(store.err("get_books"), error);
  // The id does not exist, but the missing key is reported and not the missing book: the key is
  // read before the row is looked up. The update call below shows the same order, where it would
  // otherwise answer false.
  EXPECT_EQ(store.err("get_book", R"({"bookId":"unknown"})"), error);
  EXPECT_EQ(store.err("update_book_basic_info", R"({"data":["unknown","X","","","",1]})"), error);
  // Switches and deletes read no key.
  EXPECT_EQ(store.ok("update_book_tool_setting", R"({"data":[")" + id + R"(","spells",true]})"),
            "true");
  EXPECT_EQ(store.ok("delete_book", R"({"data":[")" + id + R"(",5]})"), "true");
}

TEST(DeleteBook, RemovesTheBookWithItsRowsAndRecordsTheDeletion) {
  TestStore store;
  store.sign_in();
  std::string id = create(store, R"({"title":"T"})");
  std::string kept = create(store, R"({"title":"K"})");
  store.ok("update_book_tool_setting", R"({"data":[")" + id + R"(","notes",true]})");
  auto& c = store.conn();
  // The summary text is empty on purpose, so that the book counts as having no text and the
  // deletion record's seen_texts stays an empty list.
  ASSERT_TRUE(db::execute(
      c,
      "INSERT INTO book_act_summaries (act_sum_id, book_id, user_id, act_index, summary) "
      "VALUES ('s1', ?1, 'u1', 1, '')",
      id));
  ASSERT_TRUE(c.execute_batch("PRAGMA foreign_keys=OFF"));
  ASSERT_TRUE(db::execute(c,
                          "INSERT INTO book_series (series_id, user_id, name, hashed_name) VALUES "
                          "('s1', 'u1', 'n', 'h')"));
  ASSERT_TRUE(
      db::execute(c, "INSERT INTO series_books (series_id, book_id) VALUES ('s1', ?1)", id));
  ASSERT_TRUE(c.execute_batch("PRAGMA foreign_keys=ON"));

  // deletedAt is stored as sent: milliseconds stay milliseconds. The book held no text: the
  // record says so, and every text another machine wrote in it is one it never saw.
  EXPECT_EQ(store.ok("delete_book", R"({"data":{"id":")" + id + R"(","deletedAt":1700000000123}})"),
            "true");
  EXPECT_EQ(store.ok("get_tombstones_since", R"({"since":0})"),
            R"([{"table_name":"zorv_books","entity_id":")" + id +
                R"(","book_id":null,"deleted_at":1700000000123,"seen_texts":[]}])");
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM zorv_books"), 1);
  // The other book never had a tool switched on, so a count of 0 means that the deleted book's row
  // went with it.
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM book_tools"), 0);
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM series_books"), 0);
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM book_act_summaries"), 0);
  // One record stands for the whole deletion; the rows removed along with the book get none of
  // their own in this table.
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM removed_items WHERE user_id = 'u1'"), 1);
  // The record has a fresh id of its own, not the book's.
  EXPECT_NE(
      db::query_one(c, "SELECT removal_id FROM removed_items", [](db::Row& r) { return r.text(0); })
          .value(),
      id);

  // Twice: false, and the record is left alone. Unknown: false, nothing recorded.
  EXPECT_EQ(store.ok("delete_book", R"({"data":[")" + id + R"(",9]})"), "false");
  EXPECT_EQ(store.ok("delete_book", R"({"data":["nope",9]})"), "false");
  EXPECT_EQ(store.ok("get_tombstones_since", R"({"since":0})"),
            R"([{"table_name":"zorv_books","entity_id":")" + id +
                R"(","book_id":null,"deleted_at":1700000000123,"seen_texts":[]}])");
  EXPECT_EQ(nlohmann::json::parse(store.ok("get_books"))[0]["bookId"], kept);
}

TEST(DeleteBook, WhenTheDeletionCannotBeRecordedNothingIsDeleted) {
  TestStore store;
  store.sign_in();
  std::string id = create(store, R"({"title":"T"})");
  store.ok("update_book_tool_setting", R"({"data":[")" + id + R"(","notes",true]})");
  // The trigger makes the insert into removed_items fail while the delete itself would work, which
  // forces an error between the two steps.
  ASSERT_TRUE(db::execute(store.conn(),
                          "CREATE TRIGGER refuse BEFORE INSERT ON removed_items "
                          "BEGIN SELECT RAISE(ABORT, 'full'); END"));
  EXPECT_EQ(store.err("delete_book", R"({"data":[")" + id + R"(",1]})"),
            R"("Impossible d'enregistrer la suppression.")");
  store.set_english(true);
  // The same call again fails the same way. Had the first attempt really removed the book, this
  // one would find nothing to delete and answer false instead of an error.
  EXPECT_EQ(store.err("delete_book", R"({"data":[")" + id + R"(",1]})"),
            R"("Unable to record deletion.")");
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM zorv_books"), 1);
  // The switches row goes away together with its book, so it has to come back with it when the
  // delete is undone.
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM book_tools"), 1);
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM removed_items"), 0);
}

TEST(BookCommands, WithoutASessionNothingIsTouched) {
  TestStore store;
  // Each payload is well formed, so that the error can only come from the missing session and not
  // from reading the arguments.
  const std::vector<std::pair<std::string_view, std::string_view>> calls = {
      {"get_books", "{}"},
      {"get_book", R"({"bookId":"b"})"},
      {"get_book_basic_information", R"({"bookId":"b"})"},
      {"create_book", R"({"data":{"title":"T"}})"},
      {"update_book_basic_info", R"({"data":["b","T","","","",1]})"},
      {"update_book_tool_setting", R"({"data":["b","notes",true]})"},
      {"delete_book", R"({"data":["b",1]})"},
  };
  for (const auto& [cmd, args] : calls)
    EXPECT_EQ(store.err(cmd, args), R"("No user session. Please log in first.")") << cmd;
}

}  // namespace
}  // namespace pennox::testing
