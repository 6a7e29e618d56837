// Series and the books of a series as the front end meets them: creating with books, listing,
// the detail, adding, removing and reordering books, deleting with deletion records, and the
// error texts in both languages.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "helpers/credentials.h"
#include "helpers/field_cipher.h"
#include "helpers/json_read.h"
#include "platform/credential_store.h"
#include "support/test_store.h"

namespace pennox::testing {
namespace {

// Sends commands by name with JSON text to a store and compares the JSON text that comes back,
// then looks at the tables directly to see what was written or left alone. SetUp signs in first
// and only then builds the cipher from the store's key, which the helpers need to plant encrypted
// titles and covers. Payload helpers build JSON, the command wrappers place it under "data", and
// the SQL helpers read rows back. GoogleTest makes a new fixture for each test, so changes such as
// switching to English, planting a trigger or removing the key last until that test ends.
class Series : public ::testing::Test {
 protected:
  void SetUp() override {
    store.sign_in();
    // The series' owner must have its user row.
    store.ok("sync_user", R"({"data":{"userId":"u1","username":"Ana","email":"ana@example.org"}})");
    cipher.emplace(store.key());
  }
  // The same connection serves for planting rows the commands would not write themselves and for
  // checking what the commands stored.
  db::Connection& c() { return store.conn(); }

  // Inserts the row directly, with the title encrypted because the series commands decrypt it when
  // they list books. The cover is stored exactly as given, and the title hash is a fixed filler. A
  // failed ASSERT in here returns from this helper, not from the calling test.
  void add_book(const std::string& id, const std::string& title,
                const std::string& author = "u1",
                const std::optional<std::string>& cover = std::nullopt) {
    ASSERT_TRUE(db::execute(c(),
                            "INSERT INTO zorv_books (book_id, author_id, title, hashed_title, "
                            "cover_image) VALUES (?1, ?2, ?3, 'h', ?4)",
                            id, author, enc(title), cover));
  }
  std::string enc(const std::string& clear) { return cipher->encrypt(clear).value(); }

  // A new series' id.
  std::string create(const std::string& name, const std::string& description,
                     const std::string& book_ids_json = "null") {
    std::string r = store.ok("create_series", R"({"data":{"name":)" + q(name) +
                                                  R"(,"description":)" + q(description) +
                                                  R"(,"bookIds":)" + book_ids_json + "}}");
    return json::parse(r).value().get<std::string>();
  }
  std::string data(const std::string& cmd, const std::string& payload) {
    return store.ok(cmd, R"({"data":)" + payload + "}");
  }
  // Counterpart of data for calls expected to fail. The error comes back as a JSON string, so
  // expected texts in the tests include the surrounding quotes.
  std::string data_err(const std::string& cmd, const std::string& payload) {
    return store.err(cmd, R"({"data":)" + payload + "}");
  }
  std::string sid(const std::string& id) { return R"({"seriesId":)" + q(id) + "}"; }
  std::string detail(const std::string& id) { return data("get_series_detail", sid(id)); }
  std::string books(const std::string& id) { return data("get_series_books", sid(id)); }
  std::string add(const std::string& series, const std::string& book) {
    return data("add_book_to_series", R"({"seriesId":)" + q(series) + R"(,"bookId":)" + q(book) + "}");
  }
  // The deletion time is supplied by the caller, which lets a test predict the exact deletion
  // record.
  std::string remove_json(const std::string& series, const std::string& book, int64_t at) {
    return R"({"seriesId":)" + q(series) + R"(,"bookId":)" + q(book) +
           R"(,"deletedAt":)" + std::to_string(at) + "}";
  }
  std::string reorder_json(const std::string& series, const std::string& ids_json) {
    return R"({"seriesId":)" + q(series) + R"(,"bookIds":)" + ids_json + "}";
  }
  // (book id, position) of every link of the series, by book id.
  std::vector<std::pair<std::string, int64_t>> links(const std::string& series) {
    return db::query_all(
               c(), "SELECT book_id, book_order FROM series_books WHERE series_id = ?1 ORDER BY book_id",
               [](db::Row& r) { return std::pair{r.text(0), r.i64(1)}; }, series)
        .value();
  }
  int64_t count(const std::string& sql) {
    return db::query_one(c(), sql, [](db::Row& r) { return r.i64(0); }).value();
  }
  // Asking since 0 returns the records of the whole test, so "[]" means that no deletion was
  // recorded.
  std::string tombstones() { return store.ok("get_tombstones_since", R"({"since":0})"); }
  // Makes each insert into removed_items fail. In SQLite, RAISE(ABORT) undoes the failing
  // statement but leaves the transaction open, so earlier changes disappear only if the command
  // itself rolls them back.
  void fail_recording() {
    ASSERT_TRUE(db::execute(c(), "CREATE TRIGGER no_records BEFORE INSERT ON removed_items "
                                 "BEGIN SELECT RAISE(ABORT, 'full'); END"));
  }

