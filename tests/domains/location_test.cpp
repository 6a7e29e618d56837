// The location commands as the front end calls them: the tree of sections, elements and
// sub-elements, its series links, its rewrites and its deletes with their deletion records.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "domains/location/service.h"
#include "helpers/crypto.h"
#include "world_fixture.h"

namespace pennox::testing {
namespace {

using nlohmann::json;

// Drives the location commands with JSON text, as a caller would, then checks both the JSON answer
// and the rows left in the database. This helper wraps a payload under the "data" key the commands
// require; the fixture's add and tree helpers build on it. The tests grow a small tree in book b1,
// run a command, and often change the rows or the key directly in between to reach a failure.
// Messages are French until a test calls set_english(true). The tag tests at the end call the
// service directly instead of a command.
std::string in_data(const std::string& payload) {
  return "{\"data\":" + payload + "}";
}

// Each test starts with a signed-in user and one empty book, b1, which the helpers below rely on.
class Locations : public ::testing::Test {
 protected:
  void SetUp() override {
    store.sign_in();
    add_book(store, "b1");
  }
  // The id is sent even when it is empty, which lets a test tell an empty id from an absent one.
  // The answer is the raw JSON text, so a returned id keeps its quotes.
  std::string add_section(const std::string& name, const std::string& id) {
    return store.ok("add_location_section", in_data("{\"locationName\":" + q(name) +
                                                    ",\"bookId\":\"b1\",\"id\":" + q(id) + "}"));
  }
  std::string add_element(const std::string& section, const std::string& name,
                          const std::string& id) {
    return store.ok("add_location_element",
                    in_data("{\"locationId\":" + q(section) + ",\"elementName\":" + q(name) +
                            ",\"id\":" + q(id) + "}"));
  }
  std::string add_sub(const std::string& element, const std::string& name, const std::string& id) {
    return store.ok("add_location_sub_element",
                    in_data("{\"elementId\":" + q(element) + ",\"subElementName\":" + q(name) +
                            ",\"id\":" + q(id) + "}"));
  }
  // Runs the listing command again on each call, so the result shows the rows as they are now and
  // not as they were at an earlier call.
  json tree(const std::string& book = "b1") {
    return json::parse(store.ok("get_all_locations", in_data("{\"bookId\":" + q(book) + "}")));
  }
  TestStore store;
};

TEST_F(Locations, TreeComesBackInClearWithItsLevels) {
  EXPECT_EQ(add_section("Harbour", "s1"), "\"s1\"");
  EXPECT_EQ(add_section("Forest \"old\"\n", "s2"), "\"s2\"");
  EXPECT_EQ(add_element("s1", "Docks", "e1"), "\"e1\"");
  EXPECT_EQ(add_element("s1", "Lighthouse", "e2"), "\"e2\"");
  EXPECT_EQ(add_sub("e1", "Pier 1", "x1"), "\"x1\"");
  EXPECT_EQ(add_sub("e1", "Pier 2", "x2"), "\"x2\"");

  json t = tree();
  // No switch was set for this book, and the listing then reports the tool as disabled.
  EXPECT_FALSE(t["enabled"]);
  ASSERT_EQ(t["locations"].size(), 2u);
  json s1, s2;
  // Sections are picked by id because the test does not rely on their order; whatever is not s1
  // lands in s2.
  for (auto& s : t["locations"]) (s["id"] == "s1" ? s1 : s2) = s;
  EXPECT_EQ(s1["name"], "Harbour");
  EXPECT_TRUE(s1["seriesLocationId"].is_null());
  ASSERT_EQ(s1["elements"].size(), 2u);
  for (auto& e : s1["elements"]) {
    // The add commands take no description, so both elements come back with an empty one.
    EXPECT_EQ(e["description"], "");
    if (e["id"] == "e1") {
      EXPECT_EQ(e["name"], "Docks");
      ASSERT_EQ(e["subElements"].size(), 2u);
      std::set<std::string> subs{e["subElements"][0]["name"], e["subElements"][1]["name"]};
      EXPECT_EQ(subs, (std::set<std::string>{"Pier 1", "Pier 2"}));
    } else {
      // An element without sub-elements carries an empty array, not null and not a missing key.
      EXPECT_EQ(e["name"], "Lighthouse");
      EXPECT_EQ(e["subElements"], json::array());
    }
  }
  // A section without elements: its exact form, escapes included.
  EXPECT_EQ(s2.dump(),
            R"({"elements":[],"id":"s2","name":"Forest \"old\"\n","seriesLocationId":null})");
  // Parsing and dumping sorts the keys and rewrites the escapes, so the raw answer is searched as
  // well, to check the escaping the command itself produced.
  EXPECT_NE(store.ok("get_all_locations", in_data(R"({"bookId":"b1"})"))
                .find(R"("name":"Forest \"old\"\n")"),
            std::string::npos);

