// get_book_tags: the chapter editor's four tag lists of a book, names and ids only.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "world_fixture.h"

namespace pennox::testing {
namespace {

using nlohmann::json;

// Wraps a payload in the "data" argument that the creating commands expect. The payload must
// already be valid JSON, as it is pasted in unchanged.
std::string in_data(const std::string& payload) {
  return "{\"data\":" + payload + "}";
}

// Gives each test a fresh store, signed in as u1, with one empty book b1. GoogleTest builds a new
// fixture object for each test, so nothing carries over between them.
class BookTags : public ::testing::Test {
 protected:
  void SetUp() override {
    store.sign_in();
    add_book(store, "b1");
  }
  std::string tags(const std::string& book = "b1") {
    return store.ok("get_book_tags", "{\"bookId\":" + q(book) + "}");
  }
  // Writes the row directly instead of going through a command, so that the test chooses the id.
  // The name has to be encrypted because the command decrypts it. Values are pasted into the SQL
  // text, so none of them may contain a single quote.
  void character(const std::string& id, const std::string& first_name,
                 const std::string& book = "b1") {
    exec(store,
         "INSERT INTO book_characters (character_id, book_id, user_id, first_name, category) "
         "VALUES ('" +
             id + "', '" + book + "', 'u1', '" + enc(store, first_name) + "', '')");
  }
  TestStore store;
};

TEST_F(BookTags, AnEmptyOrUnknownBookGivesFourEmptyLists) {
  const std::string empty = R"({"characters":[],"locations":[],"objects":[],"worldElements":[]})";
  EXPECT_EQ(tags(), empty);
  // An unknown id is no error: it simply matches no rows, the same as a book without content.
  EXPECT_EQ(tags("not-a-book"), empty);
  EXPECT_EQ(tags(""), empty);
}

TEST_F(BookTags, ListsNamesAndIdsFromEveryService) {
  set_tools(store, "b1", 0, 0, 0, 0);  // switches are not looked at
  character("c1", "Ana");
  // The same name under a second id: both must be listed, since labels are not unique and the
  // value tells them apart.
  character("c2", "Ana");
  store.ok("add_location_section", in_data(R"({"locationName":"S","bookId":"b1","id":"s1"})"));
  store.ok("add_location_element",
           in_data(R"({"locationId":"s1","elementName":"Docks","id":"e1"})"));
  store.ok("add_location_element",
           in_data(R"({"locationId":"s1","elementName":"Tower","id":"e2"})"));
  // Giving Tower a sub-element takes Tower itself out of the list. Docks has none and stays, so
  // the expected locations are Docks and Top, and the section S does not appear.
  store.ok("add_location_sub_element",
           in_data(R"({"elementId":"e2","subElementName":"Top","id":"x1"})"));
  store.ok("create_spell",
           in_data(R"({"bookId":"b1","spell":{"name":"Fireball","description":"d","appearance":"",
                                        "tags":[]}})"));
  store.ok("add_world", in_data(R"({"bookId":"b1","worldName":"First","id":"w1"})"));
  store.ok("add_world", in_data(R"({"bookId":"b1","worldName":"Second","id":"w2"})"));
  // Added biome first, law second; in another world, before the first world's.
  store.ok("add_world_element",
           in_data(R"({"worldId":"w2","elementName":"W2 law","elementType":"laws","id":"we3"})"));
  store.ok("add_world_element",
           in_data(R"({"worldId":"w1","elementName":"Forest","elementType":"biomes","id":"we1"})"));
  store.ok("add_world_element",
           in_data(R"({"worldId":"w1","elementName":"Code","elementType":"laws","id":"we2"})"));

  json t = json::parse(tags());
  EXPECT_EQ(t["characters"],
            json::parse(R"([{"label":"Ana","value":"c1"},{"label":"Ana","value":"c2"}])"));
  // A set leaves the order of the locations open, so this test does not tie the command to one.
  std::set<std::pair<std::string, std::string>> locations;
  for (auto& l : t["locations"]) locations.emplace(l["label"], l["value"]);
  EXPECT_EQ(locations,
            (std::set<std::pair<std::string, std::string>>{{"Docks", "e1"}, {"Top", "x1"}}));
  // The spell was created without an id of the test's choosing, so its label is checked and its
  // value is not.
  ASSERT_EQ(t["objects"].size(), 1u);
  EXPECT_EQ(t["objects"][0]["label"], "Fireball");
  // The elements of w1 come before those of w2, and within w1 the law comes before the biome,
  // whatever the order in which they were added.
  EXPECT_EQ(t["worldElements"],
            json::parse(R"([{"label":"Code","value":"we2"},{"label":"Forest","value":"we1"},
                                                {"label":"W2 law","value":"we3"}])"));
  // Keys in the record's order.
  EXPECT_EQ(tags().rfind(R"({"characters":[{"label":"Ana","value":"c1"})", 0), 0u);
}

TEST_F(BookTags, TheFirstFailingListFailsTheCommand) {
  store.ok("add_location_section", in_data(R"({"locationName":"S","bookId":"b1","id":"s1"})"));
  store.ok("add_location_element",
           in_data(R"({"locationId":"s1","elementName":"Docks","id":"e1"})"));
  // Text without a colon cannot be split into iv and data, so decryption fails. One unreadable
  // location name costs the caller all four lists; no partial answer is given.
  exec(store, "UPDATE location_element SET element_name = 'clear'");
  EXPECT_EQ(store.err("get_book_tags", R"({"bookId":"b1"})"),
            q("Invalid encrypted data format, expected 'iv:data'"));

  EXPECT_EQ(store.err("get_book_tags", "{}"),
            q("invalid args `bookId` for command `get_book_tags`: command get_book_tags missing "
              "required key bookId"));
  EXPECT_EQ(store.err("get_book_tags", R"({"bookId":7})"),
            q("invalid args `bookId` for command `get_book_tags`: invalid type: integer `7`, "
              "expected a string"));
  drop_key(store);
  // The unreadable name is still there, but the missing key is reported instead, so the key is
  // looked up before a name is decrypted.
  EXPECT_EQ(store.err("get_book_tags", R"({"bookId":"b1"})"), q("No encryption key for user u1"));
  TestStore signed_out;
  EXPECT_EQ(signed_out.err("get_book_tags", R"({"bookId":"b1"})"),
            q("No user session. Please log in first."));
}

}  // namespace
}  // namespace pennox::testing
