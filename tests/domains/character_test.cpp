// The seven character commands as the front end calls them: JSON in, JSON out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>
#include <regex>

#include "db/sqlite/sqlite.h"
#include "domains/character/kinds.h"
#include "helpers/credentials.h"
#include "helpers/crypto.h"
#include "platform/credential_store.h"
#include "support/test_store.h"

namespace pennox::testing {
namespace {

using Json = nlohmann::json;
using domains::character::kAttributeKinds;

// Drives the character commands from end to end through the test store: a JSON payload goes in, an
// answer or an error text comes out, and the tables are read directly where the stored form
// matters. The fixture signs in, adds book b1 and encrypts with the store's key, so tests can
// plant rows beside those the commands write. Triggers, NULLs, undecryptable texts and a removed
// key force failures, to fix which error is reported first and that nothing is left half done.
// This pattern is the lowercase form of a version 4 UUID, as generated ids must have.
const std::regex kUuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

// Puts the arguments under the key data, which the commands require: {"bookId":"b1"} becomes
// {"data":{"bookId":"b1"}}.
std::string data(const Json& d) { return Json{{"data", d}}.dump(); }

// The required part of a form: eleven texts and eighteen empty lists.
Json form() {
  // Age, notes, the series link and the longer texts are left out, so tests can add them or check
  // what their absence does. The empty status matters: creation stores it as alive.
  Json f = {{"name", "Élodie"}, {"lastName", "Vey"},   {"nickname", ""},     {"gender", "f"},
            {"species", "elfe"}, {"nationality", "fr"}, {"status", ""},      {"category", "main"},
            {"title", "Dame"},   {"image", ""},        {"role", "héroïne"}};
  // Taking the kinds from the domain's own list keeps the form in step with it when a kind is
  // added or renamed.
  for (auto kind : kAttributeKinds) f[std::string(kind)] = Json::array();
  return f;
}

// Reads the first column as an integer, so it serves for last_update as well as for COUNT(*).
int64_t count(db::Connection& c, const std::string& sql) {
  return db::query_one(c, sql, [](db::Row& r) { return r.i64(0); }).value();
}

// The column name is pasted into the SQL because a bound parameter cannot stand for an identifier;
// the id is bound. NULL comes back as nullopt, which lets callers tell it from an empty text.
std::optional<std::string> column(db::Connection& c, const std::string& col, const std::string& id) {
  return db::query_one(
             c, "SELECT " + col + " FROM book_characters WHERE character_id = ?1",
             [](db::Row& r) { return r.opt_text(0); }, id)
      .value();
}

// Signs in as u1 and adds b1 before the test body, since a character cannot be stored without its
// book. Helpers for commands go through the store and give back its JSON, while the others write
// to or read from the same connection directly.
struct CharacterStore : ::testing::Test {
  TestStore store;
  void SetUp() override {
    store.sign_in();
    add_book("b1");
  }
  db::Connection& conn() { return store.conn(); }
  void add_book(const std::string& id) {
    ASSERT_TRUE(db::execute(conn(),
                            "INSERT INTO zorv_books (book_id, author_id, title, hashed_title) "
                            "VALUES (?1, 'u1', 't', 'h')",
                            id));
  }
  // A series character to link to (its own parents are not needed for the link).
  void add_series_character(const std::string& id) {
    ASSERT_TRUE(conn().execute_batch("PRAGMA foreign_keys=OFF;"));
    ASSERT_TRUE(db::execute(conn(),
                            "INSERT INTO series_characters (character_id, series_id, user_id, "
                            "first_name, category) VALUES (?1, 's', 'u1', 'x', 'y')",
                            id));
    ASSERT_TRUE(conn().execute_batch("PRAGMA foreign_keys=ON;"));
  }
  // Encrypting the same text twice gives two different fields, because the IV is new each time.
  // Compare stored values through dec, not with one another.
  std::string enc(std::string_view clear) { return helpers::encrypt_field(clear, store.key()).value(); }
  std::string dec(const std::string& field) { return helpers::decrypt_field(field, store.key()).value(); }
  // The answer is raw JSON, quotes included: the id c1 comes back as "c1" with its quotation
  // marks.
  std::string create(const Json& f, const std::string& id, const std::string& book = "b1") {
    return store.ok("create_character", data({{"character", f}, {"bookId", book}, {"id", id}}));
  }
  Json list(const std::string& book = "b1") {
    return Json::parse(store.ok("get_character_list", data({{"bookId", book}})));
  }
  Json attributes(const std::string& character) {
    return Json::parse(store.ok("get_character_attributes", data({{"characterId", character}})));
  }
  // A character row written directly, as synchronisation or an earlier version may leave it.
  void insert_raw(const std::string& id, const std::string& extra_cols = "",
                  const std::string& extra_vals = "", const std::string& user = "u1") {
    // The extra columns and values are spliced in as SQL text and must bring their own leading
    // comma, as in ", color" with ", 'rouge'". The name is stored as the encrypted text N- plus
    // the id, so c1 is listed as N-c1.
    ASSERT_TRUE(db::execute(conn(),
                            "INSERT INTO book_characters (character_id, book_id, user_id, "
                            "first_name, category" + extra_cols + ") VALUES (?1, 'b1', ?2, ?3, ?4" +
                                extra_vals + ")",
                            id, user, enc("N-" + id), enc("cat")));
  }
  void remove_key() {
    // Takes away u1's key while the session and the database stay open. Commands that need it then
    // fail, which shows that they look the key up again after sign-in.
    ASSERT_TRUE(platform::credential_store().remove(helpers::encryption_key_entry("u1")));
  }
};

TEST_F(CharacterStore, CreationStoresEveryEntryOfTheEighteenListsUnderItsKind) {
  Json f = form();
  for (auto kind : kAttributeKinds) {
    std::string k(kind);
    // One entry is an object with a name and the other an array holding just the name; the command
    // accepts both forms.
    f[k] = Json::array({{{"name", k + " un"}}, Json::array({k + " deux"})});
  }
  f["quotes"].push_back({{"name", "quotes un"}, {"id", "ignored"}});  // an equal name is kept
  EXPECT_EQ(create(f, "c1"), R"("c1")");
  // Eighteen kinds with two entries make 36, and the second "quotes un" makes 37, so equal names
  // are not merged.
  EXPECT_EQ(count(conn(), "SELECT COUNT(*) FROM book_characters_attributes WHERE character_id='c1'"), 37);

  Json groups = attributes("c1");
  ASSERT_EQ(groups.size(), 18u);
  // Groups are expected in the order of the kinds list, and names within a group in the order of
  // the form.
  for (size_t i = 0; i < 18; ++i) {
    std::string k(kAttributeKinds[i]);
    SCOPED_TRACE(k);
    EXPECT_EQ(groups[i]["type"], k);
    std::vector<std::string> names;
    for (auto& v : groups[i]["values"]) {
      names.push_back(v["name"]);
      // This holds for the entry sent with the id "ignored" as well: ids inside the lists are
      // replaced by generated ones.
      EXPECT_TRUE(std::regex_match(v["id"].get<std::string>(), kUuid));
    }
    std::vector<std::string> want{k + " un", k + " deux"};
    if (k == "quotes") want.push_back("quotes un");
    EXPECT_EQ(names, want);
  }
  // The kinds are stored encrypted, each with its own IV.
  auto kinds = db::query_all(
      conn(), "SELECT attribute_name FROM book_characters_attributes WHERE character_id='c1'",
      [](db::Row& r) { return r.text(0); });
  ASSERT_TRUE(kinds);
  // The first two rows are expected to be the two entries of the first kind, so one clear text
  // must show up as two different stored fields.
  EXPECT_NE((*kinds)[0], (*kinds)[1]);
  EXPECT_EQ(dec((*kinds)[0]), "physical");
}

TEST_F(CharacterStore, CreationEncryptsEveryTextAndListsThemBack) {
  Json f = form();
  f["color"] = "#a00";
  f["notes"] = nullptr;
  f["id"] = "not-used";
  // With no id beside the character, the command generates one; the id inside the form plays no
  // part in creation.
  std::string id = Json::parse(store.ok("create_character", data({{"character", f}, {"bookId", "b1"}})));
  EXPECT_TRUE(std::regex_match(id, kUuid));

  for (const char* col : {"first_name", "last_name", "nickname", "gender", "species", "nationality",
                          "status", "category", "title", "image", "role", "biography", "history",
                          "speech_pattern", "catchphrase", "residence", "notes", "color"}) {
    SCOPED_TRACE(col);
    auto v = column(conn(), col, id);
    ASSERT_TRUE(v);
    // A stored field has 32 characters, a colon at index 32 and then the data. A length above 33
    // means that something follows the colon, even where the clear text is empty.
    EXPECT_TRUE(v->size() > 33 && (*v)[32] == ':') << *v;
  }
  // Age and series link stay NULL when the form lacks them. Missing texts such as biography, and
  // the null notes, are stored as encrypted empty texts instead.
  EXPECT_EQ(column(conn(), "age", id), std::nullopt);
  EXPECT_EQ(column(conn(), "series_character_id", id), std::nullopt);
  EXPECT_EQ(dec(*column(conn(), "status", id)), "alive");
  EXPECT_EQ(dec(*column(conn(), "biography", id)), "");
  auto stamp = count(conn(), "SELECT last_update FROM book_characters");
  // The time is kept in seconds; the margin of five leaves room for a slow run.
  EXPECT_LE(std::abs(stamp - static_cast<int64_t>(time(nullptr))), 5);

  // Comparing the raw answer fixes the order of the keys and the difference between null and "".
  // The switch reads false because b1 has no tools row.
  EXPECT_EQ(store.ok("get_character_list", data({{"bookId", "b1"}})),
            R"({"characters":[{"id":")" + id +
                R"(","name":"Élodie","lastName":"Vey","nickname":"","age":null,"gender":"f",)"
                R"("species":"elfe","nationality":"fr","status":"alive","title":"Dame",)"
                R"("category":"main","image":"","role":"héroïne","biography":"","history":"",)"
                R"("speechPattern":"","catchphrase":"","residence":"","notes":"","color":"#a00",)"
                R"("seriesCharacterId":null}],"enabled":false})");
}