  TestStore store;
  // Optional because the key is read after sign-in, which happens in SetUp and not in the
  // constructor.
  std::optional<helpers::FieldCipher> cipher;
};

using Links = std::vector<std::pair<std::string, int64_t>>;

// ---- series ---------------------------------------------------------------------------------

TEST_F(Series, CreatedWithBooksThenListedAndDetailed) {
  add_book("b1", "Tome un");
  add_book("b2", "Tome deux", "u1", "cover-as-stored");
  add_book("b3", "Tome trois");
  // Positions follow the order of bookIds starting at 1, so b2 gets 1, b1 gets 2 and b3 gets 3,
  // whatever order the books were inserted in.
  std::string id = create("La Saga", "Une histoire", R"(["b2","b1","b3"])");
  // The pattern is a lowercase version 4 UUID: the third group starts with 4 and the fourth with
  // 8, 9, a or b.
  EXPECT_TRUE(std::regex_match(
      id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  EXPECT_EQ(links(id), (Links{{"b1", 2}, {"b2", 1}, {"b3", 3}}));
  // Every link carries the series' own time.
  EXPECT_EQ(count("SELECT COUNT(*) FROM series_books sb JOIN book_series s USING (series_id) "
                  "WHERE sb.last_update = s.last_update AND s.last_update > 0"),
            3);

  auto list = json::parse(store.ok("get_series_list")).value();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], id);
  EXPECT_EQ(list[0]["name"], "La Saga");
  EXPECT_EQ(list[0]["description"], "Une histoire");
  // A series does not borrow a cover from its books: b2 has one, yet the series itself shows null.
  EXPECT_TRUE(list[0]["coverImage"].is_null());
  EXPECT_EQ(list[0]["bookCount"], 3);
  auto ids = list[0]["bookIds"].get<std::vector<std::string>>();
  // Sorted before comparing, so the test does not depend on the order in which the list gives the
  // ids.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"b1", "b2", "b3"}));

  // Comparing the whole text also fixes the key order. Books come by position, not by id, and the
  // cover of b2 returns untouched although it is not in the encrypted format, so book covers are
  // not decrypted here.
  EXPECT_EQ(detail(id),
            R"({"id":")" + id + R"(","name":"La Saga","description":"Une histoire","coverImage":null,)"
            R"("books":[{"bookId":"b2","title":"Tome deux","order":1,"coverImage":"cover-as-stored"},)"
            R"({"bookId":"b1","title":"Tome un","order":2,"coverImage":null},)"
            R"({"bookId":"b3","title":"Tome trois","order":3,"coverImage":null}]})");
  // Nothing stored in the clear; the digest is of the clear name.
  auto stored = db::query_one(c(), "SELECT name, hashed_name, description FROM book_series",
                              [](db::Row& r) { return r.text(0) + r.text(1) + r.text(2); });
  EXPECT_EQ(stored->find("Saga"), std::string::npos);
}

TEST_F(Series, CreatedWithoutBooksAndWithEmptyTexts) {
  for (const char* none : {"null", "[]"}) EXPECT_EQ(links(create("S", "D", none)), Links{});
  std::string r = store.ok("create_series", R"({"data":{"name":"","description":""}})");
  std::string id = json::parse(r).value().get<std::string>();
  // An empty description is stored as NULL rather than as encrypted empty text. The two series
  // made above have the description "D", so exactly one row matches, and the detail turns the NULL
  // back into "".
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_series WHERE description IS NULL"), 1);
  EXPECT_EQ(detail(id), R"({"id":")" + id + R"(","name":"","description":"","coverImage":null,"books":[]})");
  // Same stored book twice: one link, at its last position.
  add_book("b1", "T");
  EXPECT_EQ(links(create("Twice", "", R"(["b1","b1"])")), (Links{{"b1", 2}}));
  // The array form has three elements.
  std::string arr = store.ok("create_series", R"({"data":["A","B",null]})");
  // A textual UUID is 36 characters long, 32 hexadecimal digits and 4 hyphens.
  EXPECT_EQ(json::parse(arr).value().get<std::string>().size(), 36u);
}

TEST_F(Series, ACreationThatCannotLinkEveryBookLeavesNothing) {
  add_book("b1", "T");
  // b1 exists and could be linked, but "missing" has no book row. One book that cannot be linked
  // fails the whole creation, so the counts below must show neither the series row nor the link of
  // b1.
  EXPECT_EQ(data_err("create_series", R"({"name":"S","description":"","bookIds":["b1","missing"]})"),
            R"("Impossible d'ajouter le livre à la série.")");
  store.set_english(true);
  EXPECT_EQ(data_err("create_series", R"({"name":"S","description":"","bookIds":["missing"]})"),
            R"("Unable to add book to series.")");
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_series"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM series_books"), 0);
  EXPECT_EQ(store.ok("get_series_list"), "[]");
}

TEST_F(Series, ListIsNewestFirstAndFailsAsAWhole) {
  EXPECT_EQ(store.ok("get_series_list"), "[]");
  std::string a = create("A", "");
  std::string b = create("B", "");
  // The times are set by hand because two creations in a row may get the same one. With A at 10
  // and B at 20, B must come first although A was created earlier.
  ASSERT_TRUE(db::execute(c(), "UPDATE book_series SET last_update = 10 WHERE series_id = ?1", a));
  // Unlike a book's cover, a series' cover is stored encrypted and the list returns it decrypted.
  ASSERT_TRUE(db::execute(c(), "UPDATE book_series SET last_update = 20, cover_image = ?2 "
                               "WHERE series_id = ?1",
                          b, enc("cover.png")));
  EXPECT_EQ(store.ok("get_series_list"),
            R"([{"id":")" + b + R"(","name":"B","description":"","coverImage":"cover.png","bookCount":0,"bookIds":[]},)"
            R"({"id":")" + a + R"(","name":"A","description":"","coverImage":null,"bookCount":0,"bookIds":[]}])");
  // 'plain' lacks the iv:data form. B is still readable, but one bad row turns the whole list into
  // an error instead of being skipped.
  ASSERT_TRUE(db::execute(c(), "UPDATE book_series SET description = 'plain' WHERE series_id = ?1", a));
  EXPECT_EQ(store.err("get_series_list"), R"("Invalid encrypted data format, expected 'iv:data'")");
}

TEST_F(Series, UpdateRewritesNameAndDescriptionOnly) {
  std::string id = create("Old", "Desc");
  // Zeroing the time makes the later check meaningful: a value above 0 can only come from the
  // update. The cover is planted to show that the update leaves it in place.
  ASSERT_TRUE(db::execute(c(), "UPDATE book_series SET last_update = 0, cover_image = ?1",
                          enc("cover")));
  // The name and description sent are the ones already stored. The command still answers true and
  // still renews last_update.
  EXPECT_EQ(data("update_series", R"({"seriesId":)" + q(id) + R"(,"name":"Old","description":"Desc"})"),
            "true");
  EXPECT_GT(count("SELECT last_update FROM book_series"), 0);
  // A repeated key keeps its last value.
  EXPECT_EQ(data("update_series", R"({"seriesId":)" + q(id) +
                                      R"(,"name":"First","description":"","name":"New"})"),
            "true");
  // An update follows the same rule as a creation: an empty description becomes NULL and reads
  // back as "".
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_series WHERE description IS NULL"), 1);
  EXPECT_EQ(detail(id),
            R"({"id":")" + id + R"(","name":"New","description":"","coverImage":"cover","books":[]})");

  EXPECT_EQ(data_err("update_series", R"({"seriesId":"nope","name":"N","description":"D"})"),
            R"("Série non trouvée.")");
  store.set_english(true);
  EXPECT_EQ(data_err("update_series", R"({"seriesId":"nope","name":"N","description":"D"})"),
            R"("Series not found.")");
}

TEST_F(Series, DeleteRecordsTheSeriesAndCascadesToItsRows) {
  add_book("b1", "T");
  std::string id = create("S", "", R"(["b1"])");
  // The next three inserts hang different rows on the series: a character owned by it, a book
  // character that points to that character, and a note whose owner is the series. Each meets a
  // different fate on deletion.
  ASSERT_TRUE(db::execute(c(),
                          "INSERT INTO series_characters (character_id, series_id, user_id, "
                          "first_name, category) VALUES ('sc1', ?1, 'u1', 'n', 'c')",
                          id));
  ASSERT_TRUE(db::execute(c(),
                          "INSERT INTO book_characters (character_id, book_id, user_id, first_name, "
                          "category, series_character_id) VALUES ('bc1', 'b1', 'u1', 'n', 'c', 'sc1')"));
  ASSERT_TRUE(db::execute(c(), "INSERT INTO notes (note_id, owner_type, owner_id, user_id, title, "
                               "title_hash) VALUES ('n1', 'series', ?1, 'u1', 't', 'h')",
                          id));

  // An unknown series is refused before anything is recorded, so the deletion records stay empty.
  EXPECT_EQ(data_err("delete_series", R"({"seriesId":"nope","deletedAt":5})"), R"("Série non trouvée.")");
  EXPECT_EQ(tombstones(), "[]");
  EXPECT_EQ(data("delete_series", R"({"seriesId":)" + q(id) + R"(,"deletedAt":1700000000})"), "true");
  // The record names the table "zorv_series" although the row lives in book_series, so readers of
  // the records must match that name. deleted_at is the caller's value, unchanged.
  EXPECT_EQ(tombstones(), R"([{"table_name":"zorv_series","entity_id":")" + id +
                              R"(","book_id":null,"deleted_at":1700000000}])");
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_series"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM series_books"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM series_characters"), 0);
  // The series character is gone, but the book character that used it survives with its reference
  // set to NULL.
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_characters WHERE series_character_id IS NULL"), 1);
  // The note stays although its owner is gone, as does the book below. Deleting a series removes
  // its links, not its books.
  EXPECT_EQ(count("SELECT COUNT(*) FROM notes"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM zorv_books"), 1);

  store.set_english(true);
  EXPECT_EQ(data_err("delete_series", R"({"seriesId":)" + q(id) + R"(,"deletedAt":1})"),
            R"("Series not found.")");
}

TEST_F(Series, ADeletionThatCannotBeRecordedDeletesNothing) {
  add_book("b1", "T");
  std::string id = create("S", "", R"(["b1"])");
  fail_recording();
  // Without its record the deletion must not stand, so both the series row and its link have to be
  // there afterwards. Removing a single book, further down, obeys the same rule.
  EXPECT_EQ(data_err("delete_series", R"({"seriesId":)" + q(id) + R"(,"deletedAt":1})"),
            R"("Impossible d'enregistrer la suppression.")");
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_series"), 1);
  EXPECT_EQ(links(id), (Links{{"b1", 1}}));
  store.set_english(true);
  EXPECT_EQ(data_err("remove_book_from_series", remove_json(id, "b1", 1)),
            R"("Unable to record deletion.")");
  EXPECT_EQ(links(id), (Links{{"b1", 1}}));
}

TEST_F(Series, SeriesForBook) {
  add_book("b1", "T");
  add_book("b2", "T");
  std::string id = create("S", "", R"(["b1"])");
  EXPECT_EQ(data("get_series_for_book", R"({"bookId":"b1"})"), q(id));
  // A book in no series answers null, which is a success and not an error.
  EXPECT_EQ(data("get_series_for_book", R"({"bookId":"b2"})"), "null");
  EXPECT_EQ(data("get_series_for_book", R"(["b1"])"), q(id));
}

// ---- books of a series ----------------------------------------------------------------------

TEST_F(Series, BooksAddedRemovedAndReordered) {
  for (const char* b : {"b1", "b2", "b3", "b4"}) add_book(b, std::string("Titre ") + b);
  std::string id = create("S", "");
  EXPECT_EQ(books(id), "[]");
  // Each added book takes the number of listed books plus one: 0 + 1, then 1 + 1, then 2 + 1.
  EXPECT_EQ(add(id, "b1"), "true");
  EXPECT_EQ(add(id, "b2"), "true");
  EXPECT_EQ(add(id, "b3"), "true");
  EXPECT_EQ(books(id),
            R"([{"bookId":"b1","title":"Titre b1","order":1,"coverImage":null},)"
            R"({"bookId":"b2","title":"Titre b2","order":2,"coverImage":null},)"
            R"({"bookId":"b3","title":"Titre b3","order":3,"coverImage":null}])");

  // Removing leaves a gap; the next book goes after the listed count, beside position 3.
  EXPECT_EQ(data("remove_book_from_series", remove_json(id, "b2", 1700000123)), "true");
  // The record of a removed link has a composed entity_id, the series id, an underscore and the
  // book id. Its book_id field carries the series id, not the book's.
  EXPECT_EQ(tombstones(), R"([{"table_name":"series_books","entity_id":")" + id +
                              R"(_b2","book_id":")" + id + R"(","deleted_at":1700000123}])");
  // b1 and b3 remain, so the new position is 2 + 1 = 3, which b3 already holds. Positions are
  // therefore not unique, and code that reads them must accept ties.
  EXPECT_EQ(add(id, "b4"), "true");
  EXPECT_EQ(links(id), (Links{{"b1", 1}, {"b3", 3}, {"b4", 3}}));

  // A book not in the series: false, and no record.
  EXPECT_EQ(data("remove_book_from_series", remove_json(id, "b2", 5)), "false");
  EXPECT_EQ(count("SELECT COUNT(*) FROM removed_items"), 1);

  // Reordering renumbers by list position; a repeated id takes its later place, an unknown one
  // is ignored.
  EXPECT_EQ(data("reorder_series_books", reorder_json(id, R"(["b4","b3","zz","b1","b4"])")), "true");
  EXPECT_EQ(links(id), (Links{{"b1", 4}, {"b3", 2}, {"b4", 5}}));
  EXPECT_EQ(data("reorder_series_books", reorder_json(id, R"(["b3","b1","b4"])")), "true");
  EXPECT_EQ(detail(id),
            R"({"id":")" + id + R"(","name":"S","description":"","coverImage":null,"books":[)"
            R"({"bookId":"b3","title":"Titre b3","order":1,"coverImage":null},)"
            R"({"bookId":"b1","title":"Titre b1","order":2,"coverImage":null},)"
            R"({"bookId":"b4","title":"Titre b4","order":3,"coverImage":null}]})");
  // An empty list writes nothing.
  ASSERT_TRUE(db::execute(c(), "UPDATE series_books SET last_update = 7"));
  EXPECT_EQ(data("reorder_series_books", reorder_json(id, "[]")), "true");
  EXPECT_EQ(count("SELECT COUNT(*) FROM series_books WHERE last_update = 7"), 3);
}