  // Names are stored encrypted with their digest; the adds store an empty description.
  EXPECT_EQ(dec(store, text_of(store, "SELECT loc_name FROM book_location WHERE loc_id='s1'")),
            "Harbour");
  // The digest is taken from the clear name, so it can be compared with hash_name without the key.
  EXPECT_EQ(text_of(store, "SELECT loc_original_name FROM book_location WHERE loc_id='s1'"),
            helpers::hash_name("Harbour"));
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM location_element WHERE element_description = ''"),
            2);
  EXPECT_EQ(
      count(store, "SELECT COUNT(*) FROM location_sub_element WHERE sub_elem_description = ''"), 2);
}

TEST_F(Locations, ListingKeepsTheBooksSwitchAndNeedsNoKeyWhenEmpty) {
  EXPECT_EQ(store.ok("get_all_locations", in_data(R"({"bookId":"b1"})")),
            R"({"locations":[],"enabled":false})");
  // The third number is the one the listing reports here: 2 still gives enabled false, and 1 below
  // gives true.
  set_tools(store, "b1", 0, 0, 2, 0);
  // The payload may also be an array, its values taken by position in place of named fields.
  EXPECT_EQ(store.ok("get_all_locations", in_data(R"(["b1"])")),
            R"({"locations":[],"enabled":false})");
  set_tools(store, "b1", 0, 0, 1, 0);
  // With no rows there is nothing to decrypt, so the listing must succeed without the user's key.
  drop_key(store);
  EXPECT_EQ(store.ok("get_all_locations", in_data(R"({"bookId":"b1"})")),
            R"({"locations":[],"enabled":true})");
}

TEST_F(Locations, AddsGiveIdsAndRefuseWhatTheStoreRefuses) {
  // The pattern is a random (version 4) UUID in lower case, with 4 opening the third group and 8,
  // 9, a or b the fourth. The outer quotes belong to the JSON string.
  std::regex uuid("\"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\"");
  EXPECT_TRUE(std::regex_match(
      store.ok("add_location_section", in_data(R"({"locationName":"A","bookId":"b1"})")), uuid));
  // An empty id counts as given: it is stored as it stands, and no UUID replaces it. Only a
  // missing id is generated.
  EXPECT_EQ(add_section("Empty id", ""), "\"\"");
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM book_location WHERE loc_id = ''"), 1);
  add_section("Harbour", "s1");
  add_element("s1", "Docks", "e1");

  struct Case {
    const char* cmd;
    std::string payload;
    const char* fr;
    const char* en;
  };
  // The cases are an id already in use or a parent or series location that does not exist. A level
  // answers with one message whichever of these was the cause.
  std::vector<Case> cases = {
      {"add_location_section", R"({"locationName":"X","bookId":"b1","id":"s1"})",
       "Impossible d'ajouter la section d'emplacement.", "Unable to add location section."},
      {"add_location_section", R"({"locationName":"X","bookId":"nope"})",
       "Impossible d'ajouter la section d'emplacement.", "Unable to add location section."},
      {"add_location_section", R"({"locationName":"X","bookId":"b1","seriesLocationId":"missing"})",
       "Impossible d'ajouter la section d'emplacement.", "Unable to add location section."},
      {"add_location_element", R"({"locationId":"nope","elementName":"X"})",
       "Impossible d'ajouter l'élément d'emplacement.", "Unable to add location element."},
      {"add_location_element", R"({"locationId":"s1","elementName":"X","id":"e1"})",
       "Impossible d'ajouter l'élément d'emplacement.", "Unable to add location element."},
      {"add_location_sub_element", R"({"elementId":"nope","subElementName":"X"})",
       "Impossible d'ajouter le sous-élément d'emplacement.",
       "Unable to add location sub-element."},
  };
  // Each refused command runs twice, once per language, so a first try that left a row behind
  // would show up in the counts below.
  for (const auto& c : cases) {
    store.set_english(false);
    EXPECT_EQ(store.err(c.cmd, in_data(c.payload)), q(c.fr)) << c.payload;
    store.set_english(true);
    EXPECT_EQ(store.err(c.cmd, in_data(c.payload)), q(c.en)) << c.payload;
  }
  // The three sections are the one with a generated id, the one with the empty id, and s1; the
  // only element is e1.
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM book_location"), 3);
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM location_element"), 1);
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM location_sub_element"), 0);

  // A name is encrypted before it is stored, so adding needs the key and fails before any insert.
  drop_key(store);
  EXPECT_EQ(store.err("add_location_section", in_data(R"({"locationName":"X","bookId":"b1"})")),
            q("No encryption key for user u1"));
}

