// The series location commands: a three-level tree added and listed in clear, stored encrypted
// with name digests, and deletes that take descendants along and leave one deletion record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domains/series_location/repo.h"
#include "deletions/repo.h"
#include "helpers/crypto.h"
#include "helpers/field_cipher.h"
#include "helpers/json_read.h"
#include "platform/credential_store.h"
#include "support/test_store.h"

namespace pennox::testing {
namespace {

// Each test runs named commands with JSON text against its own signed-in TestStore and compares
// the exact answer text. It then looks at the tables behind the commands through the same
// connection, so rows planted with SQL are seen by the commands and the reverse. The add helpers
// return the id the command made up, which tests splice into later payloads and into the expected
// answers. The series row has to exist before a location can be added, and the session before a
// command can run, so SetUp does both.
class SeriesLocations : public ::testing::Test {
 protected:
  void SetUp() override {
    store.sign_in();
    add_series("s1");
  }
  db::Connection& c() { return store.conn(); }
  // An ASSERT that fails in here leaves this helper, not the test that called it; gtest allows
  // ASSERT in it because it returns void.
  void add_series(const std::string& id, const std::string& user = "u1") {
    // The series row only: no user row is needed for it here.
    ASSERT_TRUE(c().execute_batch("PRAGMA foreign_keys=OFF"));
    ASSERT_TRUE(db::execute(c(),
                            "INSERT INTO book_series (series_id, user_id, name, hashed_name) "
                            "VALUES (?1, ?2, 'n', 'h')",
                            id, user));
    // SQLite does not recheck stored rows when enforcement comes back on, so the series row
    // without a user stays valid for the tests. What they insert afterwards is written with
    // foreign keys enforced.
    ASSERT_TRUE(c().execute_batch("PRAGMA foreign_keys=ON"));
  }
  // An add command answers with the new id as a JSON string, quotes included; parsing takes the
  // quotes off so that the bare id can go into SQL and other payloads.
  std::string id_of(const std::string& answer) {
    return json::parse(answer).value().get<std::string>();
  }
  // Sends the payload as an object with named fields, while the two helpers below send an array in
  // field order, so both accepted forms are exercised.
  std::string add_location(const std::string& series, const std::string& name) {
    return id_of(store.ok("add_series_location_section",
                          R"({"data":{"seriesId":)" + q(series) + R"(,"name":)" + q(name) + "}}"));
  }
  // description_json goes into the payload as raw JSON, not as text to be quoted: the default
  // gives a JSON null, and a caller who wants the text Wet must pass it with its own quotes.
  std::string add_element(const std::string& loc, const std::string& name,
                          const std::string& description_json = "null") {
    return id_of(store.ok("add_series_location_element",
                          R"({"data":[)" + q(loc) + "," + q(name) + "," + description_json + "]}"));
  }
  std::string add_sub(const std::string& el, const std::string& name,
                      const std::string& description_json = "null") {
    return id_of(store.ok("add_series_location_sub_element",
                          R"({"data":[)" + q(el) + "," + q(name) + "," + description_json + "]}"));
  }
  // The result is compared as text, so field order, sibling order and the absence of spaces are
  // part of what the tests pin down.
  std::string list(const std::string& series = "s1") {
    return store.ok("get_series_location_list", R"({"data":{"seriesId":)" + q(series) + "}}");
  }
  // Reads column 0 of one row as an integer, so it serves for MAX(deleted_at) or a plain column as
  // well as for COUNT. The query must yield a row, or value() has nothing to give.
  int64_t count(const std::string& sql) {
    return db::query_one(c(), sql, [](db::Row& r) { return r.i64(0); }).value();
  }