TEST_F(CharacterStore, CreationKeepsAgesBlanksAndTheSeriesLink) {
  add_series_character("sc1");
  // A series character with the empty id stands ready for the second case, whose link is "" and
  // must be kept as such, not turned into null.
  add_series_character("");
  struct Case {
    Json age;
    Json status;
    Json series;
    Json want_age;
    std::string want_status;
    Json want_series;
  };
  // Age 0 is an age and stays apart from none, and a negative one is kept. A status of one space
  // counts as filled in, while an empty one becomes alive.
  std::vector<Case> cases = {
      {0, " ", "sc1", 0, " ", "sc1"},
      {-7, "mort", "", -7, "mort", ""},
      {nullptr, "", nullptr, nullptr, "alive", nullptr},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    Json f = form();
    f["age"] = c.age;
    f["status"] = c.status;
    f["seriesCharacterId"] = c.series;
    create(f, "c" + std::to_string(i));
  }
  // Ages are stored as encrypted decimal text, so the number -7 is the text "-7" before
  // encryption.
  EXPECT_EQ(dec(*column(conn(), "age", "c0")), "0");
  EXPECT_EQ(dec(*column(conn(), "age", "c1")), "-7");
  Json l = list();
  ASSERT_EQ(l["characters"].size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const Json& ch = l["characters"][i];
    EXPECT_EQ(ch["id"], "c" + std::to_string(i));
    EXPECT_EQ(ch["age"], cases[i].want_age);
    EXPECT_EQ(ch["status"], cases[i].want_status);
    EXPECT_EQ(ch["seriesCharacterId"], cases[i].want_series);
  }
  // The empty id is an id.
  EXPECT_EQ(create(form(), ""), R"("")");
}