TEST_F(Locations, SectionsLinkToSeriesLocations) {
  // Creates the series location sl1 that the links below point to; without it the store would
  // refuse them.
  add_series_items(store);
  EXPECT_EQ(
      store.ok(
          "add_location_section",
          in_data(R"({"locationName":"Linked","bookId":"b1","id":"s1","seriesLocationId":"sl1"})")),
      "\"s1\"");
  add_section("Plain", "s2");
  EXPECT_EQ(text_of(store, "SELECT series_location_id FROM book_location WHERE loc_id='s1'"),
            "sl1");
  EXPECT_EQ(
      count(store,
            "SELECT COUNT(*) FROM book_location WHERE loc_id='s2' AND series_location_id IS NULL"),
      1);
  json t = tree();
  // A default json value is null, so s2 is expected to have an explicit null link.
  for (auto& s : t["locations"])
    EXPECT_EQ(s["seriesLocationId"], s["id"] == "s1" ? json("sl1") : json());

  // Link only: no key needed, the name stays, the time is stamped.
  exec(store, "UPDATE book_location SET last_update = 5");
  drop_key(store);
  // Two sections of the same book may point to the same series location: s1 already links to sl1.
  EXPECT_EQ(store.ok("update_location_section_with_series_link",
                     in_data(R"({"sectionId":"s2","seriesLocationId":"sl1"})")),
            "true");
  EXPECT_EQ(text_of(store, "SELECT series_location_id FROM book_location WHERE loc_id='s2'"),
            "sl1");
  // The rows were all set to 5 above, so a greater value shows that this call wrote the time.
  EXPECT_GT(count(store, "SELECT last_update FROM book_location WHERE loc_id='s2'"), 5);
  // Nothing given: only the time changes; a null link keeps the link.
  EXPECT_EQ(store.ok("update_location_section_with_series_link", in_data(R"(["s1",null,null])")),
            "true");
  EXPECT_EQ(text_of(store, "SELECT series_location_id FROM book_location WHERE loc_id='s1'"),
            "sl1");
  EXPECT_GT(count(store, "SELECT last_update FROM book_location WHERE loc_id='s1'"), 5);
  // A name needs the key.
  EXPECT_EQ(store.err("update_location_section_with_series_link",
                      in_data(R"({"sectionId":"s1","sectionName":"N"})")),
            q("No encryption key for user u1"));
  // An unknown section, or a link to no series location.
  EXPECT_EQ(store.ok("update_location_section_with_series_link", in_data(R"({"sectionId":"zz"})")),
            "false");
  // The section exists this time, so the refusal comes from the link, and it is an error and not
  // false.
  EXPECT_EQ(store.err("update_location_section_with_series_link",
                      in_data(R"({"sectionId":"s1","seriesLocationId":"no"})")),
            q("Impossible de mettre à jour la section d'emplacement."));
  store.set_english(true);
  EXPECT_EQ(store.err("update_location_section_with_series_link",
                      in_data(R"({"sectionId":"s1","seriesLocationId":"no"})")),
            q("Unable to update location section."));
}