  TestStore store;
};

TEST_F(SeriesLocations, ListsTheTreeInClearInThreeLevels) {
  std::string loc = add_location("s1", "Harbour");
  std::string el = add_element(loc, "Docks", R"("Wet")");
  std::string bare = add_element(loc, "Lighthouse");
  // An empty string is not the same input as the null that Pier gets below. Both read back as an
  // empty description, so the difference shows up just in the stored column.
  std::string sub = add_sub(el, "Crane", R"("")");
  std::string sub2 = add_sub(el, "Pier");
  std::string empty = add_location("s1", "Empty");

  // Siblings are expected in the order they were added: Harbour comes before Empty, which rules
  // out sorting by clear name. Levels without children give an empty array, not a missing field.
  EXPECT_EQ(list(), R"([{"id":")" + loc + R"(","name":"Harbour","elements":[)" + R"({"id":")" + el +
                        R"(","name":"Docks","description":"Wet","subElements":[)" + R"({"id":")" +
                        sub + R"(","name":"Crane","description":""},)" + R"({"id":")" + sub2 +
                        R"(","name":"Pier","description":""}]},)" + R"({"id":")" + bare +
                        R"(","name":"Lighthouse","description":"","subElements":[]}]},)" +
                        R"({"id":")" + empty + R"(","name":"Empty","elements":[]}])");

  // New version-4 ids; names encrypted beside their digests; a description left out is NULL, an
  // empty one is encrypted.
  for (const auto& id : {loc, el, sub}) {
    // A UUID in text form has 32 hex digits and 4 hyphens, 36 characters. The version digit opens
    // the third group, at index 8 + 1 + 4 + 1 = 14.
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(id[14], '4');
  }
  // Built with the store's own key, so a successful decryption shows that the commands encrypted
  // under that same key.
  helpers::FieldCipher cipher(store.key());
  auto loc_row = db::query_one(
                     c(),
                     "SELECT loc_name, loc_original_name, series_id, user_id FROM series_locations "
                     "WHERE loc_id = ?1",
                     [](db::Row& r) {
                       return std::vector<std::string>{r.text(0), r.text(1), r.text(2), r.text(3)};
                     },
                     loc)
                     .value();
  // The name has to be decrypted before it can be compared, whereas the digest beside it can be
  // recomputed from the clear name.
  EXPECT_EQ(cipher.decrypt(loc_row[0]).value(), "Harbour");
  EXPECT_EQ(loc_row[1], helpers::hash_name("Harbour"));
  EXPECT_EQ(loc_row[2], "s1");
  EXPECT_EQ(loc_row[3], "u1");
  // Two elements were added: Docks with a text and Lighthouse with null, hence one NULL.
  EXPECT_EQ(
      count("SELECT COUNT(*) FROM series_location_elements WHERE element_description IS NULL"), 1);
  auto sub_desc =
      db::query_one(
          c(),
          "SELECT sub_elem_description FROM series_location_sub_elements WHERE sub_element_id = ?1",
          [](db::Row& r) { return r.text(0); }, sub)
          .value();
  EXPECT_EQ(cipher.decrypt(sub_desc).value(), "");
}

TEST_F(SeriesLocations, ListsOnlyTheUsersRowsOfTheSeries) {
  // A series without locations and a series that does not exist both answer an empty array, not an
  // error.
  EXPECT_EQ(list(), "[]");
  EXPECT_EQ(list("unknown"), "[]");
  add_series("s2");
  add_location("s2", "Elsewhere");
  // A row of another user under the same series id is not listed.
  ASSERT_TRUE(
      db::execute(c(), "INSERT INTO series_locations VALUES ('x', 's1', 'u2', 'bad', 'h', 0)"));
  // The planted name is no ciphertext, so if the row of u2 were read the list would fail on
  // decryption rather than return an empty array.
  EXPECT_EQ(list(), "[]");
  // Nor one under the user's own location or element, nor anything below another user's element.
  std::string loc = add_location("s1", "Mine");
  std::string el = add_element(loc, "E");
  // An element of u2 placed under a location of u1: the parent passes the user filter, the element
  // must not.
  ASSERT_TRUE(db::execute(
      c(), "INSERT INTO series_location_elements VALUES ('xe', ?1, 'u2', 'bad', 'h', NULL, 0)",
      loc));
  // The same one level down: a sub-element of u2 under an element of u1.
  ASSERT_TRUE(db::execute(
      c(), "INSERT INTO series_location_sub_elements VALUES ('xs', ?1, 'u2', 'bad', 'h', NULL, 0)",
      el));
  // The opposite case: this sub-element does belong to u1, but its parent is the element of u2
  // planted above.
  ASSERT_TRUE(db::execute(
      c(),
      "INSERT INTO series_location_sub_elements VALUES ('ys', 'xe', 'u1', 'bad', 'h', NULL, 0)"));
  EXPECT_EQ(list(), R"([{"id":")" + loc + R"(","name":"Mine","elements":[{"id":")" + el +
                        R"(","name":"E","description":"","subElements":[]}]}])");
  namespace R = domains::series_location::SeriesLocationRepository;
  // The repository queries are checked one by one as well, so that a row dropped while the tree is
  // put together cannot hide a query that lets it through.
  auto elements = R::list_elements_of_location(c(), "u1", loc, false).value();
  ASSERT_EQ(elements.size(), 1u);
  EXPECT_EQ(elements[0].id, el);
  EXPECT_TRUE(R::list_sub_elements_of_element(c(), "u1", el, false).value().empty());
  // This query filters on the sub-element's own user and does not look at who owns the parent, so
  // it finds the one row under 'xe'. The listing leaves that row out because it has no listed
  // element to hang under.
  EXPECT_EQ(R::list_sub_elements_of_element(c(), "u1", "xe", false).value().size(), 1u);
}