TEST_F(Series, AddingTheOnlyBookAgainMovesItBack) {
  add_book("b1", "T");
  std::string id = create("S", "", R"(["b1"])");
  // The book is already linked and counts as listed, so its new position is 1 + 1 = 2. The
  // existing link is updated instead of a second one being added.
  EXPECT_EQ(add(id, "b1"), "true");
  EXPECT_EQ(links(id), (Links{{"b1", 2}}));
  EXPECT_EQ(data_err("add_book_to_series", R"({"seriesId":)" + q(id) + R"(,"bookId":"nope"})"),
            R"("Impossible d'ajouter le livre à la série.")");
  // The array form.
  add_book("b2", "T2");
  EXPECT_EQ(data("add_book_to_series", "[" + q(id) + R"(,"b2"])"), "true");
  // Again one book is listed before the call, so b2 also gets 1 + 1 = 2 and ties with b1.
  EXPECT_EQ(links(id), (Links{{"b1", 2}, {"b2", 2}}));
}

TEST_F(Series, BooksOfAnotherAuthorAreNotListedNorCounted) {
  add_book("mine", "A moi");
  add_book("theirs", "A eux", "u2");
  // Linking a book by another author is accepted and takes position 1. It is merely left out when
  // books are listed, and "mine" keeps position 2 rather than moving up.
  std::string id = create("S", "", R"(["theirs","mine"])");
  EXPECT_EQ(books(id), R"([{"bookId":"mine","title":"A moi","order":2,"coverImage":null}])");
  add_book("next", "Suivant");
  EXPECT_EQ(add(id, "next"), "true");
  // Two links exist but one book is listed, so "next" gets 1 + 1 = 2, the position "mine" already
  // has.
  EXPECT_EQ(links(id), (Links{{"mine", 2}, {"next", 2}, {"theirs", 1}}));
}

TEST_F(Series, AReorderThatFailsPartWayChangesNothing) {
  add_book("b1", "T");
  add_book("b2", "T");
  std::string id = create("S", "", R"(["b1","b2"])");
  // Updates of b2's link fail while those of b1 go through, so a reorder can be stopped in the
  // middle. ABORT undoes just the failing statement; an earlier change to b1 has to be undone by
  // the command's own rollback.
  ASSERT_TRUE(db::execute(c(), "CREATE TRIGGER no_b2 BEFORE UPDATE ON series_books "
                               "WHEN NEW.book_id = 'b2' BEGIN SELECT RAISE(ABORT, 'no'); END"));
  EXPECT_EQ(data_err("reorder_series_books", reorder_json(id, R"(["b2","b1"])")),
            R"("Impossible de réordonner les livres.")");
  // Here b1 is reached before b2 and would move from 1 to 2, since zz uses up the first position.
  // Finding b1 still at 1 shows that the partial work was rolled back.
  EXPECT_EQ(data_err("reorder_series_books", reorder_json(id, R"(["zz","b1","b2"])")),
            R"("Impossible de réordonner les livres.")");
  EXPECT_EQ(links(id), (Links{{"b1", 1}, {"b2", 2}}));
  store.set_english(true);
  EXPECT_EQ(data_err("reorder_series_books", reorder_json(id, R"(["b2"])")),
            R"("Unable to reorder books.")");
}

TEST_F(Series, AnotherUsersSeriesIsNotFoundEverywhere) {
  add_book("b1", "T");
  // The other user needs a user row before owning a series. b1 belongs to the signed-in user, so
  // the refusals below come from the series and not from the book.
  ASSERT_TRUE(db::execute(c(), "INSERT INTO zorv_users (user_id, username, email, origin_email, origin_username) "
                               "VALUES ('u2', 'x', 'x', 'x', 'x')"));
  ASSERT_TRUE(db::execute(c(), "INSERT INTO book_series (series_id, user_id, name, hashed_name) "
                               "VALUES ('theirs', 'u2', ?1, 'h')",
                          enc("Leur série")));
  ASSERT_TRUE(db::execute(c(), "INSERT INTO series_books (series_id, book_id) VALUES ('theirs', 'b1')"));
  struct Case {
    const char* cmd;
    std::string payload;
  };
  // The empty reorder list shows that ownership is checked even when there is nothing to write.
  // The last case is a series that does not exist: the answer is the same, so a caller cannot tell
  // the two apart.
  const std::vector<Case> cases = {
      {"get_series_detail", sid("theirs")},
      {"get_series_books", sid("theirs")},
      {"add_book_to_series", R"({"seriesId":"theirs","bookId":"b1"})"},
      {"remove_book_from_series", remove_json("theirs", "b1", 1)},
      {"reorder_series_books", reorder_json("theirs", "[]")},
      {"update_series", R"({"seriesId":"theirs","name":"n","description":""})"},
      {"delete_series", R"({"seriesId":"theirs","deletedAt":1})"},
      {"get_series_detail", sid("missing")},
  };
  // Every case runs once per language. This works because a refused command changes nothing, which
  // the counts after the loop confirm.
  for (bool en : {false, true}) {
    store.set_english(en);
    for (const auto& k : cases)
      EXPECT_EQ(data_err(k.cmd, k.payload), en ? R"("Series not found.")" : R"("Série non trouvée.")")
          << k.cmd;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM series_books"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_series"), 1);
  EXPECT_EQ(tombstones(), "[]");
}

