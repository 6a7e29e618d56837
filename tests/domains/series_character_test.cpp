// The seven series character commands as the front end calls them: JSON in, JSON out.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "db/sqlite/sqlite.h"
#include "domains/character/kinds.h"
#include "helpers/credentials.h"
#include "helpers/field_cipher.h"
#include "platform/credential_store.h"
#include "support/test_store.h"

namespace pennox::testing {
namespace {

using Json = nlohmann::json;
using domains::character::kAttributeKinds;

// Matches a lower-case version 4 UUID: the third group must begin with 4 and the fourth with 8, 9,
// a or b. The tests use it with regex_match, so the whole id has to fit, not just a part of it.
const std::regex kUuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

// Wraps a command's arguments under the "data" key: {"seriesId":"s1"} becomes
// {"data":{"seriesId":"s1"}}. The get_tombstones_since calls pass their arguments bare and must
// not go through here.
std::string data(const Json& d) {
  return Json{{"data", d}}.dump();
}

// The required part of a form: eleven texts and eighteen empty lists.
Json form() {
  Json f = {{"name", "Aube"},      {"lastName", "Varn"},   {"nickname", "la Grise"},
            {"gender", "f"},       {"species", "humaine"}, {"nationality", "Ostran"},
            {"status", "vivante"}, {"category", "main"},   {"title", "Capitaine"},
            {"image", "img.png"},  {"role", "héroïne"}};
  // Each kind gets a list, so a test that wants attributes overwrites one key and leaves the
  // others empty. An empty list stores no attribute row.
  for (auto kind : kAttributeKinds) f[std::string(kind)] = Json::array();
  return f;
}

// Takes the form by value, so a caller can go on using its own form without the id.
Json with_id(Json f, const std::string& id) {
  f["id"] = id;
  return f;
}

// Builds the list shape the form uses for attributes: names({"a", "b"}) gives
// [{"name":"a"},{"name":"b"}].
Json names(std::initializer_list<const char*> values) {
  Json a = Json::array();
  for (const char* v : values) a.push_back({{"name", v}});
  return a;
}

// Signs in user u1 with one series, s1, and gives each test two views of the same store. The
// commands go through store.ok and store.err as JSON, while column, clear, count and set_column
// reach the rows directly with SQL. Comparing the two shows what is encrypted at rest and what the
// front end gets back.
struct SeriesCharacterStore : ::testing::Test {
  TestStore store;
  std::optional<helpers::FieldCipher> cipher;

  // The cipher is built from the store's own key, so it can decrypt what the commands wrote and
  // prepare texts that the commands can read.
  void SetUp() override {
    store.sign_in();
    cipher.emplace(store.key());
    add_series("s1", "u1");
  }
  db::Connection& conn() { return store.conn(); }