// The same command serves as a rename: it must rewrite the encrypted name and its digest together,
// or the digest would still describe the old name. With one section stored, index 0 and the query
// without a WHERE are unambiguous.
TEST_F(Locations, RenamingASectionThroughTheLinkCommand) {
  add_section("Old", "s1");
  EXPECT_EQ(store.ok("update_location_section_with_series_link",
                     in_data(R"({"sectionId":"s1","sectionName":"New"})")),
            "true");
  EXPECT_EQ(tree()["locations"][0]["name"], "New");
  EXPECT_EQ(text_of(store, "SELECT loc_original_name FROM book_location"),
            helpers::hash_name("New"));
}

TEST_F(Locations, UpdateLocationsRewritesTheListedRowsOnly) {
  add_section("S1", "s1");
  add_element("s1", "E1", "e1");
  add_sub("e1", "X1", "x1");
  add_section("Untouched", "s2");
  // Clears the description that the add stored, so the update is tried on an element whose
  // description is NULL.
  exec(store, "UPDATE location_element SET element_description = NULL");

  // "ghost" and "not-stored" match no row and must be passed over, neither inserted nor failing
  // the call. x1 is given by position as id, name, description. The link "ignored" names no series
  // location and still causes no error, since this command does not apply it.
  std::string payload = R"({"locations":[
      {"id":"s1","name":"Harbour","elements":[
        {"id":"e1","name":"Docks","description":"Wet","subElements":[["x1","Pier","  "]]},
        {"id":"ghost","name":"G","description":"","subElements":[]}]},
      {"id":"not-stored","name":"N","seriesLocationId":"ignored","elements":[]}]})";
  EXPECT_EQ(store.ok("update_locations", in_data(payload)),
            R"({"message":"Les sections ont été mis à jour.","success":true})");
  json t = tree();
  // Two sections are stored, so the one that was rewritten is found by its id.
  json s1 = t["locations"][0]["id"] == "s1" ? t["locations"][0] : t["locations"][1];
  EXPECT_EQ(s1["name"], "Harbour");
  EXPECT_EQ(s1["elements"][0]["name"], "Docks");
  EXPECT_EQ(s1["elements"][0]["description"], "Wet");
  EXPECT_EQ(s1["elements"][0]["subElements"][0]["description"], "  ");
  // The counts are those from before the call: s1 and s2, and e1 alone, so the unknown ids added
  // nothing.
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM book_location"), 2);
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM location_element"), 1);
  // Only the empty description stays plain; spaces are encrypted like any text.
  EXPECT_NE(text_of(store, "SELECT sub_elem_description FROM location_sub_element"), "  ");
  // The digest follows the new name.
  EXPECT_EQ(text_of(store, "SELECT original_name FROM location_element"),
            helpers::hash_name("Docks"));

  store.set_english(true);
  // The outer array is the payload by position and the inner one an empty list of locations; an
  // update with nothing to do still succeeds.
  EXPECT_EQ(store.ok("update_locations", in_data(R"([[]])")),
            R"({"message":"Sections have been updated.","success":true})");
  drop_key(store);
  // The key is fetched before the list is looked at, so even an empty update fails without it,
  // unlike the listing of an empty book.
  EXPECT_EQ(store.err("update_locations", in_data(R"({"locations":[]})")),
            q("No encryption key for user u1"));
}

TEST_F(Locations, UpdateLocationsFailingPartWayChangesNothing) {
  add_section("S1", "s1");
  add_element("s1", "E1", "e1");
  add_sub("e1", "X1", "x1");
  // Makes the update fail at the deepest level, where rows higher up may already have been
  // rewritten in the same call.
  exec(store,
       "CREATE TRIGGER no_sub BEFORE UPDATE ON location_sub_element BEGIN SELECT RAISE(ABORT, "
       "'no'); END");
  std::string payload = R"({"locations":[{"id":"s1","name":"Renamed","elements":[
      {"id":"e1","name":"Renamed too","description":"d","subElements":[{"id":"x1","name":"X","description":""}]}]}]})";
  EXPECT_EQ(store.err("update_locations", in_data(payload)),
            q("Impossible de mettre à jour le sous-élément d'emplacement."));
  json t = tree();
  // Both names must be the old ones. If the levels were written without a common transaction, the
  // section or the element could keep its new name after the error.
  EXPECT_EQ(t["locations"][0]["name"], "S1");
  EXPECT_EQ(t["locations"][0]["elements"][0]["name"], "E1");
}