TEST_F(Series, UnreadableTextsAndMissingKeyMaterial) {
  add_book("b1", "T");
  std::string id = create("S", "D", R"(["b1"])");
  ASSERT_TRUE(db::execute(c(), "UPDATE zorv_books SET title = 'plain'"));
  // These tests run in French, yet this text and the missing key text below are in English: errors
  // of this kind are not translated, unlike the series' own messages.
  const std::string format = R"("Invalid encrypted data format, expected 'iv:data'")";
  EXPECT_EQ(data_err("get_series_detail", sid(id)), format);
  EXPECT_EQ(data_err("get_series_books", sid(id)), format);
  // Adding a book fails too, because it reads the listed books and their titles to work out the
  // next position.
  EXPECT_EQ(data_err("add_book_to_series", R"({"seriesId":)" + q(id) + R"(,"bookId":"b1"})"), format);
  ASSERT_TRUE(db::execute(c(), "UPDATE zorv_books SET title = ?1", enc("T")));
  ASSERT_TRUE(db::execute(c(), "UPDATE book_series SET description = 'plain'"));
  EXPECT_EQ(data_err("get_series_detail", sid(id)), format);
  // Listing the books does not decrypt the series' own texts, so a broken description stops the
  // detail but not this command.
  EXPECT_EQ(books(id), R"([{"bookId":"b1","title":"T","order":1,"coverImage":null}])");

  // Without key material, the reading commands fail on the key before looking for the series.
  ASSERT_TRUE(platform::credential_store().remove(helpers::encryption_key_entry("u1")));
  const std::string no_key = R"("No encryption key for user u1")";
  // "missing" is used on purpose: a key error instead of "not found" shows which check comes
  // first.
  EXPECT_EQ(data_err("get_series_detail", sid("missing")), no_key);
  EXPECT_EQ(data_err("get_series_books", sid("missing")), no_key);
  EXPECT_EQ(data_err("add_book_to_series", R"({"seriesId":"missing","bookId":"b1"})"), no_key);
  EXPECT_EQ(store.err("get_series_list"), no_key);
  EXPECT_EQ(data_err("create_series", R"({"name":"n","description":""})"), no_key);
  // Deleting needs no key.
  EXPECT_EQ(data("delete_series", R"({"seriesId":)" + q(id) + R"(,"deletedAt":3})"), "true");
}