  // Can be called again for the same user: OR IGNORE skips the user row that is already there, and
  // only the series row is new. The user goes in first because the series row names it. A failed
  // ASSERT_TRUE here ends this helper only, not the calling test.
  void add_series(const std::string& id, const std::string& user) {
    ASSERT_TRUE(db::execute(conn(),
                            "INSERT OR IGNORE INTO zorv_users (user_id, username, email, "
                            "origin_email, origin_username) VALUES (?1, 'n', 'e', 'e', 'n')",
                            user));
    ASSERT_TRUE(db::execute(conn(),
                            "INSERT INTO book_series (series_id, user_id, name, hashed_name) "
                            "VALUES (?1, ?2, 'n', 'h')",
                            id, user));
  }
  // The command answers with the new id as a JSON string, so parsing it removes the quotes before
  // the id is used in SQL or in later calls.
  std::string add(const Json& character, const std::string& series = "s1") {
    return Json::parse(store.ok("add_series_character",
                                data({{"seriesId", series}, {"character", character}})))
        .get<std::string>();
  }
  // For checks on single fields. Parsing into nlohmann::json sorts the keys, so tests that care
  // about the order of fields compare the raw answer of store.ok instead.
  Json list(const std::string& series = "s1") {
    return Json::parse(store.ok("get_series_character_list", data({{"seriesId", series}})));
  }
  // Returns the whole answer, an object whose "attributes" key holds the list.
  Json attributes(const std::string& character) {
    return Json::parse(
        store.ok("get_series_character_attributes", data({{"characterId", character}})));
  }
  // Reads a column as stored, still encrypted where the command encrypts it. NULL comes back as
  // nullopt, which keeps it apart from an empty text. The column name is joined into the SQL
  // because a name can't be bound as a parameter; the id is bound.
  std::optional<std::string> column(const std::string& col, const std::string& id) {
    return db::query_one(
               conn(), "SELECT " + col + " FROM series_characters WHERE character_id = ?1",
               [](db::Row& r) { return r.opt_text(0); }, id)
        .value();
  }
  // Decrypts the stored value and passes NULL on as nullopt. Use it for encrypted columns only:
  // series_id and user_id are kept in plain text and are read with column().
  std::optional<std::string> clear(const std::string& col, const std::string& id) {
    auto v = column(col, id);
    if (!v) return std::nullopt;
    return cipher->decrypt(*v).value();
  }
  // Returns the first column as an integer, so it also serves to read one stored number, such as
  // last_update, when the table holds a single row.
  int64_t count(const std::string& sql) {
    return db::query_one(conn(), sql, [](db::Row& r) { return r.i64(0); }).value();
  }
  // Writes the value exactly as given, past the commands. A test that wants a readable text must
  // encrypt it first; one that wants a damaged or empty column passes it raw.
  void set_column(const std::string& col, const std::string& id,
                  const std::optional<std::string>& value) {
    ASSERT_TRUE(db::execute(conn(),
                            "UPDATE series_characters SET " + col + " = ?1 WHERE character_id = ?2",
                            value, id));
  }
  // Takes away the stored encryption key of u1 while the session stays signed in, so a command
  // that needs the key fails on the key and not on the session.
  void remove_key() {
    ASSERT_TRUE(platform::credential_store().remove(helpers::encryption_key_entry("u1")));
  }
  // Makes each insert into removed_items fail. In SQLite, RAISE(ABORT) undoes only the failing
  // statement and leaves an open transaction as it was, so a delete has to roll back its earlier
  // work itself.
  void fail_recording() {
    ASSERT_TRUE(
        conn().execute_batch("CREATE TRIGGER full BEFORE INSERT ON removed_items "
                             "BEGIN SELECT RAISE(ABORT, 'full'); END"));
  }
  // A bare character row of another user in the same series.
  void add_foreign_character(const std::string& id) {
    // The one encrypted "x" is bound to both required texts. The row sits in s1, so only its
    // user_id, u2, keeps it apart from the characters of u1.
    ASSERT_TRUE(db::execute(conn(),
                            "INSERT INTO series_characters (character_id, series_id, user_id, "
                            "first_name, category) VALUES (?1, 's1', 'u2', ?2, ?2)",
                            id, cipher->encrypt("x").value()));
  }
};

TEST_F(SeriesCharacterStore, AddStoresTheFormAndItsAttributesAndListsThemBack) {
  Json f = form();
  f["id"] = "ignored";
  f["age"] = 41;
  f["biography"] = "Née au port.";
  f["color"] = "#aa0000";
  // Two values of one kind and one of another: this shows the order within a kind as well as the
  // order between kinds.
  f["physical"] = names({"grande", "cicatrice"});
  f["affiliations"] = names({"La Guilde"});
  std::string id = add(f);
  EXPECT_TRUE(std::regex_match(id, kUuid)) << id;
  EXPECT_EQ(column("series_id", id), "s1");
  EXPECT_EQ(column("user_id", id), "u1");
  EXPECT_EQ(clear("first_name", id), "Aube");
  // The age arrives as the number 41 and is stored as the encrypted text "41"; the listing below
  // gives it back as a number.
  EXPECT_EQ(clear("age", id), "41");
  // The time of writing can't be known in advance, so the test asks only that one was set.
  EXPECT_GT(count("SELECT last_update FROM series_characters"), 0);

  // Attribute rows in the order of the kinds, each with its own id and its encrypted kind.
  auto rows = db::query_all(
                  conn(),
                  "SELECT attr_id, attribute_name, attribute_value, user_id, last_update FROM "
                  "series_characters_attributes WHERE character_id = ?1 ORDER BY rowid",
                  [&](db::Row& r) {
                    // Each row becomes a list of strings. The timestamp is reduced to "1" when it
                    // is above zero and "0" otherwise, so it fits the list and can be compared.
                    return std::vector<std::string>{r.text(0), cipher->decrypt(r.text(1)).value(),
                                                    cipher->decrypt(r.text(2)).value(), r.text(3),
                                                    std::to_string(r.i64(4) > 0)};
                  },
                  id)
                  .value();
  // Fatal on purpose: the lines below index three rows and would read past the end if there were
  // fewer.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][1], "physical");
  EXPECT_EQ(rows[0][2], "grande");
  EXPECT_EQ(rows[1][1], "physical");
  EXPECT_EQ(rows[1][2], "cicatrice");
  EXPECT_EQ(rows[2][1], "affiliations");
  EXPECT_EQ(rows[2][2], "La Guilde");
  for (const auto& r : rows) {
    EXPECT_TRUE(std::regex_match(r[0], kUuid)) << r[0];
    EXPECT_EQ(r[3], "u1");
    EXPECT_EQ(r[4], "1");
  }
  EXPECT_NE(rows[0][0], rows[1][0]);

  // Compared as raw text, which also fixes the order of the fields. Texts missing from the form,
  // such as history and notes, are listed as "" and not left out.
  EXPECT_EQ(store.ok("get_series_character_list", data({{"seriesId", "s1"}})),
            R"([{"id":")" + id +
                R"(","name":"Aube","lastName":"Varn","nickname":"la Grise","age":41,)"
                R"("gender":"f","species":"humaine","nationality":"Ostran","status":"vivante",)"
                R"("title":"Capitaine","category":"main","image":"img.png","role":"héroïne",)"
                R"("biography":"Née au port.","history":"","speechPattern":"","catchphrase":"",)"
                R"("residence":"","notes":"","color":"#aa0000"}])");
  // The answer holds the id and the value of each attribute but not its kind: "physical" and
  // "affiliations" don't appear.
  EXPECT_EQ(store.ok("get_series_character_attributes", data({{"characterId", id}})),
            R"({"attributes":[{"id":")" + rows[0][0] + R"(","name":"grande"},{"id":")" +
                rows[1][0] + R"(","name":"cicatrice"},{"id":")" + rows[2][0] +
                R"(","name":"La Guilde"}]})");

  // The form's id is ignored: the same form again is a second character.
  std::string again = add(f);
  EXPECT_NE(again, id);
  EXPECT_EQ(list().size(), 2u);
}