TEST_F(CharacterStore, CreatingTheSameIdTwiceFailsAndWritesNoEntry) {
  Json f = form();
  f["skills"] = Json::array({{{"name", "épée"}}});
  create(f, "c1");
  auto args = data({{"character", f}, {"bookId", "b1"}, {"id", "c1"}});
  EXPECT_EQ(store.err("create_character", args), R"("Impossible d'ajouter le personnage.")");
  store.set_english(true);
  EXPECT_EQ(store.err("create_character", args), R"("Unable to add character.")");
  // The one entry comes from the first creation. The two refused requests carried épée as well, so
  // a higher count would mean entries stored for a character that was not.
  EXPECT_EQ(count(conn(), "SELECT COUNT(*) FROM book_characters_attributes"), 1);
  // No book row: the foreign key refuses the character.
  EXPECT_EQ(store.err("create_character", data({{"character", f}, {"bookId", "nope"}})),
            R"("Unable to add character.")");
}

TEST_F(CharacterStore, CreationIsStoredWholeOrNotAtAll) {
  // The trigger sees counts of 0, 1 and 2, so it lets two entries in and aborts the third. By then
  // the character and two entries have been written, and both tables being empty afterwards shows
  // that the whole creation is undone.
  ASSERT_TRUE(conn().execute_batch(
      "CREATE TRIGGER third BEFORE INSERT ON book_characters_attributes "
      "WHEN (SELECT COUNT(*) FROM book_characters_attributes) >= 2 "
      "BEGIN SELECT RAISE(ABORT, 'full'); END;"));
  Json f = form();
  f["fears"] = Json::array({{{"name", "a"}}, {{"name", "b"}}, {{"name", "c"}}});
  auto args = data({{"character", f}, {"bookId", "b1"}, {"id", "c1"}});
  EXPECT_EQ(store.err("create_character", args), R"("Impossible d'ajouter l'attribut.")");
  EXPECT_EQ(count(conn(), "SELECT COUNT(*) FROM book_characters"), 0);
  EXPECT_EQ(count(conn(), "SELECT COUNT(*) FROM book_characters_attributes"), 0);
  // The same request can be sent again once the cause is gone.
  ASSERT_TRUE(conn().execute_batch("DROP TRIGGER third;"));
  EXPECT_EQ(store.ok("create_character", args), R"("c1")");
  EXPECT_EQ(attributes("c1")[0]["values"].size(), 3u);
}

TEST_F(CharacterStore, ListShowsTheBookSwitchAndTheCharactersWhateverItSays) {
  create(form(), "c1");
  struct Case {
    const char* tools;  // the characters_enabled value, or null for no tools row
    bool enabled;
  };
  // A stored 1 switches the tool on; 0, 2 and a missing row all read as off. The character is
  // listed in all of these cases.
  for (auto c : std::vector<Case>{{nullptr, false}, {"1", true}, {"0", false}, {"2", false}}) {
    SCOPED_TRACE(c.tools ? c.tools : "none");
    // The row of the previous case has to go first, or the next one would meet two settings for
    // the same book.
    ASSERT_TRUE(conn().execute_batch("DELETE FROM book_tools;"));
    if (c.tools) {
      ASSERT_TRUE(conn().execute_batch(
          std::string("INSERT INTO book_tools (book_id, user_id, characters_enabled) VALUES ('b1', 'u1', ") +
          c.tools + ");"));
    }
    Json l = list();
    EXPECT_EQ(l["enabled"], c.enabled);
    EXPECT_EQ(l["characters"].size(), 1u);
  }
  // Unknown books, and the same book under another user, list nothing.
  EXPECT_EQ(store.ok("get_character_list", data({{"bookId", "nope"}})), R"({"characters":[],"enabled":false})");
  insert_raw("other", "", "", "u2");
  // The row of u2 lies in b1 too, so a count that stays at 1 shows the list filtering by user as
  // well as by book.
  EXPECT_EQ(list()["characters"].size(), 1u);
}

TEST_F(CharacterStore, ListReadsAgesByTheirText) {
  struct Case {
    std::optional<std::string> stored;  // clear text before encryption; nullopt: NULL
    bool encrypt;
    Json age;
  };
  // A text must parse whole as a signed 64-bit integer, or the age is 0 and not an error: "12abc"
  // and " 42" give 0. 9223372036854775808 is one above the largest value and gives 0, while
  // -9223372036854775808 is the smallest and is read exactly. One leading plus is accepted, but
  // "+-5" is not. NULL and an empty text mean no age, whether the empty text was encrypted or not.
  std::vector<Case> cases = {
      {"42", true, 42},       {"+42", true, 42},   {"007", true, 7},  {"-3", true, -3},
      {" 42", true, 0},       {"4.5", true, 0},    {"12abc", true, 0}, {"+", true, 0},
      {"", true, nullptr},    {"9223372036854775808", true, 0},
      {"-9223372036854775808", true, INT64_MIN},    {"+-5", true, 0},
      {std::nullopt, false, nullptr},              {"", false, nullptr},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    std::optional<std::string> value = c.stored;
    if (value && c.encrypt) value = enc(*value);
    // An empty optional is bound as NULL. The name and category are plain empty texts, which the
    // list reads without decrypting, so the age is what each row tests.
    ASSERT_TRUE(db::execute(conn(),
                            "INSERT INTO book_characters (character_id, book_id, user_id, "
                            "first_name, category, age) VALUES (?1, 'b1', 'u1', '', '', ?2)",
                            "a" + std::to_string(i), value));
  }
  Json l = list();
  ASSERT_EQ(l["characters"].size(), cases.size());
  for (const Json& ch : l["characters"]) {
    // The id carries the index of its case, a7 for case 7, so the check does not depend on the
    // order of the list.
    size_t i = std::stoul(ch["id"].get<std::string>().substr(1));
    SCOPED_TRACE(i);
    EXPECT_EQ(ch["age"], cases[i].age);
  }
}

TEST_F(CharacterStore, ListReadsNullAndEmptyColumnsAsEmptyValues) {
  // Synchronisation may leave any column but first_name and category NULL, and earlier versions
  // left their later columns NULL: the character is still listed.
  insert_raw("c1");
  // Empty texts are never decrypted; a stored empty status is kept.
  insert_raw("c2", ", last_name", ", ''");
  // This is the encryption of an empty text, not an empty column. It decrypts to "" and is shown
  // so, whereas the NULL status of c1 is shown as alive.
  ASSERT_TRUE(db::execute(conn(), "UPDATE book_characters SET status = ?1 WHERE character_id='c2'", enc("")));
  Json l = list();
  ASSERT_EQ(l["characters"].size(), 2u);
  EXPECT_EQ(l["characters"][0],
            Json::parse(R"({"id":"c1","name":"N-c1","lastName":"","nickname":"","age":null,"gender":"",)"
            R"("species":"","nationality":"","status":"alive","title":"","category":"cat",)"
            R"("image":"","role":"","biography":"","history":"","speechPattern":"",)"
            R"("catchphrase":"","residence":"","notes":"","color":"","seriesCharacterId":null})"));
  EXPECT_EQ(l["characters"][1]["status"], "");
}

TEST_F(CharacterStore, ListFailsWholeOnABadStoredValue) {
  create(form(), "c1");
  create(form(), "c2");
  insert_raw("c3", ", color", ", 'rouge'");  // clear text in an encrypted column
  // One bad value costs the whole list: c1 and c2 can be read, yet the answer is an error and not
  // a shorter list.
  EXPECT_EQ(store.err("get_character_list", data({{"bookId", "b1"}})),
            R"("Invalid encrypted data format, expected 'iv:data'")");
  // A later row that cannot be read at all wins over the value that does not decrypt.
  insert_raw("c4");
  // A blob is not accepted as text, so reading the row fails. That this error replaces the one for
  // c3 depends on the rows being read in full before decryption starts; decrypting row by row
  // would report c3 first.
  ASSERT_TRUE(db::execute(conn(), "UPDATE book_characters SET first_name = x'00' WHERE character_id='c4'"));
  EXPECT_EQ(store.err("get_character_list", data({{"bookId", "b1"}})),
            R"("Impossible de récupérer les personnages.")");
  // So does a text that is not UTF-8.
  ASSERT_TRUE(db::execute(conn(), "UPDATE book_characters SET first_name = CAST(x'c328' AS TEXT) WHERE character_id='c4'"));
  // The cast changes the type to text but keeps the bytes, and 28 cannot follow c3 in UTF-8.
  // Having the type right is therefore not enough for a row to be read.
  EXPECT_EQ(store.err("get_character_list", data({{"bookId", "b1"}})),
            R"("Impossible de récupérer les personnages.")");
  store.set_english(true);
  EXPECT_EQ(store.err("get_character_list", data({{"bookId", "b1"}})),
            R"("Unable to retrieve characters.")");
}

TEST_F(CharacterStore, ListChecksTheToolsThenTheKey) {
  add_book("empty");
  remove_key();
  // The book has no characters, so there is nothing to decrypt, and the missing key is still an
  // error.
  EXPECT_EQ(store.err("get_character_list", data({{"bookId", "empty"}})),
            R"("No encryption key for user u1")");
  // Now the key is missing and the switch is not a number. The tools error is the one reported, so
  // the tools are read before the key.
  ASSERT_TRUE(conn().execute_batch(
      "INSERT INTO book_tools (book_id, user_id, characters_enabled) VALUES ('empty', 'u1', 'x');"));
  EXPECT_EQ(store.err("get_character_list", data({{"bookId", "empty"}})),
            R"("Impossible de récupérer les paramètres des outils.")");
}

TEST_F(CharacterStore, UpdateRewritesTheTextsAndEntriesChangeThroughTheirOwnCommands) {
  add_series_character("sc1");
  Json f = form();
  f["age"] = 30;
  f["seriesCharacterId"] = "sc1";
  f["skills"] = Json::array({{{"name", "épée"}}, {{"name", "arc"}}});
  f["fears"] = Json::array({{{"name", "le noir"}}});
  create(f, "c1");
  // Kept to compare with the field after the update. The name itself does not change, so a
  // difference can come only from a new encryption.
  std::string old_first = *column(conn(), "first_name", "c1");
  // A small known time lets the test see the update's own stamp without waiting for the clock to
  // move on.
  ASSERT_TRUE(conn().execute_batch("UPDATE book_characters SET last_update = 5;"));

  // The form's lists are not read by the update: its entries stay as they are.
  Json g = form();
  g["id"] = "c1";
  g["name"] = "Élodie";  // unchanged text, new stored form
  g["status"] = "";
  g["role"] = "mentor";
  g["notes"] = "a changé";
  g["skills"] = Json::array();
  g["quotes"] = Json::array({{{"name", "ignorée"}}});
  EXPECT_EQ(store.ok("update_character", data({{"character", g}})), "true");
  EXPECT_NE(*column(conn(), "first_name", "c1"), old_first);
  EXPECT_GT(count(conn(), "SELECT last_update FROM book_characters"), 5);
  Json ch = list()["characters"][0];
  EXPECT_EQ(ch["name"], "Élodie");
  EXPECT_EQ(ch["role"], "mentor");
  EXPECT_EQ(ch["notes"], "a changé");
  EXPECT_EQ(ch["status"], "alive");
  EXPECT_EQ(ch["age"], nullptr);               // no age in the form removes the stored one
  EXPECT_EQ(ch["seriesCharacterId"], "sc1");  // no link in the form keeps the stored one
  // The two skills and the one fear are still there: the empty skills list removed nothing and the
  // quotes list added nothing.
  EXPECT_EQ(count(conn(), "SELECT COUNT(*) FROM book_characters_attributes"), 3);

  // Entries are added and removed one by one; a changed entry is a removal and an addition.
  Json groups = attributes("c1");
  // By the order of the form this is épée, so arc is the skill left after the removal below.
  std::string sword = groups[0]["values"][0]["id"];
  EXPECT_EQ(store.ok("add_character_attribute",
                     data({{"characterId", "c1"}, {"type", "skills"}, {"name", "épée longue"}, {"id", "a-1"}})),
            R"("a-1")");
  EXPECT_EQ(store.ok("delete_character_attribute",
                     data({{"attributeId", sword}, {"bookId", "b1"}, {"deletedAt", 10}})),
            "true");
  std::string quote = Json::parse(store.ok(
      "add_character_attribute", data({{"characterId", "c1"}, {"type", "quotes"}, {"name", "Non."}})));
  EXPECT_TRUE(std::regex_match(quote, kUuid));
  // The new sword joins arc in the skills group although the fear was stored before it, so a kind
  // is not split when other entries lie between. The quotes group, whose first entry came last,
  // stands at the end.
  EXPECT_EQ(attributes("c1").dump(),
            R"([{"type":"skills","values":[{"id":")" + groups[0]["values"][1]["id"].get<std::string>() +
                R"(","name":"arc"},{"id":"a-1","name":"épée longue"}]},)"
                R"({"type":"fears","values":[{"id":")" + groups[1]["values"][0]["id"].get<std::string>() +
                R"(","name":"le noir"}]},{"type":"quotes","values":[{"id":")" + quote +
                R"(","name":"Non."}]}])");

  // A link in the form replaces the stored one, the empty text included.
  add_series_character("");
  g["seriesCharacterId"] = "";
  g["age"] = -2;
  EXPECT_EQ(store.ok("update_character", data({{"character", g}})), "true");
  ch = list()["characters"][0];
  EXPECT_EQ(ch["seriesCharacterId"], "");
  EXPECT_EQ(ch["age"], -2);
}