// The series dialog's save: names and descriptions of the three levels reach the series' rows;
// a section that is not the user's is left alone and the answer says so.
TEST_F(SeriesLocations, UpdatingSectionsSavesEveryLevelAndReportsForeignOnes) {
  const std::string loc = add_location("s1", "Harbour");
  const std::string el = add_element(loc, "Quay", R"("old")");
  const std::string sub = add_sub(el, "Crane");
  // Builds a payload that renames the three levels at once. The extra text lands inside the
  // locations array right after the first entry, so it must be empty or start with a comma.
  auto body = [&](const std::string& extra) {
    return R"({"data":{"locations":[{"id":)" + q(loc) +
           R"(,"name":"Old harbour","elements":[{"id":)" + q(el) +
           R"(,"name":"North quay","description":"Tar and rope","subElements":[{"id":)" + q(sub) +
           R"(,"name":"Big crane","description":""}]}]})" + extra + "]}}";
  };
  EXPECT_EQ(store.ok("update_series_locations", body("")), "true");
  // The ids are the ones from before the update, which shows that rows were rewritten in place and
  // not replaced by new ones.
  EXPECT_EQ(list(), R"([{"id":")" + loc + R"(","name":"Old harbour","elements":[{"id":")" + el +
                        R"(","name":"North quay","description":"Tar and rope","subElements":[{"id":")" +
                        sub + R"(","name":"Big crane","description":""}]}]}])");
  // The digest must follow the rename; otherwise the row would hold a new name beside the digest
  // of Harbour.
  EXPECT_EQ(count("SELECT COUNT(*) FROM series_locations WHERE loc_original_name = '" +
                  helpers::hash_name("Old harbour") + "'"),
            1);
  // One entry that is not a stored location of the user turns the whole answer to false, even
  // though the other entry in the payload is known.
  EXPECT_EQ(store.ok("update_series_locations",
                     body(R"(,{"id":"elsewhere","name":"X","elements":[]})")),
            "false");
  // The unknown id is not taken as a request to create a location: the count stays at 1.
  EXPECT_EQ(count("SELECT COUNT(*) FROM series_locations"), 1);
}

TEST_F(SeriesLocations, SameNameTwiceGivesTwoRows) {
  std::string a = add_location("s1", "Twin");
  std::string b = add_location("s1", "Twin");
  // Both rows carry the same digest, so neither the name nor its digest may be made unique within
  // a series; the id alone tells the twins apart.
  EXPECT_NE(a, b);
  EXPECT_EQ(count("SELECT COUNT(*) FROM series_locations"), 2);
}

TEST_F(SeriesLocations, AMissingParentFailsAndStoresNothing) {
  // The last two texts are the expected messages in French and in English for the same failing
  // call.
  struct Case {
    std::string cmd, args, fr, en;
  };
  // No row has the id "nope" in any of the three parent tables, so each add fails on its parent
  // while the payload itself is well formed.
  const std::vector<Case> cases = {
      {"add_series_location_section", R"({"data":["nope","N"]})", "Impossible d'ajouter le lieu.",
       "Unable to add location."},
      {"add_series_location_element", R"({"data":["nope","N","D"]})",
       "Impossible d'ajouter l'élément.", "Unable to add element."},
      {"add_series_location_sub_element", R"({"data":["nope","N",null]})",
       "Impossible d'ajouter le sous-élément.", "Unable to add sub-element."},
  };
  // Each command is tried once per language, so the count below covers six failed attempts.
  for (const auto& k : cases) {
    store.set_english(false);
    EXPECT_EQ(store.err(k.cmd, k.args), q(k.fr)) << k.cmd;
    store.set_english(true);
    EXPECT_EQ(store.err(k.cmd, k.args), q(k.en)) << k.cmd;
  }
  // Counts cannot be negative, so a sum of 0 proves that the three tables are empty with one
  // query.
  EXPECT_EQ(
      count("SELECT (SELECT COUNT(*) FROM series_locations) + (SELECT COUNT(*) FROM "
            "series_location_elements) + (SELECT COUNT(*) FROM series_location_sub_elements)"),
      0);
}

