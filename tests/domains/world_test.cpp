// The world commands as the front end calls them: worlds with their twelve element lists, the
// duplicate-name refusals, saving a whole world, and removing elements with deletion records.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "domains/world/records.h"
#include "helpers/crypto.h"
#include "world_fixture.h"

namespace pennox::testing {
namespace {

using nlohmann::json;

// The payload is spliced in as it is, so it must already be valid JSON; a plain text has to pass
// through q() first.
std::string in_data(const std::string& payload) {
  return "{\"data\":" + payload + "}";
}

// The order matters: the position plus one is the number stored in element_type, so "laws" is 1,
// "biomes" 2, "arts" 9 and "importantCharacters" 12. Sorting or inserting names here breaks the
// tests that derive the number from the index.
const std::vector<std::string> kKinds = {
    "laws",      "biomes",   "issues", "customs",      "kingdoms",      "climate",
    "resources", "wildlife", "arts",   "ethnicGroups", "socialClasses", "importantCharacters"};

// The helpers build the argument JSON by hand, so a test can leave out optional keys or add odd
// ones. add_world and add_element hand back the whole result for either outcome, while worlds()
// and world() expect the listing to succeed.
class Worlds : public ::testing::Test {
 protected:
  void SetUp() override {
    store.sign_in();
    add_book(store, "b1");
  }
  // The extra part is raw JSON that goes in before the closing brace and therefore starts with its
  // own comma: ,"id":"w1" gives {"bookId":"b1","worldName":"Eldra","id":"w1"}.
  CallResult add_world(const std::string& name, const std::string& extra = "",
                       const std::string& book = "b1") {
    return store.call(
        "add_world", in_data("{\"bookId\":" + q(book) + ",\"worldName\":" + q(name) + extra + "}"));
  }
  CallResult add_element(const std::string& world, const std::string& name, const std::string& kind,
                         const std::string& extra = "") {
    return store.call("add_world_element",
                      in_data("{\"worldId\":" + q(world) + ",\"elementName\":" + q(name) +
                              ",\"elementType\":" + q(kind) + extra + "}"));
  }
  // Parsing loses the order of the keys, since nlohmann's json keeps them sorted. A test that
  // cares about the order sent must compare the text from the call itself.
  json worlds(const std::string& book = "b1") {
    return json::parse(store.ok("get_worlds", in_data("{\"bookId\":" + q(book) + "}")));
  }
  // Looks in b1 alone, so a world of another book is reported as absent.
  json world(const std::string& id) {
    json all = worlds();
    for (auto& w : all["worlds"])
      if (w["id"] == id) return w;
    // This marks the test as failed but lets it run on with a null value, because a function that
    // returns a value cannot use the ASSERT macros.
    ADD_FAILURE() << "no world " << id;
    return {};
  }
  TestStore store;
};

TEST_F(Worlds, EveryKindOfElementLandsInItsList) {
  // The answer is the id as a JSON string, here the one the caller chose.
  ASSERT_EQ(add_world("Eldra", R"(,"id":"w1")").json, "\"w1\"");
  EXPECT_EQ(
      worlds().dump(),
      R"({"enabled":false,"worlds":[{"arts":[],"biomes":[],"climate":[],"customs":[],"economy":"",)"
      R"("ethnicGroups":[],"history":"","id":"w1","importantCharacters":[],"issues":[],"kingdoms":[],)"
      R"("languages":"","laws":[],"name":"Eldra","politics":"","religion":"","resources":[],)"
      R"("seriesWorldId":null,"socialClasses":[],"wildlife":[]}]})");
  // The record's own key order on the wire.
  EXPECT_EQ(
      store.ok("get_worlds", in_data(R"(["b1"])")),
      R"({"worlds":[{"id":"w1","name":"Eldra","history":"","politics":"","economy":"","religion":"",)"
      R"("languages":"","laws":[],"biomes":[],"issues":[],"customs":[],"kingdoms":[],"climate":[],)"
      R"("resources":[],"wildlife":[],"arts":[],"ethnicGroups":[],"socialClasses":[],)"
      R"("importantCharacters":[],"seriesWorldId":null}],"enabled":false})");

  for (size_t i = 0; i < kKinds.size(); ++i) {
    // The ids run from e1 to e12 in step with the kinds, so e9 is the element of "arts".
    auto r = add_element("w1", "Item " + kKinds[i], kKinds[i],
                         ",\"id\":" + q("e" + std::to_string(i + 1)));
    ASSERT_TRUE(r.ok) << r.json;
    EXPECT_EQ(count(store, "SELECT element_type FROM book_world_elements WHERE element_id = 'e" +
                               std::to_string(i + 1) + "'"),
              static_cast<int64_t>(i + 1));
  }
  // A kind must match its name exactly, capital letters included. An unknown one is not refused
  // but stored as type 0.
  ASSERT_TRUE(add_element("w1", "Stray", "Laws").ok);
  ASSERT_TRUE(add_element("w1", "Stray 2", "law").ok);
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM book_world_elements WHERE element_type = 0"), 2);

  json w = world("w1");
  for (size_t i = 0; i < kKinds.size(); ++i) {
    // One element in each of the twelve lists also means that the two strays of type 0 show up in
    // none of them. The size is asserted first because the next line reads position 0.
    ASSERT_EQ(w[kKinds[i]].size(), 1u) << kKinds[i];
    // The NULL description comes back as an empty text, and the type is null on the way out, since
    // the list already tells the kind.
    EXPECT_EQ(w[kKinds[i]][0], json({{"id", "e" + std::to_string(i + 1)},
                                     {"name", "Item " + kKinds[i]},
                                     {"description", ""},
                                     {"type", nullptr}}));
  }
  // Names are stored encrypted with the digest of the name as received; descriptions stay NULL.
  EXPECT_EQ(
      dec(store, text_of(store, "SELECT name FROM book_world_elements WHERE element_id='e1'")),
      "Item laws");
  // The digest is made from the clear name, so equal names can be found without decrypting any
  // row.
  EXPECT_EQ(text_of(store, "SELECT original_name FROM book_world_elements WHERE element_id='e1'"),
            helpers::hash_name("Item laws"));
  // Twelve listed elements and two strays make 14.
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM book_world_elements WHERE description IS NULL"), 14);
  EXPECT_EQ(
      count(store,
            "SELECT COUNT(*) FROM book_world WHERE history IS NULL AND series_world_id IS NULL"),
      1);
}

TEST_F(Worlds, ListingReportsTheSwitchAndNeedsTheKey) {
  // The third argument is the worlds switch. A stored 2 counts as off; the 1 set further down
  // counts as on.
  set_tools(store, "b1", 0, 2, 0, 0);
  EXPECT_EQ(store.ok("get_worlds", in_data(R"({"bookId":"b1"})")),
            R"({"worlds":[],"enabled":false})");
  set_tools(store, "b1", 0, 1, 0, 0);
  EXPECT_EQ(store.ok("get_worlds", in_data(R"({"bookId":"b1"})")),
            R"({"worlds":[],"enabled":true})");
  // There is no world to decrypt in this book, and still the listing fails: the key is asked for
  // before it matters whether there are rows.
  drop_key(store);
  EXPECT_EQ(store.err("get_worlds", in_data(R"({"bookId":"b1"})")),
            q("No encryption key for user u1"));
}

TEST_F(Worlds, DuplicateNamesAreRefusedWithoutAnId) {
  ASSERT_TRUE(add_world("Eldra", R"(,"id":"w1")").ok);
  // The comparison ignores case and outer spaces, but the message repeats the name as it was sent,
  // hence the two spaces after "monde" and the one before the full stop.
  EXPECT_EQ(add_world(" ELDRA ").json, q("Tu as déjà un monde  ELDRA ."));
  store.set_english(true);
  EXPECT_EQ(add_world("eldra").json, q("You already have a world named eldra."));
  // With an id the check is skipped; another book does not count.
  EXPECT_EQ(add_world("Eldra", R"(,"id":"w2")").json, "\"w2\"");
  add_book(store, "b2");
  EXPECT_TRUE(add_world("Eldra", "", "b2").ok);
  // With an id the name is not checked, so what fails here is the insert itself, on the id w1 that
  // is already taken.
  EXPECT_EQ(add_world("Eldra", R"(,"id":"w1")").json, q("Unable to add world."));
  // A book that is not stored gives the same message as a taken id, and so does the unknown series
  // world in the next call.
  EXPECT_EQ(add_world("Other", "", "nope").json, q("Unable to add world."));
  EXPECT_EQ(add_world("Other", R"(,"seriesWorldId":"none")").json, q("Unable to add world."));

  ASSERT_TRUE(add_element("w1", "River", "biomes", R"(,"id":"e1")").ok);
  // The existing River is a biome and the new one a law: names are compared across all kinds of
  // one world.
  EXPECT_EQ(add_element("w1", "river ", "laws").json,
            q("You already have an element named river ."));
  store.set_english(false);
  EXPECT_EQ(add_element("w1", "RIVER", "arts").json,
            q("Vous avez déjà un élément avec ce nom RIVER."));
  // The same name is free in another world, even one of the same book.
  EXPECT_TRUE(add_element("w2", "River", "biomes").ok);
  EXPECT_TRUE(add_element("w1", "River", "biomes", R"(,"id":"e2")").ok);
  // The name is new, so the refusal comes from the id e1.
  EXPECT_EQ(add_element("w1", "Sea", "biomes", R"(,"id":"e1")").json,
            q("Impossible d'ajouter l'élément."));
  EXPECT_EQ(add_element("nope", "Sea", "biomes").json, q("Impossible d'ajouter l'élément."));
  // The three are e1, e2 and the River of w2; the refused calls left no rows.
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM book_world_elements"), 3);
}

TEST_F(Worlds, WorldsLinkToSeriesWorlds) {
  // The series world has to be stored first, because a link to an unknown one is refused.
  add_series_items(store);
  ASSERT_TRUE(add_world("Linked", R"(,"id":"w1","seriesWorldId":"sw1")").ok);
  EXPECT_EQ(world("w1")["seriesWorldId"], "sw1");
}

TEST_F(Worlds, UpdateWorldWritesTextsAndElementsByTheirLists) {
  add_series_items(store);
  ASSERT_TRUE(add_world("Eldra", R"(,"id":"w1")").ok);
  ASSERT_TRUE(add_element("w1", "Old law", "laws", R"(,"id":"e1")").ok);
  ASSERT_TRUE(add_element("w1", "Forest", "biomes", R"(,"id":"e2")").ok);
  // The update takes the whole record, so the test starts from the stored one and changes parts of
  // it.
  json w = world("w1");
  w["name"] = "Eldra Prime";
  w["history"] = "Long ago";
  w["economy"] = "";
  w["seriesWorldId"] = "sw1";
  // e1 moves from laws to arts; e2 claims type 4 but stands in biomes.
  w["arts"] = json::array({{{"id", "e1"}, {"name", "New law"}, {"description", "Written"}}});
  // Without this, e1 would be sent twice, once as a law and once as an art.
  w["laws"] = json::array();
  // This element uses the array form: id, name, description, type. The 4 would be "customs" by the
  // order of kKinds.
  w["biomes"] = json::array({json::array({"e2", "Forest", "", 4})});
  EXPECT_EQ(store.ok("update_world", in_data(json({{"world", w}}).dump())), "true");

  json got = world("w1");
  EXPECT_EQ(got["name"], "Eldra Prime");
  EXPECT_EQ(got["history"], "Long ago");
  EXPECT_EQ(got["economy"], "");
  EXPECT_EQ(got["seriesWorldId"], "sw1");
  EXPECT_EQ(got["laws"], json::array());
  EXPECT_EQ(got["arts"][0]["name"], "New law");
  EXPECT_EQ(got["arts"][0]["description"], "Written");
  EXPECT_EQ(got["biomes"][0]["id"], "e2");
  // The list decides the kind: "arts" is the ninth, so e1 gets 9. For e2 the list "biomes" gives 2
  // and the 4 it was sent with has no effect.
  EXPECT_EQ(count(store, "SELECT element_type FROM book_world_elements WHERE element_id='e1'"), 9);
  EXPECT_EQ(count(store, "SELECT element_type FROM book_world_elements WHERE element_id='e2'"), 2);
  // An encrypted value has the form iv:data and is never empty, so this shows that an empty text
  // is not encrypted. The description of e2 below and the empty world name further down behave
  // alike.
  EXPECT_EQ(text_of(store, "SELECT economy FROM book_world"), "");
  EXPECT_EQ(text_of(store, "SELECT description FROM book_world_elements WHERE element_id='e2'"),
            "");
  // The world's digest follows its new name. Elements differ, as the next calls show.
  EXPECT_EQ(text_of(store, "SELECT hashed_name FROM book_world"),
            helpers::hash_name("Eldra Prime"));

  // A renamed element keeps the digest it was added with.
  EXPECT_EQ(add_element("w1", "Old law", "laws").json,
            q("Vous avez déjà un élément avec ce nom Old law."));
  // e1 is now called "New law", but its digest is still that of "Old law". The duplicate check
  // goes by the digest, so the old name stays blocked and the new one is free.
  EXPECT_TRUE(add_element("w1", "New law", "laws").ok);

  // A null link keeps the link; an empty world name is stored as the empty text.
  got["seriesWorldId"] = nullptr;
  got["name"] = "";
  EXPECT_EQ(store.ok("update_world", in_data(json({{"world", got}}).dump())), "true");
  EXPECT_EQ(text_of(store, "SELECT series_world_id FROM book_world"), "sw1");
  EXPECT_EQ(text_of(store, "SELECT name FROM book_world"), "");
  // The name column is empty, yet the digest is still computed, from the empty text.
  EXPECT_EQ(text_of(store, "SELECT hashed_name FROM book_world"), helpers::hash_name(""));
  EXPECT_EQ(world("w1")["name"], "");
}

TEST_F(Worlds, UpdateWorldStopsAtTheFirstElementNotStored) {
  ASSERT_TRUE(add_world("Eldra", R"(,"id":"w1")").ok);
  for (const char* id : {"e1", "e2", "e4"})
    ASSERT_TRUE(add_element("w1", id, "laws", ",\"id\":" + q(id)).ok);
  json w = world("w1");
  w["laws"] = json::array();
  // The unknown id stands third, between elements that are stored, so the test can see what
  // happens before and after it.
  for (const char* id : {"e1", "e2", "ghost", "e4"})
    w["laws"].push_back({{"id", id}, {"name", std::string("renamed ") + id}, {"description", ""}});
  w["history"] = "Written";
  // An unknown element is an answer of false and not an error, and what was written up to that
  // point stays.
  EXPECT_EQ(store.ok("update_world", in_data(json({{"world", w}}).dump())), "false");
  json got = world("w1");
  EXPECT_EQ(got["history"], "Written");
  std::map<std::string, std::string> names;
  // Collected by id, so the comparison does not depend on the order of the list.
  for (auto& e : got["laws"]) names[e["id"]] = e["name"];
  // e1 and e2 come before the ghost and are renamed; e4 comes after it and keeps its name.
  EXPECT_EQ(names, (std::map<std::string, std::string>{
                       {"e1", "renamed e1"}, {"e2", "renamed e2"}, {"e4", "e4"}}));

  // A world id that is not stored changes nothing itself, but its stored elements are written.
  w["id"] = "not-stored";
  w["laws"] = json::array({{{"id", "e4"}, {"name", "via ghost world"}, {"description", ""}}});
  // Elements are found by their own id: e4 is written although the world sent with it is not the
  // one it belongs to. No row matching the world id does not turn the answer into false.
  EXPECT_EQ(store.ok("update_world", in_data(json({{"world", w}}).dump())), "true");
  EXPECT_EQ(world("w1")["laws"].back()["name"], "via ghost world");
}

TEST_F(Worlds, UpdateWorldFailingPartWayChangesNothing) {
  ASSERT_TRUE(add_world("Eldra", R"(,"id":"w1")").ok);
  ASSERT_TRUE(add_element("w1", "E", "laws", R"(,"id":"e1")").ok);
  // The trigger makes any update of an element fail inside the database. That is a real error,
  // unlike an id that matches no row.
  exec(store,
       "CREATE TRIGGER no_el BEFORE UPDATE ON book_world_elements BEGIN SELECT RAISE(ABORT, 'no'); "
       "END");
  json w = world("w1");
  w["history"] = "Lost";
  w["laws"][0]["name"] = "Lost too";
  store.set_english(true);
  EXPECT_EQ(store.err("update_world", in_data(json({{"world", w}}).dump())),
            q("Unable to update world elements."));
  // The new history was sent in the failed call and is not there, so the world and its elements
  // are written together or not at all.
  EXPECT_EQ(world("w1")["history"], "");
  // A link to no series world fails the world's own update.
  exec(store, "DROP TRIGGER no_el");
  // An empty text is not the same as null here: null leaves the link alone, while "" is taken as
  // an id that no series world has.
  w["seriesWorldId"] = "";
  EXPECT_EQ(store.err("update_world", in_data(json({{"world", w}}).dump())),
            q("Unable to update world."));
  // The record still holds the bad link, yet the error is now about the key: the key is fetched
  // before the world is written.
  drop_key(store);
  EXPECT_EQ(store.err("update_world", in_data(json({{"world", w}}).dump())),
            q("No encryption key for user u1"));
}

TEST_F(Worlds, StoredElementsOutsideTheListsOrNotEncrypted) {
  ASSERT_TRUE(add_world("Eldra", R"(,"id":"w1")").ok);
  ASSERT_TRUE(add_element("w1", "Kept", "laws", R"(,"id":"e1")").ok);
  // The types 13 and -1 lie outside the twelve kinds, and the name of e0 is empty instead of
  // encrypted. Neither row may disturb the listing.
  exec(store,
       "INSERT INTO book_world_elements (element_id, world_id, user_id, element_type, name, "
       "original_name) "
       "VALUES ('e13', 'w1', 'u1', 13, '" +
           enc(store, "Thirteen") +
           "', 'h'),"
           " ('e0', 'w1', 'u1', -1, '', 'h')");
  json w = world("w1");
  size_t listed = 0;
  for (const auto& kind : kKinds) listed += w[kind].size();
  // Only "Kept" is listed.
  EXPECT_EQ(listed, 1u);
  // A row that no list shows can still be removed by its id.
  EXPECT_EQ(store.ok("remove_world_element",
                     in_data(R"({"elementId":"e13","bookId":"b1","deletedAt":1})")),
            "true");

  // One value that is not in the encrypted form fails the whole listing; the element is not
  // silently left out.
  exec(store, "UPDATE book_world_elements SET description = 'clear' WHERE element_id = 'e1'");
  EXPECT_EQ(store.err("get_worlds", in_data(R"({"bookId":"b1"})")),
            q("Invalid encrypted data format, expected 'iv:data'"));
}

TEST_F(Worlds, RemovingAnElementLeavesOneDeletionRecord) {
  ASSERT_TRUE(add_world("Eldra", R"(,"id":"w1")").ok);
  ASSERT_TRUE(add_element("w1", "A", "laws", R"(,"id":"e1")").ok);
  ASSERT_TRUE(add_element("w1", "B", "laws", R"(,"id":"e2")").ok);
  EXPECT_EQ(store.ok("remove_world_element",
                     in_data(R"({"elementId":"e1","bookId":"b1","deletedAt":1700000000456})")),
            "true");
  // The same removal again, now in the array form and with a later stamp. There is nothing left to
  // remove, so the answer is false.
  EXPECT_EQ(store.ok("remove_world_element", in_data(R"(["e1","b1",1700000000999])")), "false");
  EXPECT_EQ(world("w1")["laws"].size(), 1u);
  EXPECT_EQ(
      store.ok("get_tombstones_since", R"({"since":0})"),
      R"([{"table_name":"book_world_elements","entity_id":"e1","book_id":"b1","deleted_at":1700000000456}])");

  // From here on no deletion record can be written, which lets the next removal fail after its
  // first step.
  exec(store,
       "CREATE TRIGGER full BEFORE INSERT ON removed_items BEGIN SELECT RAISE(ABORT, 'full'); END");
  EXPECT_EQ(store.err("remove_world_element",
                      in_data(R"({"elementId":"e2","bookId":"b1","deletedAt":2})")),
            q("Impossible d'enregistrer la suppression."));
  // B is still there: an element is not deleted unless its record can be stored too.
  EXPECT_EQ(world("w1")["laws"].size(), 1u);

  // The book takes its worlds and their elements with it, without deletion records.
  exec(store, "DROP TRIGGER full; DELETE FROM zorv_books WHERE book_id = 'b1'");
  // Deleting the book row takes the world and the element B along through the database's own
  // cascade, with no command involved.
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM book_world_elements"), 0);
  // A book that no longer exists lists as empty and switched off, not as an error.
  EXPECT_EQ(store.ok("get_worlds", in_data(R"({"bookId":"b1"})")),
            R"({"worlds":[],"enabled":false})");
}

TEST_F(Worlds, ArgumentsAreReadByTheRecordRules) {
  // Holds eighteen of the twenty WorldProps fields, without the outer braces.
  // "importantCharacters" and the optional "seriesWorldId" are left for each case to add or leave
  // out.
  std::string props19 =
      R"("id":"w","name":"n","history":"","politics":"","economy":"","religion":"","languages":"",)"
      R"("laws":[],"biomes":[],"issues":[],"customs":[],"kingdoms":[],"climate":[],"resources":[],)"
      R"("wildlife":[],"arts":[],"ethnicGroups":[],"socialClasses":[])";
  struct Case {
    const char* cmd;
    std::string payload;
    std::string error;
  };
  // A bad value is reported before a missing field: {"bookId":"b1","id":5} complains about the 5
  // and not about worldName. Of two bad values the key that sorts first wins, so "arts" is named
  // before "name". The array form must have every position, optional ones included, which is why
  // two texts for add_world are too short.
  std::vector<Case> cases = {
      {"get_worlds", "[]", "invalid length 0, expected struct GetWorldsData with 1 element"},
      {"get_worlds", R"("b1")", "invalid type: string \"b1\", expected struct GetWorldsData"},
      {"add_world", R"(["b1","W"])",
       "invalid length 2, expected struct AddWorldData with 4 elements"},
      {"add_world", R"({"worldName":"W"})", "missing field `bookId`"},
      {"add_world", R"({"bookId":"b1"})", "missing field `worldName`"},
      {"add_world", R"({"bookId":"b1","id":5})", "invalid type: integer `5`, expected a string"},
      {"add_world_element", R"({"worldId":"w1","elementName":"E","elementType":1})",
       "invalid type: integer `1`, expected a string"},
      {"add_world_element", R"(["w1","E","laws"])",
       "invalid length 3, expected struct AddWorldElementData with 4 elements"},
      {"update_world", "{}", "missing field `world`"},
      {"update_world", R"({"world":null})", "invalid type: null, expected struct WorldProps"},
      {"update_world", "[]", "invalid length 0, expected struct UpdateWorldDataCmd with 1 element"},
      {"update_world", R"({"world":{"id":"w","name":"n"}})", "missing field `history`"},
      {"update_world", "{\"world\":{" + props19 + "}}", "missing field `importantCharacters`"},
      {"update_world", R"({"world":{"name":7,"arts":null}})",
       "invalid type: null, expected a sequence"},
      {"update_world", "{\"world\":{" + props19 + R"(,"importantCharacters":["x"]}})",
       "invalid type: string \"x\", expected struct WorldElement"},
      {"update_world",
       "{\"world\":{" + props19 + R"(,"importantCharacters":[{"id":"e","name":"n"}]}})",
       "missing field `description`"},
      {"update_world", "{\"world\":{" + props19 + R"(,"importantCharacters":[["e","n",""]]}})",
       "invalid length 3, expected struct WorldElement with 4 elements"},
      {"update_world",
       "{\"world\":{" + props19 +
           R"(,"importantCharacters":[{"id":"e","name":"n","description":"","type":true}]}})",
       "invalid type: boolean `true`, expected i64"},
      {"update_world", R"({"world":["w","n","","","","","",[],[],[],[],[],[],[],[],[],[],[],[]]})",
       "invalid length 19, expected struct WorldProps with 20 elements"},
      {"remove_world_element", R"(["e1","b1"])",
       "invalid length 2, expected struct RemoveWorldElementData with 3 elements"},
      {"remove_world_element", R"({"elementId":"e1","bookId":"b1","deletedAt":1.5})",
       "invalid type: floating point `1.5`, expected i64"},
  };
  // The expected text is put together from the command's name and the reader's message. Some cases
  // name rows that are not stored, such as w1, and still get the argument error, so reading comes
  // before any lookup.
  for (const auto& c : cases)
    EXPECT_EQ(store.err(c.cmd, in_data(c.payload)),
              q(std::string("invalid args `data` for command `") + c.cmd + "`: " + c.error))
        << c.payload;

  // The 20-element array form and the object form without the optional link are accepted.
  ASSERT_TRUE(add_world("Eldra", R"(,"id":"w")").ok);
  // The outer brackets are the command's own record with its single field, the inner ones the
  // world with its 20 positions, the last being the link as null.
  EXPECT_EQ(
      store.ok("update_world",
               in_data(R"([["w","n","","","","","",[],[],[],[],[],[],[],[],[],[],[],[],null]])")),
      "true");
  // In the object form the link may be absent, and the unknown key "x" is skipped.
  EXPECT_EQ(store.ok("update_world",
                     in_data("{\"world\":{" + props19 + R"(,"importantCharacters":[],"x":1}})")),
            "true");
}

}  // namespace
}  // namespace pennox::testing