TEST_F(SeriesCharacterStore, EmptyTextsAreStoredAsNullAndListedEmpty) {
  Json f = form();
  f["name"] = "";
  f["lastName"] = "";
  f["nickname"] = "";
  f["status"] = "";
  f["biography"] = "";
  // An explicit null is treated like a key that is missing: the column ends up NULL.
  f["notes"] = nullptr;
  std::string id = add(f);
  // The lists in the form are all empty, so the character is stored without any attribute row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM series_characters_attributes"), 0);
  // The first name is encrypted even when empty; the other empty or absent texts are NULL.
  EXPECT_EQ(clear("first_name", id), "");
  // Covers three ways of giving no value: sent as "" (last_name, nickname, status, biography),
  // sent as null (notes) and not sent at all (age, history).
  for (const char* col :
       {"last_name", "nickname", "status", "biography", "notes", "age", "history"})
    EXPECT_EQ(column(col, id), std::nullopt) << col;
  Json ch = list()[0];
  EXPECT_EQ(ch["name"], "");
  EXPECT_EQ(ch["lastName"], "");
  EXPECT_EQ(ch["biography"], "");
  // Age has no empty text to fall back on, so a missing one is listed as null, not as 0 or "".
  EXPECT_EQ(ch["age"], nullptr);
  EXPECT_EQ(ch["status"], "alive");  // NULL status lists as "alive"
}