TEST_F(CharacterStore, UpdateOfNoCharacterAnswersFalse) {
  insert_raw("theirs", "", "", "u2");
  // A rewrite would change the stored field even for an equal text, so finding the same field
  // later proves that nothing was written.
  std::string before = *column(conn(), "first_name", "theirs");
  Json f = form();
  EXPECT_EQ(store.ok("update_character", data({{"character", f}})), "false");  // no id
  f["id"] = "nope";
  EXPECT_EQ(store.ok("update_character", data({{"character", f}})), "false");
  // The character exists but belongs to u2; u1 gets the same false as for an id that is not there.
  f["id"] = "theirs";
  EXPECT_EQ(store.ok("update_character", data({{"character", f}})), "false");
  EXPECT_EQ(*column(conn(), "first_name", "theirs"), before);
  // The key comes first, even for a form without id.
  remove_key();
  f.erase("id");
  EXPECT_EQ(store.err("update_character", data({{"character", f}})), R"("No encryption key for user u1")");
}

TEST_F(CharacterStore, AttributesAreGroupedByTheirExactKind) {
  create(form(), "c1");
  auto add = [&](const std::string& type, const std::string& name) {
    return store.ok("add_character_attribute", data({{"characterId", "c1"}, {"type", type}, {"name", name}}));
  };
  // Five additions make three groups: letter case separates physical from Physical, and a kind
  // unknown to the form gets its own group. The name "grande" is kept twice under physical with
  // two ids, and an empty name is an entry like the others.
  add("physical", "grande");
  add("Physical", "grande");
  add("physical", "");
  add("physical", "grande");
  add("hobbies", "échecs");  // a kind outside the eighteen
  // The groups appear in the order in which their kinds were first added.
  Json groups = attributes("c1");
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0]["type"], "physical");
  ASSERT_EQ(groups[0]["values"].size(), 3u);
  EXPECT_EQ(groups[0]["values"][1]["name"], "");
  EXPECT_NE(groups[0]["values"][0]["id"], groups[0]["values"][2]["id"]);
  EXPECT_EQ(groups[1]["type"], "Physical");
  EXPECT_EQ(groups[2]["type"], "hobbies");
  // Every stored value is an encrypted field, the empty one too.
  EXPECT_EQ(count(conn(), "SELECT COUNT(*) FROM book_characters_attributes WHERE length(attribute_value) < 65"), 0);

  // Nothing to list: no entries, no such character, another user's character.
  create(form(), "c2");
  insert_raw("theirs", "", "", "u2");
  ASSERT_TRUE(db::execute(conn(),
                          "INSERT INTO book_characters_attributes (attr_id, character_id, user_id, "
                          "attribute_name, attribute_value) VALUES ('t1', 'theirs', 'u2', ?1, ?1)",
                          enc("skills")));
  // The entry of u2 does exist, so its absence here comes from the user filter. The caller cannot
  // tell these three cases apart.
  for (const char* id : {"c2", "nope", "theirs"}) EXPECT_EQ(attributes(id), Json::array()) << id;
}