TEST_F(SeriesLocations, AnIdAlreadyStoredIsRefusedAndTheRowKept) {
  namespace R = domains::series_location::SeriesLocationRepository;
  std::string loc = add_location("s1", "Kept");
  // Goes to the repository directly to pass an id that is in use, which the add helpers offer no
  // way to do. The final false picks the French message checked below.
  auto again = R::insert_location(c(), loc, "s1", "u1", "other", "d", 9, false);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(), "Impossible d'ajouter le lieu.");
  // Had the insert overwritten the row, its name would now be "other", which is not ciphertext,
  // and the list would fail.
  EXPECT_EQ(list(), R"([{"id":")" + loc + R"(","name":"Kept","elements":[]}])");
}

TEST_F(SeriesLocations, DeletingALocationTakesItsTreeAndRecordsOnlyTheLocation) {
  std::string loc = add_location("s1", "L");
  std::string el = add_element(loc, "E");
  add_sub(el, "S");
  std::string other = add_location("s1", "Other");

  // The caller supplies the deletion time and it is stored as given; a negative value shows that
  // there is no lower bound at zero.
  EXPECT_EQ(store.ok("delete_series_location",
                     R"({"data":{"locationId":)" + q(loc) + R"(,"deletedAt":-7}})"),
            "true");
  EXPECT_EQ(list(), R"([{"id":")" + other + R"(","name":"Other","elements":[]}])");
  // Checked with SQL because an orphan left behind would not show in the list, where children are
  // reached through their parents.
  EXPECT_EQ(count("SELECT COUNT(*) FROM series_location_elements"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM series_location_sub_elements"), 0);
  // Asking since -100 includes the time -7. Three rows went but one record comes back; the element
  // and sub-element are covered by the record of their location.
  EXPECT_EQ(store.ok("get_tombstones_since", R"({"since":-100})"),
            R"([{"table_name":"series_locations","entity_id":")" + loc +
                R"(","book_id":null,"deleted_at":-7}])");
  // The record has a fresh id of its own.
  EXPECT_EQ(count("SELECT COUNT(*) FROM removed_items WHERE removal_id <> entity_id AND entity_id = '" + loc +
                  "' AND user_id = 'u1'"),
            1);

  // Gone already: false, and nothing more recorded.
  EXPECT_EQ(store.ok("delete_series_location", R"({"data":[)" + q(loc) + ",50]}"), "false");
  EXPECT_EQ(count("SELECT COUNT(*) FROM removed_items"), 1);
  // A second record or a rewritten one would have brought the time 50 in here.
  EXPECT_EQ(count("SELECT MAX(deleted_at) FROM removed_items"), -7);
}

TEST_F(SeriesLocations, ElementAndSubElementDeletesRecordTheirOwnTable) {
  std::string loc = add_location("s1", "L");
  std::string el = add_element(loc, "E");
  std::string sub = add_sub(el, "S");
  std::string el2 = add_element(loc, "E2");
  // This sub-element is not deleted by a call of its own; it must go when E2 goes.
  add_sub(el2, "S2");

  EXPECT_EQ(store.ok("delete_series_location_sub_element", R"({"data":[)" + q(sub) + ",10]}"),
            "true");
  // The repeated delete with time 11 must leave no trace: the records read at the end still show
  // 10.
  EXPECT_EQ(store.ok("delete_series_location_sub_element", R"({"data":[)" + q(sub) + ",11]}"),
            "false");
  EXPECT_EQ(store.ok("delete_series_location_element", R"({"data":[)" + q(el2) + ",20]}"), "true");
  // Of the two sub-elements, S went by its own delete and S2 along with E2, which leaves 0.
  EXPECT_EQ(count("SELECT COUNT(*) FROM series_location_sub_elements"), 0);
  EXPECT_EQ(list(), R"([{"id":")" + loc + R"(","name":"L","elements":[{"id":")" + el +
                        R"(","name":"E","description":"","subElements":[]}]}])");
  // Three rows are gone but two records remain, each naming the table the command was aimed at. S2
  // has none, since it went as a descendant.
  EXPECT_EQ(
      store.ok("get_tombstones_since", R"({"since":0})"),
      R"([{"table_name":"series_location_sub_elements","entity_id":")" + sub +
          R"(","book_id":null,"deleted_at":10},{"table_name":"series_location_elements","entity_id":")" +
          el2 + R"(","book_id":null,"deleted_at":20}])");
}