TEST_F(SeriesCharacterStore, ListReadsNullAndEmptyColumnsAsTheirDefaults) {
  // A row as synchronisation may leave it: only the two required texts.
  ASSERT_TRUE(db::execute(conn(),
                          "INSERT INTO series_characters (character_id, series_id, user_id, "
                          "first_name, category) VALUES ('bare', 's1', 'u1', ?1, ?2)",
                          cipher->encrypt("Nu").value(), cipher->encrypt("minor").value()));
  EXPECT_EQ(store.ok("get_series_character_list", data({{"seriesId", "s1"}})),
            R"([{"id":"bare","name":"Nu","lastName":"","nickname":"","age":null,"gender":"",)"
            R"("species":"","nationality":"","status":"alive","title":"","category":"minor",)"
            R"("image":"","role":"","biography":"","history":"","speechPattern":"",)"
            R"("catchphrase":"","residence":"","notes":"","color":""}])");
  // Empty texts read like NULL, without decrypting; an encrypted empty status stays empty.
  for (const char* col : {"last_name", "status", "age", "title", "color"})
    set_column(col, "bare", "");
  EXPECT_EQ(list()[0]["status"], "alive");
  EXPECT_EQ(list()[0]["age"], nullptr);
  // The default depends on the stored column, not on the decrypted text. NULL or a raw "" gives
  // "alive", whereas an encrypted "" is a real value and is listed as "".
  set_column("status", "bare", cipher->encrypt("").value());
  EXPECT_EQ(list()[0]["status"], "");
}

TEST_F(SeriesCharacterStore, AgesAreStoredAsDecimalTextAndReadBackAsIntegers) {
  // One age on its way through the store: as sent in the form, as decrypted from the column, and
  // as listed. A null age stands for a form without the key.
  struct Case {
    Json age;
    std::optional<std::string> stored;
    Json listed;
  };
  // Zero must not be taken for a missing age, and the sign must survive. INT64_MIN is the lower
  // limit of the type, where negating the number while converting it would overflow.
  const std::vector<Case> cases = {
      {0, "0", 0},
      {-3, "-3", -3},
      {Json(), std::nullopt, nullptr},
      {INT64_MIN, "-9223372036854775808", INT64_MIN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.age.dump());
    Json f = form();
    if (!c.age.is_null()) f["age"] = c.age;
    std::string id = add(f);
    EXPECT_EQ(clear("age", id), c.stored);
    // The characters of earlier cases stay in the series, so the right one is found by its id and
    // not by its position in the list.
    for (const auto& ch : list()) {
      if (ch["id"] == id) {
        EXPECT_EQ(ch["age"], c.listed);
      }
    }
  }
  // Stored texts that are not a whole signed 64-bit number read as 0.
  std::string id = add(form(), "s1");
  // In turn: trailing letters, a leading space, a fraction, a number above the 64-bit maximum of
  // 9223372036854775807, and a sign without digits all read as 0. "+7" is the exception, since a
  // plus sign before digits is accepted and gives 7.
  for (const char* text : {"12abc", " 12", "4.5", "12345678901234567890", "+", "+7"}) {
    SCOPED_TRACE(text);
    set_column("age", id, cipher->encrypt(text).value());
    for (const auto& ch : list()) {
      if (ch["id"] == id) {
        EXPECT_EQ(ch["age"], std::string(text) == "+7" ? 7 : 0);
      }
    }
  }
}

