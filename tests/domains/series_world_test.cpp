// The series world commands: worlds with five texts and elements of twelve kinds (codes 0 to
// 11), one world name per series, rewrites that clear what they leave out, and the element delete
// with its deletion record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deletions/repo.h"
#include "helpers/crypto.h"
#include "helpers/field_cipher.h"
#include "helpers/json_read.h"
#include "platform/credential_store.h"
#include "support/test_store.h"

namespace pennox::testing {
namespace {

// The position in this list is the element type code: 0 is laws, 3 is customs, 11 is
// importantCharacters. The order is also that of the keys in the list answer, so moving an entry
// breaks the text comparison below.
const std::vector<std::string> kLists = {
    "laws",      "biomes",   "issues", "customs",      "kingdoms",      "climate",
    "resources", "wildlife", "arts",   "ethnicGroups", "socialClasses", "importantCharacters"};

// The tests go through the commands by name with JSON arguments, and look into the tables directly
// where the answer cannot show how a value is stored.
class SeriesWorlds : public ::testing::Test {
 protected:
  void SetUp() override {
    store.sign_in();
    add_series("s1");
  }
  db::Connection& c() { return store.conn(); }
  void add_series(const std::string& id) {
    // The series row only: no user row is needed for it here.
    ASSERT_TRUE(c().execute_batch("PRAGMA foreign_keys=OFF"));
    // The owner u1 is the user whose key and rows the commands below work with; rows that belong
    // to somebody else are inserted by hand as u2.
    ASSERT_TRUE(db::execute(c(),
                            "INSERT INTO book_series (series_id, user_id, name, hashed_name) "
                            "VALUES (?1, 'u1', 'n', 'h')",
                            id));
    // Without enforcement switched back on, AMissingParentFailsWithTheInsertMessage would see its
    // orphan rows accepted.
    ASSERT_TRUE(c().execute_batch("PRAGMA foreign_keys=ON"));
  }
  // Returns the new world's id, taken out of its JSON quotes by the parser. A failed call is
  // recorded with EXPECT, since ASSERT cannot be used in a function that returns a value, and
  // gives an empty id.
  std::string add_world(const std::string& series, const std::string& name) {
    auto r = store.call("add_series_world",
                        R"({"data":{"seriesId":)" + q(series) + R"(,"name":)" + q(name) + "}}");
    EXPECT_TRUE(r.ok) << r.json;
    return r.ok ? json::parse(r.json).value().get<std::string>() : "";
  }
  // The description is passed as JSON text and not as a plain string, so that a caller can send
  // null, "" or a quoted text. The payload is the array form: world, type, name, description.
  std::string add_element(const std::string& world, int64_t type, const std::string& name,
                          const std::string& description_json = "null") {
    return json::parse(store.ok("add_series_world_element",
                                R"({"data":[)" + q(world) + "," + std::to_string(type) + "," +
                                    q(name) + "," + description_json + "]}"))
        .value()
        .get<std::string>();
  }
  // The parsed answer sorts its keys, so this helper serves for looking up values; a test of the
  // key order has to compare the raw text.
  nlohmann::json list(const std::string& series = "s1") {
    return json::parse(store.ok("get_series_world_list", R"({"data":[)" + q(series) + "]}"))
        .value();
  }
  // Reads the first column of the first row, so the statement must yield one number.
  int64_t count(const std::string& sql) {
    return db::query_one(c(), sql, [](db::Row& r) { return r.i64(0); }).value();
  }
  TestStore store;
};

TEST_F(SeriesWorlds, ElementsOfTheTwelveKindsFallIntoTheirLists) {
  std::string w = add_world("s1", "Aster");
  std::vector<std::string> ids;
  // Odd codes get the description "D" and even codes get null, so both cases occur among the
  // lists. For example code 3 makes "E3" with "D", and code 4 makes "E4" without a description.
  for (int64_t code = 0; code < 12; ++code)
    ids.push_back(add_element(w, code, "E" + std::to_string(code), code % 2 ? R"("D")" : "null"));
  // A second element of kind 0 shows that a list holds several elements, here in the order they
  // were added. Its empty description has to read the same as one left out.
  std::string second_law = add_element(w, 0, "Law two", R"("")");
  // Codes outside 0 to 11 are stored and listed nowhere.
  add_element(w, 12, "Twelve");
  add_element(w, -1, "Minus");
  // Twelve kinds, the second law and the two codes out of range: 12 + 1 + 2 = 15 rows.
  EXPECT_EQ(count("SELECT COUNT(*) FROM series_world_elements"), 15);

  // The expected answer is put together as text because the order of the keys is part of what is
  // checked.
  std::string expected =
      R"([{"id":")" + w +
      R"(","name":"Aster","history":"","politics":"","economy":"","religion":"","languages":"")";
  for (size_t code = 0; code < 12; ++code) {
    // For code 1 this adds the key "biomes" and an opened array with the element "E1" and the
    // description "D". The bracket is closed further down, after the extra law has had its chance
    // to be added.
    expected += ",\"" + kLists[code] + "\":[{\"id\":\"" + ids[code] + "\",\"name\":\"E" +
                std::to_string(code) + "\",\"description\":\"" + (code % 2 ? "D" : "") + "\"}";
    if (code == 0)
      expected += R"(,{"id":")" + second_law + R"(","name":"Law two","description":""})";
    expected += "]";
  }
  expected += "}]";
  // The object form of the payload is used here, while the list helper sends the array form; both
  // must be accepted.
  EXPECT_EQ(store.ok("get_series_world_list", R"({"data":{"seriesId":"s1"}})"), expected);