TEST_F(CharacterStore, AddingAnAttributeNeedsANewIdAndACharacter) {
  create(form(), "c1");
  auto args = data({{"characterId", "c1"}, {"type", "goals"}, {"name", "régner"}, {"id", "g1"}});
  EXPECT_EQ(store.ok("add_character_attribute", args), R"("g1")");
  std::string stored = db::query_one(conn(), "SELECT attribute_value FROM book_characters_attributes",
                                     [](db::Row& r) { return r.text(0); }).value();
  auto again = data({{"characterId", "c1"}, {"type", "goals"}, {"name", "autre"}, {"id", "g1"}});
  EXPECT_EQ(store.err("add_character_attribute", again), R"("Impossible d'ajouter l'attribut.")");
  EXPECT_EQ(dec(stored), "régner");
  store.set_english(true);
  // No id is given, so a fresh one is used and the unknown character is what makes the insert
  // fail.
  EXPECT_EQ(store.err("add_character_attribute", data({{"characterId", "nope"}, {"type", "goals"}, {"name", "x"}})),
            R"("Unable to add attribute.")");
}

TEST_F(CharacterStore, AttributeListingFailsWholeOnABadStoredEntry) {
  create(form(), "c1");
  // The kind is spliced in as an SQL expression, so the caller supplies the quotes, or a blob
  // literal. The value is an empty text throughout.
  auto put = [&](const std::string& id, const std::string& name_sql) {
    ASSERT_TRUE(conn().execute_batch("INSERT INTO book_characters_attributes (attr_id, character_id, "
                                     "user_id, attribute_name, attribute_value) VALUES ('" + id +
                                     "', 'c1', 'u1', " + name_sql + ", '');"));
  };
  // The empty value is read as an empty name without decryption. The kind gets no such leniency:
  // the empty one stored next as "bad" gives the format error and fails the listing of the sound
  // entry too.
  put("ok", "'" + enc("skills") + "'");
  EXPECT_EQ(attributes("c1").dump(), R"([{"type":"skills","values":[{"id":"ok","name":""}]}])");
  put("bad", "''");
  EXPECT_EQ(store.err("get_character_attributes", data({{"characterId", "c1"}})),
            R"("Invalid encrypted data format, expected 'iv:data'")");
  ASSERT_TRUE(conn().execute_batch("UPDATE book_characters_attributes SET attribute_name = x'01' WHERE attr_id='bad';"));
  EXPECT_EQ(store.err("get_character_attributes", data({{"characterId", "c1"}})),
            R"("Impossible de récupérer les attributs.")");
  store.set_english(true);
  EXPECT_EQ(store.err("get_character_attributes", data({{"characterId", "c1"}})),
            R"("Unable to retrieve attributes.")");
  remove_key();
  // The character "none" has no entries, yet the key error comes back, so the key is fetched even
  // when there is nothing to decrypt.
  EXPECT_EQ(store.err("get_character_attributes", data({{"characterId", "none"}})),
            R"("No encryption key for user u1")");
  EXPECT_EQ(store.err("add_character_attribute", data({{"characterId", "c1"}, {"type", "a"}, {"name", "b"}})),
            R"("No encryption key for user u1")");
}