// Each unwanted row differs from the wanted one in one respect: the second has the same user but
// another series, the third the same series but another user. An unknown series is an empty list,
// not an error.
TEST_F(SeriesCharacterStore, ListsOnlyTheUsersCharactersOfTheSeries) {
  add_series("s2", "u1");
  std::string mine = add(form());
  add(form(), "s2");
  add_foreign_character("theirs");
  Json l = list();
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0]["id"], mine);
  EXPECT_EQ(store.ok("get_series_character_list", data({{"seriesId", "nope"}})), "[]");
}

TEST_F(SeriesCharacterStore, UpdateRewritesTheTextsButNotTheAttributesNorTheSeries) {
  Json f = form();
  f["physical"] = names({"grande"});
  f["speechPattern"] = "lent";
  std::string id = add(f);
  auto attrs_before = attributes(id);
  // Set to zero so that the later check for a value above zero proves that the update wrote a new
  // time, and not that the time from the add is still there.
  ASSERT_TRUE(db::execute(conn(), "UPDATE series_characters SET last_update = 0"));

  // A new form, not a changed copy of f, so speechPattern is missing from it. An update replaces
  // all the texts: a key left out clears its column instead of keeping the old value.
  Json u = form();
  u["id"] = id;
  u["name"] = "Aube II";
  u["nickname"] = "";  // clears the stored nickname
  u["age"] = 7;
  // Sent to show that an update ignores the attribute lists. The stored "grande" stays, under the
  // same id, and neither new value is added.
  u["physical"] = names({"petite", "autre"});
  EXPECT_EQ(store.ok("update_series_character", data({{"character", u}})), "true");
  EXPECT_EQ(clear("first_name", id), "Aube II");
  EXPECT_EQ(column("nickname", id), std::nullopt);
  EXPECT_EQ(column("speech_pattern", id), std::nullopt);  // absent clears too
  EXPECT_EQ(clear("age", id), "7");
  EXPECT_EQ(column("series_id", id), "s1");
  EXPECT_GT(count("SELECT last_update FROM series_characters"), 0);
  EXPECT_EQ(attributes(id), attrs_before);
  EXPECT_EQ(count("SELECT COUNT(*) FROM series_characters_attributes"), 1);
}

TEST_F(SeriesCharacterStore, ErrorsInBothLanguages) {
  std::string id = add(form());
  add_foreign_character("theirs");
  Json no_id = form();
  Json empty_id = with_id(form(), "");
  Json foreign = with_id(form(), "theirs");
  // The store refusing the update (an empty category no longer makes it refuse).
  ASSERT_TRUE(conn().execute_batch("CREATE TRIGGER frozen BEFORE UPDATE ON series_characters "
                                   "BEGIN SELECT RAISE(ABORT, 'frozen'); END"));
  struct Case {
    const char* cmd;
    Json payload;
    const char* fr;
    const char* en;
  };
  // A missing id and an empty one give different errors: without the key the id is reported as
  // required, while "" counts as an id that matches no character. Another user's character gives
  // the same answer as one that doesn't exist.
  const std::vector<Case> cases = {
      {"update_series_character",
       {{"character", no_id}},
       "ID du personnage requis.",
       "Character ID required."},
      {"update_series_character",
       {{"character", empty_id}},
       "Personnage non trouvé.",
       "Character not found."},
      {"update_series_character",
       {{"character", foreign}},
       "Personnage non trouvé.",
       "Character not found."},
      {"update_series_character",
       {{"character", with_id(form(), id)}},
       "Impossible de mettre à jour le personnage.",
       "Unable to update character."},
      {"delete_series_character",
       {{"characterId", "theirs"}, {"deletedAt", 1}},
       "Personnage non trouvé.",
       "Character not found."},
      {"delete_series_character",
       {{"characterId", "nope"}, {"deletedAt", 1}},
       "Personnage non trouvé.",
       "Character not found."},
      {"add_series_character",
       {{"seriesId", "nope"}, {"character", form()}},
       "Impossible d'ajouter le personnage.",
       "Unable to add character."},
      {"add_series_character_attribute",
       {{"characterId", "nope"}, {"type", "t"}, {"name", "n"}},
       "Impossible d'ajouter l'attribut.",
       "Unable to add attribute."},
  };
  // Runs the whole table once in each language. This works because the cases change nothing, so
  // the second pass meets the same rows as the first.
  for (bool en : {false, true}) {
    store.set_english(en);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.cmd) + " " + c.payload.dump());
      EXPECT_EQ(store.err(c.cmd, data(c.payload)), q(en ? c.en : c.fr));
    }
  }
  // Nothing was written by the failures: the one character keeps its values.
  EXPECT_EQ(count("SELECT COUNT(*) FROM series_characters WHERE user_id = 'u1'"), 1);
  EXPECT_EQ(clear("category", id), "main");
  EXPECT_EQ(count("SELECT COUNT(*) FROM removed_items"), 0);
}