  // Stored: the type code unchanged, the digest of the name, NULL for a description left out.
  auto row =
      db::query_one(
          c(),
          "SELECT element_type, original_name, description IS NULL FROM series_world_elements "
          "WHERE element_id = ?1",
          [](db::Row& r) {
            // The three columns are joined with bars into one text. The last is the result of IS
            // NULL, which SQLite gives as 1 or 0.
            return std::to_string(r.i64(0)) + "|" + r.text(1) + "|" + std::to_string(r.i64(2));
          },
          ids[4])
          .value();
  // Code 4 is even, so E4 was sent with a null description and the last part is 1.
  EXPECT_EQ(row, "4|" + helpers::hash_name("E4") + "|1");
}

// A series without worlds and a series that does not exist give the same answer, an empty array.
TEST_F(SeriesWorlds, AWorldWithoutElementsListsTwelveEmptyLists) {
  EXPECT_EQ(store.ok("get_series_world_list", R"({"data":["s1"]})"), "[]");
  EXPECT_EQ(store.ok("get_series_world_list", R"({"data":["unknown"]})"), "[]");
  std::string w = add_world("s1", "Bare");
  auto l = list();
  ASSERT_EQ(l.size(), 1u);
  // Id and name, five texts and twelve lists make 2 + 5 + 12 = 19 keys. The lists are present even
  // when nothing is in them.
  EXPECT_EQ(l[0].size(), 19u);
  for (const auto& key : kLists) EXPECT_EQ(l[0][key].dump(), "[]") << key;
}