TEST_F(CharacterStore, DeletingACharacterRemovesItsEntriesAndRecordsOneDeletion) {
  Json f = form();
  f["items"] = Json::array({{{"name", "a"}}, {{"name", "b"}}, {{"name", "c"}}});
  create(f, "c1");
  create(form(), "c2");
  auto del = [&](const std::string& id, int64_t at) {
    return store.ok("delete_character", data({{"characterId", id}, {"bookId", "b1"}, {"deletedAt", at}}));
  };
  EXPECT_EQ(del("c1", 1700000000123), "true");
  EXPECT_EQ(count(conn(), "SELECT COUNT(*) FROM book_characters"), 1);
  // The three entries went with c1, and c2 had none of its own.
  EXPECT_EQ(count(conn(), "SELECT COUNT(*) FROM book_characters_attributes"), 0);
  // The entries leave no records of their own; the one for the character stands for them. The time
  // is returned exactly as it was sent.
  const std::string record =
      R"([{"table_name":"book_characters","entity_id":"c1","book_id":"b1","deleted_at":1700000000123}])";
  EXPECT_EQ(store.ok("get_tombstones_since", R"({"since":0})"), record);
  // Gone already: false, and the record keeps its time.
  EXPECT_EQ(del("c1", 5), "false");
  EXPECT_EQ(store.ok("get_tombstones_since", R"({"since":0})"), record);
  // Another user's character is not deleted.
  insert_raw("theirs", "", "", "u2");
  EXPECT_EQ(del("theirs", 6), "false");
  EXPECT_EQ(count(conn(), "SELECT COUNT(*) FROM book_characters WHERE character_id='theirs'"), 1);
  // Stored again (by synchronisation, say) and deleted again: the one record takes the new time.
  create(form(), "c1");
  // Afterwards there is still one record, and its time goes from 1700000000123 down to 7, so the
  // latest deletion wins even with a smaller time. The refused deletion of "theirs" left no
  // record.
  EXPECT_EQ(del("c1", 7), "true");
  EXPECT_EQ(store.ok("get_tombstones_since", R"({"since":0})"),
            R"([{"table_name":"book_characters","entity_id":"c1","book_id":"b1","deleted_at":7}])");
}