// The category column refuses NULL: an empty category is kept as an encrypted empty text, as
// the first name is, so every reader of the row decrypts it to the empty text.
TEST_F(SeriesCharacterStore, AnEmptyCategoryIsStoredAsAnEncryptedEmptyText) {
  Json no_category = form();
  no_category["category"] = "";
  // One character gets the empty category when it is added and the other through an update, so
  // both ways of writing the column are covered.
  std::string added = add(no_category);
  std::string updated = add(form());
  EXPECT_EQ(store.ok("update_series_character", data({{"character", with_id(no_category, updated)}})),
            "true");
  for (const auto& id : {added, updated}) {
    SCOPED_TRACE(id);
    // Three separate states are told apart here: not NULL, not a raw empty string, and a cipher
    // text that decrypts to "".
    ASSERT_NE(column("category", id), std::nullopt);
    EXPECT_NE(column("category", id), "");
    EXPECT_EQ(clear("category", id), "");
  }
  for (const auto& c : list()) EXPECT_EQ(c["category"], "") << c;
}

TEST_F(SeriesCharacterStore, AFailingAttributeLeavesNoHalfStoredCharacter) {
  // The trigger counts the rows already stored: "a" and "b" go in at counts 0 and 1, and "c" is
  // refused at count 2. The failure therefore comes after the character and two attributes were
  // written.
  ASSERT_TRUE(
      conn().execute_batch("CREATE TRIGGER no_third BEFORE INSERT ON series_characters_attributes "
                           "WHEN (SELECT COUNT(*) FROM series_characters_attributes) >= 2 "
                           "BEGIN SELECT RAISE(ABORT, 'no'); END"));
  Json f = form();
  f["skills"] = names({"a", "b", "c"});
  EXPECT_EQ(store.err("add_series_character", data({{"seriesId", "s1"}, {"character", f}})),
            q("Impossible d'ajouter l'attribut."));
  // The add is all or nothing: when one attribute fails, the character and the attributes before
  // it are undone too.
  EXPECT_EQ(count("SELECT COUNT(*) FROM series_characters"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM series_characters_attributes"), 0);
}

TEST_F(SeriesCharacterStore, DeleteRemovesTheCharacterWithItsAttributesAndRecordsIt) {
  Json f = form();
  f["fears"] = names({"le noir", "l'eau"});
  std::string id = add(f);
  std::string other = add(form());
  ASSERT_TRUE(db::execute(conn(),
                          "INSERT INTO zorv_books (book_id, author_id, title, hashed_title) "
                          "VALUES ('b1', 'u1', 't', 'h')"));
  // A book character that points to the series character through series_character_id, to see what
  // the delete does to such a link.
  ASSERT_TRUE(db::execute(conn(),
                          "INSERT INTO book_characters (character_id, book_id, user_id, "
                          "first_name, category, series_character_id) "
                          "VALUES ('bc', 'b1', 'u1', 'x', 'y', ?1)",
                          id));

  EXPECT_EQ(store.ok("delete_series_character", data({{"characterId", id}, {"deletedAt", 1700}})),
            "true");
  EXPECT_EQ(count("SELECT COUNT(*) FROM series_characters_attributes"), 0);
  EXPECT_EQ(list().size(), 1u);
  EXPECT_EQ(list()[0]["id"], other);
  // The linked book character stays, unlinked.
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_characters WHERE series_character_id IS NULL"), 1);
  // One record, for the character only, under a fresh id of its own.
  EXPECT_EQ(store.ok("get_tombstones_since", R"({"since":0})"),
            R"([{"table_name":"series_characters","entity_id":")" + id +
                R"(","book_id":null,"deleted_at":1700}])");
  EXPECT_EQ(count("SELECT COUNT(*) FROM removed_items WHERE removal_id <> entity_id AND entity_id = '" + id + "'"), 1);

  // A second delete finds no character and fails before it records anything, so the first deletion
  // time, 1700, is kept and not replaced by 1800.
  EXPECT_EQ(store.err("delete_series_character", data({{"characterId", id}, {"deletedAt", 1800}})),
            q("Personnage non trouvé."));
  EXPECT_EQ(count("SELECT deleted_at FROM removed_items"), 1700);
}