TEST_F(SeriesWorlds, AnUpdateRewritesEveryTextAndClearsWhatItLeavesOut) {
  std::string w = add_world("s1", "Old");
  // The payload covers the three ways of giving no text: politics is empty, religion is null, and
  // languages is not mentioned at all.
  EXPECT_EQ(
      store.ok(
          "update_series_world",
          R"({"data":{"worldId":)" + q(w) +
              R"(,"world":{"name":"New","history":"H","politics":"","economy":"E","religion":null}}})"),
      "true");
  auto l = list();
  EXPECT_EQ(l[0]["name"], "New");
  EXPECT_EQ(l[0]["history"], "H");
  // Politics was sent as "" and religion as null, but the answer shows "" for both. The difference
  // can be seen only in the table, which is read next.
  EXPECT_EQ(l[0]["politics"], "");
  EXPECT_EQ(l[0]["economy"], "E");
  EXPECT_EQ(l[0]["religion"], "");
  EXPECT_EQ(l[0]["languages"], "");
  // An empty text is stored encrypted, one left out as NULL; the digest follows the new name.
  helpers::FieldCipher cipher(store.key());
  auto stored =
      db::query_one(
          c(), "SELECT politics, religion IS NULL, hashed_name FROM series_worlds",
          [](db::Row& r) {
            return std::vector<std::string>{r.text(0), std::to_string(r.i64(1)), r.text(2)};
          })
          .value();
  // Decrypting the column to "" shows that it holds a real cipher text; a column holding an empty
  // string would not have the 'iv:data' form.
  EXPECT_EQ(cipher.decrypt(stored[0]).value(), "");
  EXPECT_EQ(stored[1], "1");
  EXPECT_EQ(stored[2], helpers::hash_name("New"));

  // The nested record in its array form; only a name clears the five texts.
  EXPECT_EQ(store.ok("update_series_world",
                     R"({"data":[)" + q(w) + R"(,["Only",null,null,null,null,null]]})"),
            "true");
  // The history "H", the empty politics and the economy "E" of the first rewrite have to be gone,
  // since an update does not merge with what is stored.
  EXPECT_EQ(count("SELECT COUNT(*) FROM series_worlds WHERE history IS NULL AND politics IS NULL "
                  "AND economy IS NULL"),
            1);
  EXPECT_EQ(list()[0]["name"], "Only");

  ASSERT_TRUE(db::execute(c(),
                          "INSERT INTO series_worlds (world_id, series_id, user_id, name, "
                          "hashed_name) VALUES ('theirs', 's1', 'u2', 'x', 'h')"));
  // A world of another user and a world that does not exist give the same answer, false, so a
  // caller cannot tell the two apart.
  EXPECT_EQ(store.ok("update_series_world", R"({"data":["theirs",{"name":"X"}]})"), "false");
  EXPECT_EQ(store.ok("update_series_world", R"({"data":["unknown",{"name":"X"}]})"), "false");
  // The name was inserted as the plain text 'x'. A successful update would have replaced it with a
  // cipher text, so finding it again shows that the row was not touched.
  EXPECT_EQ(count("SELECT COUNT(*) FROM series_worlds WHERE name = 'x'"), 1);
}

// The rule holds within one series and is checked when a world is added, not when one is renamed.
TEST_F(SeriesWorlds, OneWorldNamePerSeries) {
  add_world("s1", "Aster");
  // The comparison ignores upper and lower case and the spaces around the name, so "  aSTER "
  // collides with "Aster". The refusal is checked in both languages.
  for (const std::string name : {"Aster", "  aSTER ", "ASTER"}) {
    store.set_english(false);
    EXPECT_EQ(store.err("add_series_world", R"({"data":["s1",)" + q(name) + "]}"),
              q("Un monde avec ce nom existe déjà."));
    store.set_english(true);
    EXPECT_EQ(store.err("add_series_world", R"({"data":["s1",)" + q(name) + "]}"),
              q("A world with this name already exists."));
  }
  // Six refused attempts have left the single row of the first add.
  EXPECT_EQ(count("SELECT COUNT(*) FROM series_worlds"), 1);
  add_series("s2");
  add_world("s2", "Aster");  // another series: accepted

  // An empty name is a name too.
  add_world("s1", "");
  // The three spaces are trimmed away, which leaves the empty name that was just taken.
  EXPECT_EQ(store.err("add_series_world", R"({"data":["s1","   "]})"),
            q("A world with this name already exists."));

  // A rename takes no check; a third world of that name is then refused.
  std::string b = add_world("s1", "Borealis");
  EXPECT_EQ(store.ok("update_series_world", R"({"data":[)" + q(b) + R"(,{"name":"Aster"}]})"),
            "true");
  EXPECT_EQ(store.err("add_series_world", R"({"data":["s1","Aster"]})"),
            q("A world with this name already exists."));
  add_world("s1", "Borealis");  // the name is free again
}

TEST_F(SeriesWorlds, AMissingParentFailsWithTheInsertMessage) {
  // The duplicate check finds nothing in an unknown series, so it is the insert that fails, and
  // its message is the one returned.
  EXPECT_EQ(store.err("add_series_world", R"({"data":["nope","W"]})"),
            q("Impossible d'ajouter le monde."));
  EXPECT_EQ(store.err("add_series_world_element", R"({"data":["nope",1,"E",null]})"),
            q("Impossible d'ajouter l'élément."));
  store.set_english(true);
  EXPECT_EQ(store.err("add_series_world", R"({"data":["nope","W"]})"), q("Unable to add world."));
  EXPECT_EQ(store.err("add_series_world_element",
                      R"({"data":{"worldId":"nope","elementType":1,"name":"E"}})"),
            q("Unable to add element."));
  // The two counts are added inside one statement, so the result is 0 only if neither table
  // received a row.
  EXPECT_EQ(count("SELECT (SELECT COUNT(*) FROM series_worlds) + (SELECT COUNT(*) FROM "
                  "series_world_elements)"),
            0);
}