TEST_F(SeriesLocations, DeletesOfUnknownOrOtherUsersIdsAnswerFalse) {
  ASSERT_TRUE(
      db::execute(c(), "INSERT INTO series_locations VALUES ('theirs', 's1', 'u2', 'x', 'h', 0)"));
  // A row of another user gets the same answer as an id that does not exist, so the caller cannot
  // tell the two apart.
  EXPECT_EQ(store.ok("delete_series_location", R"({"data":["theirs",1]})"), "false");
  EXPECT_EQ(store.ok("delete_series_location", R"({"data":["unknown",1]})"), "false");
  EXPECT_EQ(store.ok("delete_series_location_element", R"({"data":["unknown",1]})"), "false");
  EXPECT_EQ(store.ok("delete_series_location_sub_element", R"({"data":["unknown",1]})"), "false");
  // The row of u2 is still there, and with the next check no deletion was recorded for it, which
  // synchronisation would otherwise pass on.
  EXPECT_EQ(count("SELECT COUNT(*) FROM series_locations"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM removed_items"), 0);
}

TEST_F(SeriesLocations, ADeleteThatCannotBeRecordedDeletesNothing) {
  std::string loc = add_location("s1", "L");
  std::string el = add_element(loc, "E");
  // The store refuses the record.
  ASSERT_TRUE(db::execute(c(), "CREATE TRIGGER refuse BEFORE INSERT ON removed_items "
                               "BEGIN SELECT RAISE(ABORT, 'full'); END"));
  // The message is about the recording, not about the delete, since the trigger makes the insert
  // into removed_items fail.
  EXPECT_EQ(store.err("delete_series_location", R"({"data":[)" + q(loc) + ",5]}"),
            q("Impossible d'enregistrer la suppression."));
  store.set_english(true);
  EXPECT_EQ(store.err("delete_series_location", R"({"data":[)" + q(loc) + ",5]}"),
            q("Unable to record deletion."));
  // Deleting and recording stand or fall together: after two failed attempts the location is still
  // stored, and so is the element that would have gone with it. Without this a row could vanish
  // with no record of it.
  EXPECT_EQ(count("SELECT COUNT(*) FROM series_locations"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM series_location_elements WHERE element_id = '" + el + "'"),
            1);
}

TEST_F(SeriesLocations, DeletingTheSameIdAgainRefreshesItsRecord) {
  std::string loc = add_location("s1", "L");
  ASSERT_EQ(store.ok("delete_series_location", R"({"data":[)" + q(loc) + ",5]}"), "true");
  // The row comes back through synchronisation, then goes again.
  ASSERT_TRUE(
      db::execute(c(), "INSERT INTO series_locations VALUES (?1, 's1', 'u1', 'x', 'h', 0)", loc));
  ASSERT_EQ(store.ok("delete_series_location", R"({"data":[)" + q(loc) + ",9]}"), "true");
  // The record is keyed to the deleted item, so the second delete rewrites the first record
  // instead of adding another. The time moves from 5 to 9.
  EXPECT_EQ(count("SELECT COUNT(*) FROM removed_items"), 1);
  EXPECT_EQ(count("SELECT deleted_at FROM removed_items"), 9);
}

TEST_F(SeriesLocations, ADamagedNameFailsTheWholeList) {
  std::string loc = add_location("s1", "L");
  add_element(loc, "E");
  // The value lacks the 'iv:data' form that the cipher expects, so it cannot be decrypted. The
  // update has no WHERE because one element is stored.
  ASSERT_TRUE(db::execute(c(), "UPDATE series_location_elements SET element_name = 'plain'"));
  // No partial tree is returned: one unreadable element also hides its intact location, and the
  // cipher's message reaches the caller unchanged.
  EXPECT_EQ(store.err("get_series_location_list", R"({"data":["s1"]})"),
            q("Invalid encrypted data format, expected 'iv:data'"));
}

TEST_F(SeriesLocations, WithoutTheKeyListingAndAddingFail) {
  // Has to be added while the key is still there; the later steps need a real location.
  std::string loc = add_location("s1", "L");
  // The entry is named after the signed-in user's id. The session itself stays open, so the
  // failures below come from the key and not from a missing login.
  ASSERT_TRUE(platform::credential_store().remove("encryption_key:u1"));
  const std::string error = q("No encryption key for user u1");
  // The series "empty" has no rows to decrypt, so the key must be fetched before the rows are
  // looked at.
  EXPECT_EQ(store.err("get_series_location_list", R"({"data":["empty"]})"), error);
  EXPECT_EQ(store.err("add_series_location_section", R"({"data":["s1","N"]})"), error);
  // The parent exists and the payload is valid, which leaves the key as the one cause of failure.
  EXPECT_EQ(store.err("add_series_location_element", R"({"data":[)" + q(loc) + R"(,"N",null]})"),
            error);
  // Deletes read no key.
  EXPECT_EQ(store.ok("delete_series_location", R"({"data":[)" + q(loc) + ",1]}"), "true");
}

TEST(SeriesLocationCommands, PayloadErrorsComeBeforeTheSession) {
  TestStore store;  // nobody signed in
  struct Case {
    std::string cmd, args, error;
  };
  // The part shared by the expected messages; the cases append the detail that differs.
  auto pre = [](const std::string& cmd) {
    return "invalid args `data` for command `" + cmd + "`: ";
  };
  // Field names are case-sensitive, so SeriesId counts as missing. An array must have exactly as
  // many elements as there are fields: 2 instead of 3 fails, and so does 3 instead of 2. The
  // payload with deletedAt true also lacks locationId, yet the wrong type is what gets reported.
  // 9223372036854775808 is 2^63, one more than the largest int64, so it is refused as a value and
  // not as a type.
  const std::vector<Case> cases = {
      {"get_series_location_list", R"({"data":{"SeriesId":"s"}})",
       pre("get_series_location_list") + "missing field `seriesId`"},
      {"get_series_location_list", "{}",
       pre("get_series_location_list") +
           "command get_series_location_list missing required key data"},
      {"add_series_location_element", R"({"data":["l","n"]})",
       pre("add_series_location_element") +
           "invalid length 2, expected struct AddSeriesLocationElementData with 3 elements"},
      {"delete_series_location", R"({"data":["l",5,null]})",
       pre("delete_series_location") + "invalid length 3, expected fewer elements in array"},
      {"delete_series_location", R"({"data":{"deletedAt":true}})",
       pre("delete_series_location") + "invalid type: boolean `true`, expected i64"},
      {"delete_series_location", R"({"data":null})",
       pre("delete_series_location") +
           "invalid type: null, expected struct DeleteSeriesLocationData"},
      {"delete_series_location_element", R"({"data":["e",1.5]})",
       pre("delete_series_location_element") + "invalid type: floating point `1.5`, expected i64"},
      {"delete_series_location_sub_element", R"({"data":["e",9223372036854775808]})",
       pre("delete_series_location_sub_element") +
           "invalid value: integer `9223372036854775808`, expected i64"},
  };
  // With no session open, a session check made first would turn these messages into the login
  // error. The arguments are printed too because several cases share a command.
  for (const auto& k : cases)
    EXPECT_EQ(store.err(k.cmd, k.args), q(k.error)) << k.cmd << " " << k.args;
}

TEST(SeriesLocationCommands, EveryCommandNeedsASignedInUser) {
  TestStore store;
  // The payloads must be well formed, as a payload error would be reported first and hide the
  // session error. A surplus field such as "id" and a description left out do not count as errors,
  // nor does a deletion time of 0 or -1.
  const std::vector<std::pair<std::string, std::string>> calls = {
      {"get_series_location_list", R"({"data":["s"]})"},
      {"add_series_location_section", R"({"data":{"seriesId":"s","name":"n","id":"mine"}})"},
      {"add_series_location_element", R"({"data":{"locationId":"l","name":"n"}})"},
      {"add_series_location_sub_element",
       R"({"data":{"elementId":"e","name":"n","description":null}})"},
      {"delete_series_location", R"({"data":["l",0]})"},
      {"delete_series_location_element", R"({"data":["e",-1]})"},
      {"delete_series_location_sub_element", R"({"data":["s",0]})"},
  };
  for (const auto& [cmd, args] : calls)
    EXPECT_EQ(store.err(cmd, args), q("No user session. Please log in first.")) << cmd;
}

}  // namespace
}  // namespace pennox::testing