TEST_F(SeriesCharacterStore, ADeleteThatCannotBeRecordedDeletesNothing) {
  Json f = form();
  f["fears"] = names({"le noir"});
  std::string id = add(f);
  std::string attr = attributes(id)["attributes"][0]["id"];
  fail_recording();
  // The second pass also checks the first: had the French pass deleted the character after all,
  // the English one would answer "Character not found." instead.
  for (bool en : {false, true}) {
    store.set_english(en);
    const std::string want =
        q(en ? "Unable to record deletion." : "Impossible d'enregistrer la suppression.");
    EXPECT_EQ(store.err("delete_series_character", data({{"characterId", id}, {"deletedAt", 5}})),
              want);
    EXPECT_EQ(store.err("delete_series_character_attribute",
                        data({{"attributeId", attr}, {"deletedAt", 5}})),
              want);
  }
  EXPECT_EQ(list().size(), 1u);
  EXPECT_EQ(attributes(id)["attributes"].size(), 1u);
}

TEST_F(SeriesCharacterStore, AttributesAreAddedListedAndDeletedOneByOne) {
  std::string id = add(form());
  EXPECT_EQ(store.ok("get_series_character_attributes", data({{"characterId", id}})),
            R"({"attributes":[]})");
  // Any kind text is taken; the listing gives values only.
  std::string a1 =
      Json::parse(store.ok("add_series_character_attribute",
                           data({{"characterId", id}, {"type", "physical"}, {"name", "brune"}})));
  std::string a2 =
      Json::parse(store.ok("add_series_character_attribute",
                           data({{"characterId", id}, {"type", "not-a-kind"}, {"name", "brune"}})));
  EXPECT_TRUE(std::regex_match(a1, kUuid));
  EXPECT_NE(a1, a2);
  EXPECT_EQ(store.ok("get_series_character_attributes", data({{"characterId", id}})),
            R"({"attributes":[{"id":")" + a1 + R"(","name":"brune"},{"id":")" + a2 +
                R"(","name":"brune"}]})");
  // An attribute row of another user on the same character is neither listed nor deleted.
  ASSERT_TRUE(db::execute(conn(),
                          "INSERT INTO series_characters_attributes (attr_id, character_id, "
                          "user_id, attribute_name, attribute_value) VALUES ('foreign', ?1, 'u2', "
                          "'x', 'y')",
                          id));
  EXPECT_EQ(attributes(id)["attributes"].size(), 2u);
  // A missing or foreign attribute answers false, unlike a character, whose delete reports an
  // error in the same situation.
  EXPECT_EQ(store.ok("delete_series_character_attribute",
                     data({{"attributeId", "foreign"}, {"deletedAt", 1}})),
            "false");

  // The deletion time is kept as given, even when negative. The query below asks from -10 so that
  // -4 falls within its range.
  EXPECT_EQ(
      store.ok("delete_series_character_attribute", data({{"attributeId", a1}, {"deletedAt", -4}})),
      "true");
  EXPECT_EQ(
      store.ok("delete_series_character_attribute", data({{"attributeId", a1}, {"deletedAt", 9}})),
      "false");
  // One record only: neither the repeated delete at time 9 nor the try on the foreign attribute
  // left one.
  EXPECT_EQ(store.ok("get_tombstones_since", R"({"since":-10})"),
            R"([{"table_name":"series_characters_attributes","entity_id":")" + a1 +
                R"(","book_id":null,"deleted_at":-4}])");
  EXPECT_EQ(attributes(id)["attributes"].size(), 1u);
}