TEST_F(Series, PayloadsAreCheckedBeforeTheBodyRuns) {
  struct Case {
    const char* cmd;
    const char* args;
    const char* cause;
  };
  // The arguments include the "data" wrapper because some cases replace the object with an array
  // or a number. In array form the length must match exactly, with separate messages for too few
  // and too many elements.
  const std::vector<Case> cases = {
      {"create_series", R"({"data":{"name":"n"}})", "missing field `description`"},
      {"create_series", R"({"data":{"name":"n","description":"d","bookIds":[1]}})",
       "invalid type: integer `1`, expected a string"},
      {"create_series", R"({"data":["n","d"]})",
       "invalid length 2, expected struct CreateSeriesData with 3 elements"},
      {"update_series", R"({"data":["s","n"]})",
       "invalid length 2, expected struct UpdateSeriesData with 3 elements"},
      {"delete_series", R"({"data":{"seriesId":"s","deletedAt":1.5}})",
       "invalid type: floating point `1.5`, expected i64"},
      {"delete_series", R"({"data":{"seriesId":"s","deletedAt":"1"}})",
       "invalid type: string \"1\", expected i64"},
      {"delete_series", R"({"data":["s"]})",
       "invalid length 1, expected struct DeleteSeriesData with 2 elements"},
      {"get_series_for_book", R"({"data":[]})",
       "invalid length 0, expected struct GetSeriesForBookData with 1 element"},
      {"get_series_detail", R"({"data":{"seriesId":null}})", "invalid type: null, expected a string"},
      {"get_series_books", R"({"data":5})", "invalid type: integer `5`, expected struct GetSeriesBooksData"},
      {"add_book_to_series", R"({"data":["s"]})",
       "invalid length 1, expected struct AddBookToSeriesData with 2 elements"},
      {"add_book_to_series", R"({"data":["s","b","c"]})",
       "invalid length 3, expected fewer elements in array"},
      {"remove_book_from_series", R"({"data":{"seriesId":"s","bookId":"b","deletedAt":1.5}})",
       "invalid type: floating point `1.5`, expected i64"},
      {"reorder_series_books", R"({"data":{"seriesId":"s","bookIds":null}})",
       "invalid type: null, expected a sequence"},
  };
  for (const auto& k : cases)
    EXPECT_EQ(store.err(k.cmd, k.args),
              q(std::string("invalid args `data` for command `") + k.cmd + "`: " + k.cause))
        << k.cmd << " " << k.args;
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_series"), 0);
}

// Uses its own store and no fixture, since the fixture signs in during SetUp. The suite has
// another name because GoogleTest does not allow TEST and TEST_F to share one.
TEST(SeriesSession, CommandsNeedASignedInUser) {
  TestStore store;
  EXPECT_EQ(store.err("get_series_list"), R"("No user session. Please log in first.")");
  EXPECT_EQ(store.err("get_series_detail", R"({"data":{"seriesId":"s"}})"),
            R"("No user session. Please log in first.")");
  // A command from outside the series group gives the same refusal.
  EXPECT_EQ(store.err("get_guideline", R"({"data":{"id":"b"}})"),
            R"("No user session. Please log in first.")");
}

}  // namespace
}  // namespace pennox::testing