TEST_F(CharacterStore, DeletingAnAttributeRecordsItsDeletion) {
  Json f = form();
  f["flaws"] = Json::array({{{"name", "orgueil"}}, {{"name", "colère"}}});
  create(f, "c1");
  std::string id = attributes("c1")[0]["values"][0]["id"];
  // A negative time is accepted and kept. Asking from -10 finds the record, since -5 lies after
  // it.
  auto args = data({{"attributeId", id}, {"bookId", "b1"}, {"deletedAt", -5}});
  EXPECT_EQ(store.ok("delete_character_attribute", args), "true");
  EXPECT_EQ(store.ok("delete_character_attribute", args), "false");
  EXPECT_EQ(store.ok("get_tombstones_since", R"({"since":-10})"),
            R"([{"table_name":"book_characters_attributes","entity_id":")" + id +
                R"(","book_id":"b1","deleted_at":-5}])");
  // Of the two flaws one is left, so the deletion took the entry and not its whole group.
  EXPECT_EQ(attributes("c1")[0]["values"].size(), 1u);
}

TEST_F(CharacterStore, ADeletionThatCannotBeRecordedDeletesNothing) {
  Json f = form();
  f["goals"] = Json::array({{{"name", "a"}}, {{"name", "b"}}});
  create(f, "c1");
  std::string attr = attributes("c1")[0]["values"][0]["id"];
  // The deletion and its record stand or fall together. When the record cannot be inserted, the
  // character and both entries must still be there, which the counts of 1 and 2 confirm.
  ASSERT_TRUE(conn().execute_batch("CREATE TRIGGER full BEFORE INSERT ON removed_items "
                                   "BEGIN SELECT RAISE(ABORT, 'full'); END;"));
  EXPECT_EQ(store.err("delete_character", data({{"characterId", "c1"}, {"bookId", "b1"}, {"deletedAt", 1}})),
            R"("Impossible d'enregistrer la suppression.")");
  store.set_english(true);
  EXPECT_EQ(store.err("delete_character_attribute", data({{"attributeId", attr}, {"bookId", "b1"}, {"deletedAt", 1}})),
            R"("Unable to record deletion.")");
  EXPECT_EQ(count(conn(), "SELECT COUNT(*) FROM book_characters"), 1);
  EXPECT_EQ(count(conn(), "SELECT COUNT(*) FROM book_characters_attributes"), 2);

  // A failing character delete keeps its entries too.
  ASSERT_TRUE(conn().execute_batch("DROP TRIGGER full; CREATE TRIGGER keep BEFORE DELETE ON book_characters "
                                   "BEGIN SELECT RAISE(ABORT, 'kept'); END;"));
  EXPECT_EQ(store.err("delete_character", data({{"characterId", "c1"}, {"bookId", "b1"}, {"deletedAt", 1}})),
            R"("Unable to delete character.")");
  // The same holds when the character row itself refuses to go: both entries remain, and no record
  // is left for a deletion that did not happen.
  EXPECT_EQ(count(conn(), "SELECT COUNT(*) FROM book_characters_attributes"), 2);
  EXPECT_EQ(store.ok("get_tombstones_since", R"({"since":0})"), "[]");
}

// Every operation's own failure, in both languages.
TEST_F(CharacterStore, OperationFailuresSpeakTheSessionLanguage) {
  create(form(), "c1");
  ASSERT_TRUE(db::execute(conn(),
                          "INSERT INTO book_characters_attributes (attr_id, character_id, user_id, "
                          "attribute_name, attribute_value) VALUES ('a1', 'c1', 'u1', ?1, ?1)",
                          enc("skills")));
  Json f = form();
  f["id"] = "c1";
  // The order of the batch matters. The blobs that make the reads fail are written before the
  // update trigger exists, which would otherwise abort the first statement. The triggers then make
  // inserts, character updates and deletes fail.
  ASSERT_TRUE(conn().execute_batch(
      "UPDATE book_characters SET first_name = x'00';"
      "UPDATE book_characters_attributes SET attribute_value = x'00';"
      "CREATE TRIGGER i1 BEFORE INSERT ON book_characters BEGIN SELECT RAISE(ABORT, 'no'); END;"
      "CREATE TRIGGER i2 BEFORE INSERT ON book_characters_attributes BEGIN SELECT RAISE(ABORT, 'no'); END;"
      "CREATE TRIGGER u1 BEFORE UPDATE ON book_characters BEGIN SELECT RAISE(ABORT, 'no'); END;"
      "CREATE TRIGGER d1 BEFORE DELETE ON book_characters BEGIN SELECT RAISE(ABORT, 'no'); END;"
      "CREATE TRIGGER d2 BEFORE DELETE ON book_characters_attributes BEGIN SELECT RAISE(ABORT, 'no'); END;"));
  struct Case {
    std::string cmd;
    Json payload;
    std::string fr, en;
  };
  // The update and delete cases must name rows that exist and belong to u1. Their triggers fire
  // per matching row, so with an unknown id the command would answer false instead of failing.
  std::vector<Case> cases = {
      {"get_character_list", {{"bookId", "b1"}}, "Impossible de récupérer les personnages.",
       "Unable to retrieve characters."},
      {"get_character_attributes", {{"characterId", "c1"}}, "Impossible de récupérer les attributs.",
       "Unable to retrieve attributes."},
      {"create_character", {{"character", form()}, {"bookId", "b1"}}, "Impossible d'ajouter le personnage.",
       "Unable to add character."},
      {"add_character_attribute", {{"characterId", "c1"}, {"type", "arc"}, {"name", "x"}},
       "Impossible d'ajouter l'attribut.", "Unable to add attribute."},
      {"update_character", {{"character", f}}, "Impossible de mettre à jour le personnage.",
       "Unable to update character."},
      {"delete_character", {{"characterId", "c1"}, {"bookId", "b1"}, {"deletedAt", 1}},
       "Impossible de supprimer le personnage.", "Unable to delete character."},
      {"delete_character_attribute", {{"attributeId", "a1"}, {"bookId", "b1"}, {"deletedAt", 1}},
       "Impossible de supprimer l'attribut.", "Unable to delete attribute."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd);
    // The failed request changes nothing, so the same payload can be sent again in the other
    // language.
    store.set_english(false);
    EXPECT_EQ(store.err(c.cmd, data(c.payload)), q(c.fr));
    store.set_english(true);
    EXPECT_EQ(store.err(c.cmd, data(c.payload)), q(c.en));
  }
}

TEST_F(CharacterStore, AnInsertThatWritesNoRowIsReportedAsSuch) {
  // RAISE(IGNORE) skips the row without an SQL error, so the insert succeeds and writes nothing.
  // The command has to notice that no row was written, and it answers with a different message
  // from the one for a refused insert.
  ASSERT_TRUE(conn().execute_batch(
      "CREATE TRIGGER skip BEFORE INSERT ON book_characters BEGIN SELECT RAISE(IGNORE); END;"));
  auto args = data({{"character", form()}, {"bookId", "b1"}});
  EXPECT_EQ(store.err("create_character", args), R"("Une erreur s'est produite lors de l'ajout du personnage.")");
  store.set_english(true);
  EXPECT_EQ(store.err("create_character", args), R"("Error adding character.")");
  ASSERT_TRUE(conn().execute_batch(
      "DROP TRIGGER skip; CREATE TRIGGER skip BEFORE INSERT ON book_characters_attributes "
      "BEGIN SELECT RAISE(IGNORE); END;"));
  // The trigger now sits on the entries table. This creation still passes because the lists of the
  // form are empty and no entry is inserted.
  create(form(), "c1");
  auto attr = data({{"characterId", "c1"}, {"type", "arc"}, {"name", "x"}});
  EXPECT_EQ(store.err("add_character_attribute", attr), R"("Error adding attribute.")");
  store.set_english(false);
  EXPECT_EQ(store.err("add_character_attribute", attr),
            R"("Une erreur s'est produite lors de l'ajout de l'attribut.")");
}

TEST_F(CharacterStore, TheFrameChecksArgumentsThenSessionThenStore) {
  create(form(), "c1");
  // The array form reads like the object form; other keys are ignored.
  EXPECT_EQ(store.ok("get_character_list", R"({"data":["b1"],"other":1})"),
            store.ok("get_character_list", R"({"data":{"bookId":"b1","zzz":[1]}})"));
  // A missing data key and a null one are told apart: the first names the key, the second the type
  // that was expected.
  EXPECT_EQ(store.err("delete_character", "{}"),
            q("invalid args `data` for command `delete_character`: command delete_character missing "
              "required key data"));
  EXPECT_EQ(store.err("get_character_list", R"({"data":null})"),
            q("invalid args `data` for command `get_character_list`: invalid type: null, expected "
              "struct GetCharacterListData"));
  // Signed in, but the store was closed.
  store.ok("remove_token");
  EXPECT_EQ(store.err("get_character_list", R"({"data":["b1"]})"),
            R"("Invalid parameter name: No database connection for user: u1")");
}

// Does without the fixture, whose setup would sign a user in. The payloads are complete, in array
// form, so they pass the argument check and the missing session is what gets reported.
TEST(CharacterCommands, NeedASignedInUser) {
  TestStore store;
  // In the array form the values stand in the order of the fields, and the null holds the place of
  // the optional id.
  for (auto [cmd, payload] : std::vector<std::pair<const char*, const char*>>{
           {"get_character_list", R"(["b1"])"},
           {"get_character_attributes", R"(["c1"])"},
           {"add_character_attribute", R"(["c1","skills","x",null])"},
           {"delete_character", R"(["c1","b1",0])"},
           {"delete_character_attribute", R"(["a1","b1",0])"}}) {
    EXPECT_EQ(store.err(cmd, std::string(R"({"data":)") + payload + "}"),
              R"("No user session. Please log in first.")")
        << cmd;
  }
}

}  // namespace
}  // namespace pennox::testing