// The first delete removes the row and leaves one deletion record; a repeated delete must not add
// a second record or change the time of the first.
TEST_F(SeriesWorlds, DeletingAnElementRecordsItOnce) {
  std::string w = add_world("s1", "W");
  std::string e = add_element(w, 3, "Feast");
  std::string kept = add_element(w, 3, "Fast");
  EXPECT_EQ(store.ok("delete_series_world_element",
                     R"({"data":{"elementId":)" + q(e) + R"(,"deletedAt":1234}})"),
            "true");
  // The row is already gone, so the answer is false, and the time 999 must not show up in the
  // records read below.
  EXPECT_EQ(store.ok("delete_series_world_element", R"({"data":[)" + q(e) + ",999]}"), "false");
  // Type 3 is the customs list. The other element of the same kind stays, so the delete went by
  // id.
  auto customs = list()[0]["customs"];
  ASSERT_EQ(customs.size(), 1u);
  EXPECT_EQ(customs[0]["id"], kept);
  // The record carries the time 1234 of the request, not the time of the call. Its book id is
  // null, as the element belongs to a series.
  EXPECT_EQ(store.ok("get_tombstones_since", R"({"since":0})"),
            R"([{"table_name":"series_world_elements","entity_id":")" + e +
                R"(","book_id":null,"deleted_at":1234}])");
  // The record has an id of its own, distinct from the id of the element it stands for.
  EXPECT_EQ(count("SELECT COUNT(*) FROM removed_items WHERE removal_id <> entity_id AND entity_id = '" + e + "'"), 1);

  // The element belongs to u2 although it sits in a world of u1. The owner of the element decides,
  // so the delete is refused with false.
  ASSERT_TRUE(db::execute(
      c(), "INSERT INTO series_world_elements VALUES ('theirs', ?1, 'u2', 1, 'x', 'h', NULL, 0)",
      w));
  EXPECT_EQ(store.ok("delete_series_world_element", R"({"data":["theirs",1]})"), "false");
  EXPECT_EQ(store.ok("delete_series_world_element", R"({"data":["unknown",1]})"), "false");
  // The two refused deletes wrote no record; the one counted here is that of the first delete.
  EXPECT_EQ(count("SELECT COUNT(*) FROM removed_items"), 1);
}

TEST_F(SeriesWorlds, AnElementDeleteThatCannotBeRecordedDeletesNothing) {
  std::string w = add_world("s1", "W");
  std::string e = add_element(w, 3, "Feast");
  // The trigger makes any insert into the deletion records fail, which stands for a store that
  // cannot write the record.
  ASSERT_TRUE(db::execute(c(), "CREATE TRIGGER refuse BEFORE INSERT ON removed_items "
                               "BEGIN SELECT RAISE(ABORT, 'full'); END"));
  EXPECT_EQ(store.err("delete_series_world_element", R"({"data":[)" + q(e) + ",5]}"),
            q("Impossible d'enregistrer la suppression."));
  // The delete and its record succeed or fail together. An element removed without a record would
  // be unknown to whoever reads the deletions later.
  EXPECT_EQ(count("SELECT COUNT(*) FROM series_world_elements"), 1);
}

TEST_F(SeriesWorlds, ADamagedElementFailsTheListEvenWhenItsKindIsUnknown) {
  std::string w = add_world("s1", "W");
  // The name 'plain' is not in the encrypted format, and type 99 has no list. The failure below
  // shows that elements are decrypted before their type decides whether they are listed.
  ASSERT_TRUE(db::execute(
      c(), "INSERT INTO series_world_elements VALUES ('bad', ?1, 'u1', 99, 'plain', 'h', NULL, 0)",
      w));
  EXPECT_EQ(store.err("get_series_world_list", R"({"data":["s1"]})"),
            q("Invalid encrypted data format, expected 'iv:data'"));
}