TEST_F(Locations, StoredValuesThatAreNotFieldsFailTheWholeListing) {
  add_section("S1", "s1");
  add_element("s1", "E1", "e1");
  add_sub("e1", "X1", "x1");
  // NULL or empty names and descriptions of elements and sub-elements read as the empty text.
  exec(store,
       "UPDATE location_sub_element SET sub_elem_name = '', sub_elem_description = NULL;"
       "UPDATE location_element SET element_name = '', element_description = NULL");
  json e = tree()["locations"][0]["elements"][0];
  EXPECT_EQ(e["name"], "");
  EXPECT_EQ(e["description"], "");
  EXPECT_EQ(e["subElements"][0]["name"], "");

  // The text has no colon, so it cannot be split into the two parts of an encrypted field. One
  // such value is enough to lose the whole listing, not just its element.
  exec(store, "UPDATE location_element SET element_description = 'plain text'");
  EXPECT_EQ(store.err("get_all_locations", in_data(R"({"bookId":"b1"})")),
            q("Invalid encrypted data format, expected 'iv:data'"));
  // The bad description is cleared first, so the second failure can only come from the section
  // name. An empty section name is an error, while an empty element name is read as empty text.
  exec(store,
       "UPDATE location_element SET element_description = NULL; UPDATE book_location SET loc_name "
       "= ''");
  EXPECT_EQ(store.err("get_all_locations", in_data(R"({"bookId":"b1"})")),
            q("Invalid encrypted data format, expected 'iv:data'"));
}

// The deletes go from the leaf up, x2, then e2, then s1, so that each of the first two removes a
// row that no cascade has taken yet.
TEST_F(Locations, DeletesCascadeAndLeaveOneDeletionRecord) {
  add_section("S1", "s1");
  add_element("s1", "E1", "e1");
  add_element("s1", "E2", "e2");
  add_sub("e1", "X1", "x1");
  add_sub("e2", "X2", "x2");
  add_section("S2", "s2");

  EXPECT_EQ(store.ok("delete_location_sub_element",
                     in_data(R"({"subElementId":"x2","bookId":"b1","deletedAt":1700000000123})")),
            "true");
  // The time of deletion is the caller's and is kept as sent: a negative value and zero are stored
  // unchanged, as the records below show.
  EXPECT_EQ(store.ok("delete_location_element",
                     in_data(R"({"elementId":"e2","bookId":"b1","deletedAt":-5})")),
            "true");
  // s1 still holds e1 and, below it, x1. Both go with it, and only s1 gets a record.
  EXPECT_EQ(store.ok("delete_location_section",
                     in_data(R"({"locationId":"s1","bookId":"b1","deletedAt":0})")),
            "true");
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM location_element"), 0);
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM location_sub_element"), 0);
  // S2 is what remains of the book.
  EXPECT_EQ(tree()["locations"].size(), 1u);

  // Again, or an id that is not stored: false, and no record.
  EXPECT_EQ(store.ok("delete_location_section",
                     in_data(R"({"locationId":"s1","bookId":"b1","deletedAt":9})")),
            "false");
  EXPECT_EQ(store.ok("delete_location_element", in_data(R"(["nope","b1",9])")), "false");
  // The lower bound is -10 so that the record at -5 is included. The list has the three deletes in
  // the order they ran, which is not the order of their times, and no entry for e1, x1 or the
  // repeated delete at time 9.
  EXPECT_EQ(
      store.ok("get_tombstones_since", R"({"since":-10})"),
      R"([{"table_name":"location_sub_element","entity_id":"x2","book_id":"b1","deleted_at":1700000000123},)"
      R"({"table_name":"location_element","entity_id":"e2","book_id":"b1","deleted_at":-5},)"
      R"({"table_name":"book_location","entity_id":"s1","book_id":"b1","deleted_at":0}])");
}