TEST_F(SeriesCharacterStore, ListingsNeedTheKeyOnlyForStoredTexts) {
  std::string id = add(form());
  remove_key();
  const std::string no_key = q("No encryption key for user u1");
  // With no row to decrypt, the character listing doesn't ask for the key. The attribute listing
  // does, even for a character that has no attributes, as the call for "none" shows.
  EXPECT_EQ(store.ok("get_series_character_list", data({{"seriesId", "empty"}})), "[]");
  EXPECT_EQ(store.err("get_series_character_list", data({{"seriesId", "s1"}})), no_key);
  EXPECT_EQ(store.err("get_series_character_attributes", data({{"characterId", "none"}})), no_key);
  EXPECT_EQ(store.err("add_series_character", data({{"seriesId", "s1"}, {"character", form()}})),
            no_key);
  EXPECT_EQ(store.err("update_series_character", data({{"character", with_id(form(), id)}})),
            no_key);
}

TEST_F(SeriesCharacterStore, OneUndecryptableTextFailsTheWholeListing) {
  std::string id = add(form());
  add(form());
  // The text has no colon and so can't be split into the two parts that the error names. The
  // second character is intact, but the listing returns the error rather than a partial list.
  set_column("nickname", id, "not-encrypted");
  EXPECT_EQ(store.err("get_series_character_list", data({{"seriesId", "s1"}})),
            q("Invalid encrypted data format, expected 'iv:data'"));
  Json f = form();
  f["items"] = names({"épée"});
  std::string other = add(f);
  // No WHERE is needed, because "épée" is the only attribute stored. An empty attribute value is
  // an error here, whereas an empty text column of a character is listed as a default.
  ASSERT_TRUE(db::execute(conn(), "UPDATE series_characters_attributes SET attribute_value = ''"));
  EXPECT_EQ(store.err("get_series_character_attributes", data({{"characterId", other}})),
            q("Invalid encrypted data format, expected 'iv:data'"));
}

// Uses a bare TestStore and not the fixture, whose SetUp would sign in. The arguments are complete
// for each command, so the missing session is what is left to fail.
TEST(SeriesCharacterSession, EveryCommandNeedsASignedInUser) {
  TestStore store;
  Json f = form();
  f["id"] = "c";
  const std::vector<std::pair<const char*, Json>> calls = {
      {"get_series_character_list", {{"seriesId", "s"}}},
      {"add_series_character", {{"seriesId", "s"}, {"character", f}}},
      {"update_series_character", {{"character", f}}},
      {"delete_series_character", {{"characterId", "c"}, {"deletedAt", 1}}},
      {"get_series_character_attributes", {{"characterId", "c"}}},
      {"add_series_character_attribute", {{"characterId", "c"}, {"type", "t"}, {"name", "n"}}},
      {"delete_series_character_attribute", {{"attributeId", "a"}, {"deletedAt", 1}}},
  };
  for (const auto& [cmd, payload] : calls)
    EXPECT_EQ(store.err(cmd, data(payload)), q("No user session. Please log in first.")) << cmd;
}

}  // namespace
}  // namespace pennox::testing