// The stored names are encrypted, yet a duplicate is found without the key. The check must
// therefore keep to what can be compared without decrypting.
TEST_F(SeriesWorlds, TheDuplicateCheckComesBeforeTheKey) {
  add_world("s1", "W");
  ASSERT_TRUE(platform::credential_store().remove("encryption_key:u1"));
  EXPECT_EQ(store.err("add_series_world", R"({"data":["s1","w"]})"),
            q("Un monde avec ce nom existe déjà."));
  const std::string error = q("No encryption key for user u1");
  // "Other" passes the duplicate check, so the call gets as far as the key and fails there.
  EXPECT_EQ(store.err("add_series_world", R"({"data":["s1","Other"]})"), error);
  // The series has nothing to decrypt, but the key is still required before an empty list is
  // returned. In the same way the update and the element add below report the key and not the
  // unknown id.
  EXPECT_EQ(store.err("get_series_world_list", R"({"data":["empty"]})"), error);
  EXPECT_EQ(store.err("update_series_world", R"({"data":["x",{"name":"n"}]})"), error);
  EXPECT_EQ(store.err("add_series_world_element", R"({"data":["x",1,"n",null]})"), error);
}

// This test uses no fixture because nobody may be signed in: a payload that passes its checks then
// ends at the session error.
TEST(SeriesWorldCommands, PayloadErrorsComeBeforeTheSession) {
  TestStore store;
  // Builds the fixed start of a payload error for one command; the cases add only the reason.
  auto pre = [](const std::string& cmd) {
    return "invalid args `data` for command `" + cmd + "`: ";
  };
  struct Case {
    std::string cmd, args, error;
  };
  // The array form must spell out its optional values: five entries where six are expected is an
  // error, while the object form may leave them out. A whole number written as 2.0 counts as
  // floating point and is refused.
  const std::vector<Case> cases = {
      {"update_series_world", R"({"data":{"worldId":"w","world":{}}})",
       pre("update_series_world") + "missing field `name`"},
      {"update_series_world", R"({"data":{"worldId":"w","world":null}})",
       pre("update_series_world") + "invalid type: null, expected struct SeriesWorldUpdateProps"},
      {"update_series_world", R"({"data":{"world":{"name":"n"}}})",
       pre("update_series_world") + "missing field `worldId`"},
      {"update_series_world", R"({"data":["w",["n",null,null,null,null]]})",
       pre("update_series_world") +
           "invalid length 5, expected struct SeriesWorldUpdateProps with 6 elements"},
      {"add_series_world_element", R"({"data":["w",2.0,"n",null]})",
       pre("add_series_world_element") + "invalid type: floating point `2.0`, expected i64"},
      {"add_series_world_element", R"({"data":["w",1,"n"]})",
       pre("add_series_world_element") +
           "invalid length 3, expected struct AddSeriesWorldElementData with 4 elements"},
      {"get_series_world_list", R"({"data":{}})",
       pre("get_series_world_list") + "missing field `seriesId`"},
      {"delete_series_world_element", R"({"data":["e",true]})",
       pre("delete_series_world_element") + "invalid type: boolean `true`, expected i64"},
  };
  // The command and its arguments are printed on failure, since the loop would not otherwise show
  // which case went wrong.
  for (const auto& k : cases)
    EXPECT_EQ(store.err(k.cmd, k.args), q(k.error)) << k.cmd << " " << k.args;

  // These payloads are valid, so the missing session is what stops them. The unlisted field id is
  // ignored, and neither the type 12 nor the negative time -1 is a payload error.
  for (const auto& [cmd, args] : std::vector<std::pair<std::string, std::string>>{
           {"get_series_world_list", R"({"data":["s"]})"},
           {"add_series_world", R"({"data":{"seriesId":"s","name":"n","id":"x"}})"},
           {"update_series_world", R"({"data":["w",{"name":"n"}]})"},
           {"add_series_world_element", R"({"data":["w",12,"n",null]})"},
           {"delete_series_world_element", R"({"data":["e",-1]})"}})
    EXPECT_EQ(store.err(cmd, args), q("No user session. Please log in first.")) << cmd;
}

}  // namespace
}  // namespace pennox::testing