TEST_F(Locations, ADeleteThatCannotBeRecordedDeletesNothing) {
  add_section("S1", "s1");
  add_element("s1", "E1", "e1");
  // Refuses each new deletion record, so the failure comes from the bookkeeping and not from the
  // delete itself.
  exec(store,
       "CREATE TRIGGER full BEFORE INSERT ON removed_items BEGIN SELECT RAISE(ABORT, 'full'); END");
  EXPECT_EQ(store.err("delete_location_section",
                      in_data(R"({"locationId":"s1","bookId":"b1","deletedAt":1})")),
            q("Impossible d'enregistrer la suppression."));
  store.set_english(true);
  EXPECT_EQ(store.err("delete_location_element",
                      in_data(R"({"elementId":"e1","bookId":"b1","deletedAt":1})")),
            q("Unable to record deletion."));
  // Both rows are still there: a delete without its record would not show up in
  // get_tombstones_since, so the two succeed or fail together.
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM book_location"), 1);
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM location_element"), 1);
}

TEST_F(Locations, CommandsNeedASignedInUser) {
  // A second store on which sign_in was never called; the fixture's own store already has its
  // user.
  TestStore fresh;
  for (const char* cmd : {"get_all_locations", "add_location_section", "update_locations",
                          "delete_location_sub_element"}) {
    // One payload carries the fields of the four commands, so each finds its required arguments
    // and the missing session is what it reports. Fields a command does not know are ignored.
    auto r = fresh.call(
        cmd,
        in_data(
            R"({"bookId":"b1","locationName":"x","locations":[],"subElementId":"x","deletedAt":1})"));
    EXPECT_EQ(r.json, q("No user session. Please log in first.")) << cmd;
  }
}

// Each case gives the raw arguments and the end of the expected message; the common beginning is
// added in the loop.
TEST_F(Locations, ArgumentsAreReadByTheRecordRules) {
  struct Case {
    const char* cmd;
    std::string args;
    std::string error;  // after "invalid args `data` for command `{cmd}`: "
  };
  // When two fields are wrong, bookId is reported before locationName although it stands later in
  // the payload. A field of the wrong type is reported before a missing one. An array must supply
  // every field, optional ones included, hence 4 elements for a section. Times must be integers:
  // 1700000000.0 is refused although it is whole, and 9223372036854775808 is one more than a
  // signed 64-bit integer can hold.
  std::vector<Case> cases = {
      {"get_all_locations", "{}", "command get_all_locations missing required key data"},
      {"get_all_locations", in_data("{}"), "missing field `bookId`"},
      {"get_all_locations", in_data(R"({"BookId":"b1"})"), "missing field `bookId`"},
      {"get_all_locations", in_data(R"({"bookId":null})"), "invalid type: null, expected a string"},
      {"get_all_locations", in_data(R"({"bookId":7})"),
       "invalid type: integer `7`, expected a string"},
      {"get_all_locations", in_data("[]"),
       "invalid length 0, expected struct GetAllLocationsData with 1 element"},
      {"get_all_locations", in_data(R"(["b1","b2"])"),
       "invalid length 2, expected fewer elements in array"},
      {"get_all_locations", in_data(R"("b1")"),
       "invalid type: string \"b1\", expected struct GetAllLocationsData"},
      {"add_location_section", in_data(R"({"locationName":7})"),
       "invalid type: integer `7`, expected a string"},
      {"add_location_section", in_data(R"({"locationName":7,"bookId":8})"),
       "invalid type: integer `8`, expected a string"},
      {"add_location_section", in_data(R"(["Harbour","b1"])"),
       "invalid length 2, expected struct AddLocationSectionData with 4 elements"},
      {"delete_location_section",
       in_data(R"({"locationId":"s","bookId":"b","deletedAt":1700000000.0})"),
       "invalid type: floating point `1700000000.0`, expected i64"},
      {"delete_location_section",
       in_data(R"({"locationId":"s","bookId":"b","deletedAt":"1700000000"})"),
       "invalid type: string \"1700000000\", expected i64"},
      {"delete_location_section",
       in_data(R"({"locationId":"s","bookId":"b","deletedAt":9223372036854775808})"),
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"delete_location_section", in_data(R"({"locationId":"s","bookId":"b"})"),
       "missing field `deletedAt`"},
      {"update_locations", in_data("[]"),
       "invalid length 0, expected struct UpdateLocationsData with 1 element"},
      {"update_locations", in_data(R"({"locations":{}})"),
       "invalid type: map, expected a sequence"},
      {"update_locations",
       in_data(
           R"({"locations":[{"id":"s","name":"n","elements":[{"id":"e","name":"n","description":""}]}]})"),
       "missing field `subElements`"},
      {"update_locations",
       in_data(
           R"({"locations":[{"id":"s","name":"n","elements":[{"id":"e","name":"n","description":null,"subElements":[]}]}]})"),
       "invalid type: null, expected a string"},
      {"update_locations", in_data(R"({"locations":["x"]})"),
       "invalid type: string \"x\", expected struct LocationProps"},
      {"update_locations", in_data(R"({"locations":[{"id":"s","name":"n"}]})"),
       "missing field `elements`"},
  };
  // The payload is printed on a mismatch, since several cases share a command.
  for (const auto& c : cases)
    EXPECT_EQ(store.err(c.cmd, c.args),
              q(std::string("invalid args `data` for command `") + c.cmd + "`: " + c.error))
        << c.args;
}

// The tags the chapter editor offers: elements without sub-elements, and sub-elements.
TEST_F(Locations, EditorTagsOfferElementsOrTheirSubElements) {
  // A section without elements must not yield a tag.
  add_section("Empty section", "s0");
  add_section("S1", "s1");
  add_element("s1", "Alone", "e1");
  add_element("s1", "Three", "e2");
  add_sub("e2", "A", "x1");
  add_sub("e2", "B", "x2");
  add_sub("e2", "C", "x3");
  // One sub-element is enough for an element to give up its own tag, which e3 shows.
  add_element("s1", "Single", "e3");
  add_sub("e3", "Only child", "x4");
  // The description has to be encrypted by hand, as the add command stores an empty one. x3 gets
  // an empty name to show that its tag is still offered.
  exec(store, "UPDATE location_element SET element_description = '" + enc(store, "desc") +
                  "' WHERE element_id='e1';"
                  "UPDATE location_sub_element SET sub_elem_name = '' WHERE sub_element_id='x3'");

  auto tags =
      domains::location::LocationService::get_location_tags(store.conn(), "u1", "b1", false);
  ASSERT_TRUE(tags) << tags.error().message();
  std::map<std::string, std::pair<std::string, std::string>> got;
  // emplace reports false when the id is already in the map, so a tag offered twice fails here
  // instead of vanishing into the map.
  for (auto& t : *tags)
    EXPECT_TRUE(got.emplace(t.id, std::pair{t.name, t.description}).second) << t.id;
  // e2 and e3 are absent because their sub-elements stand in for them, while e1 has none and
  // appears itself. That leaves five tags.
  std::map<std::string, std::pair<std::string, std::string>> want{{"e1", {"Alone", "desc"}},
                                                                  {"x1", {"A", ""}},
                                                                  {"x2", {"B", ""}},
                                                                  {"x3", {"", ""}},
                                                                  {"x4", {"Only child", ""}}};
  EXPECT_EQ(got, want);

  // A book without elements needs no key; a bad element name fails the whole list.
  add_book(store, "b2");
  // The section name is not a valid encrypted value, so the tags of b2 can only succeed if section
  // names are never decrypted.
  exec(store,
       "INSERT INTO book_location (loc_id, book_id, user_id, loc_name, loc_original_name) "
       "VALUES ('s9', 'b2', 'u1', 'junk', 'h')");
  // An empty name is an error for an element's tag, though the tree listing accepts it and x3's
  // empty name passed above.
  exec(store, "UPDATE location_element SET element_name = '' WHERE element_id='e1'");
  auto bad = domains::location::LocationService::get_location_tags(store.conn(), "u1", "b1", true);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "Invalid encrypted data format, expected 'iv:data'");
  drop_key(store);
  // b2 has a section but no elements, so the result is an empty list and not a missing-key error.
  auto none = domains::location::LocationService::get_location_tags(store.conn(), "u1", "b2", true);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

}  // namespace
}  // namespace pennox::testing
