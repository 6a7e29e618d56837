// The routes the screens call to add and save series elements and book characters: a text the
// writer left empty in a column that must hold a value is stored and read back as the empty text.
#include <gtest/gtest.h>

#include <functional>

#include "data_support.h"
#include "service/support/author_store.h"

namespace pennox::service::data {
namespace {

using nlohmann::json;
using pennox::testing::TestStore;
using testing::DataHarness;

// A character as the characters panel sends it: every list, the short texts as plain strings.
json character(const std::string& name, const std::string& category) {
  // The two parameters are the texts the cases leave empty one at a time. The other short texts
  // stay the same from case to case, and biography is sent as JSON null rather than as an empty
  // text.
  json f = {{"name", name},   {"lastName", ""}, {"nickname", ""}, {"gender", ""},
            {"species", ""},  {"nationality", ""}, {"status", "alive"}, {"category", category},
            {"title", ""},    {"image", ""},    {"role", ""},     {"biography", nullptr}};
  // json::array() makes each key go out as [], where a default json value would go out as null.
  for (auto k : {"physical", "psychological", "relations", "skills", "weaknesses", "strengths", "goals",
                 "motivations", "arc", "secrets", "fears", "flaws", "beliefs", "conflicts", "quotes",
                 "distinguishingMarks", "items", "affiliations"})
    f[k] = json::array();
  return f;
}

// The object of the listing whose "id" is `id`, wherever it stands in the answer.
const json* find_by_id(const json& j, const std::string& id) {
  // An object's own id is tested before its children, so the search is depth first and the first
  // match wins. The pointer returned leads into `j` and is good only as long as `j` lives.
  if (j.is_object()) {
    auto it = j.find("id");
    if (it != j.end() && *it == id) return &j;
  }
  // Looping over an object visits its values, so elements nested inside a world or a location are
  // reached too. Texts, numbers and null end the descent.
  if (j.is_structured())
    for (const auto& v : j)
      if (const json* found = find_by_id(v, id)) return found;
  return nullptr;
}

struct EmptyTexts : ::testing::Test {
  TestStore store;
  // The harness keeps a reference to `store`, so every call of a test works on the same rows.
  DataHarness h{store};
  std::string book, series;

  // Sends one write and gives back the id, which the route answers as a bare JSON string. A
  // refused write or an answer of another type gives "". The check is an EXPECT because ASSERT
  // cannot be used in a function that returns a value.
  std::string id_of(const std::string& method, const std::string& path, const json& body) {
    auto r = h.call(method, path, body.dump());
    EXPECT_EQ(r.status, 200) << method << " " << path << ": " << r.body;
    if (r.status != 200) return "";
    json j = json::parse(r.body);
    return j.is_string() ? j.get<std::string>() : "";
  }

  void SetUp() override {
    // The author is signed in before the first request, and the book is made before the series
    // because the series lists the book's id.
    test::sign_in_author(store);
    book = id_of("POST", "book/add", {{"title", "Le Phare"}, {"subTitle", ""}, {"serie", 0}});
    series = id_of("POST", "series/add", {{"name", "Les Phares"}, {"description", ""}, {"bookIds", {book}}});
  }
};

TEST_F(EmptyTexts, AnEmptyRequiredTextIsStoredAndListedAsEmpty) {
  struct Case {
    std::string what;
    // Writes the element with its text left empty; answers the id to find in the listing.
    std::function<std::string()> write;
    std::string list_path;
    std::map<std::string, std::string> query;
    std::string field;
  };
  // Built here and not in the fixture's members because the ids exist only once SetUp has run.
  const std::map<std::string, std::string> of_series{{"seriesid", series}};
  const std::map<std::string, std::string> of_book{{"bookid", book}};
  // The lambdas run in the loop below, not here, so each element is written just before its own
  // listing is read. They capture by reference and must not outlive this test body.
  std::vector<Case> cases = {
      {"series character added without a category",
       [&] { return id_of("POST", "series/character/add", {{"seriesId", series}, {"character", character("Yann", "")}}); },
       "series/character/list", of_series, "category"},
      {"series character saved without its category",
       [&] {
         // The character starts as "main", so an update that left the old category in place would
         // show up as "main" in the listing.
         std::string id = id_of("POST", "series/character/add",
                                {{"seriesId", series}, {"character", character("Enora", "main")}});
         json c = character("Enora", "");
         c["id"] = id;
         auto r = h.call("PATCH", "series/character/update", json{{"characterId", id}, {"character", c}}.dump());
         EXPECT_EQ(r.body, "true") << r.status;
         return id;
       },
       "series/character/list", of_series, "category"},
      {"series character added without a first name",
       [&] { return id_of("POST", "series/character/add", {{"seriesId", series}, {"character", character("", "main")}}); },
       "series/character/list", of_series, "name"},
      {"book character added without a category",
       [&] { return id_of("POST", "character/add", {{"bookId", book}, {"character", character("Gwen", "")}}); },
       "character/list", of_book, "category"},
      {"book character saved without its category",
       [&] {
         std::string id = id_of("POST", "character/add", {{"bookId", book}, {"character", character("Loïc", "main")}});
         json c = character("Loïc", "");
         c["id"] = id;
         // This route gets the id only inside the character, while the series route above also
         // takes it as characterId.
         auto r = h.call("POST", "character/update", json{{"character", c}}.dump());
         EXPECT_EQ(r.status, 200) << r.body;
         return id;
       },
       "character/list", of_book, "category"},
      {"series world without a name",
       [&] { return id_of("POST", "series/world/add", {{"seriesId", series}, {"name", ""}}); },
       "series/world/list", of_series, "name"},
      {"series world element without a name",
       [&] {
         // The element needs an existing world. The id returned is the element's, so the name
         // checked is the element's and not "Océan".
         std::string world = id_of("POST", "series/world/add", {{"seriesId", series}, {"name", "Océan"}});
         return id_of("POST", "series/world/element/add",
                      {{"worldId", world}, {"elementType", 0}, {"name", ""}, {"description", ""}});
       },
       "series/world/list", of_series, "name"},
      {"series location without a name",
       [&] { return id_of("POST", "series/location/section/add", {{"seriesId", series}, {"name", ""}}); },
       "series/location/list", of_series, "name"},
      {"series location element without a name",
       [&] {
         std::string loc = id_of("POST", "series/location/section/add", {{"seriesId", series}, {"name", "Archipel"}});
         return id_of("POST", "series/location/element/add", {{"locationId", loc}, {"name", ""}, {"description", ""}});
       },
       "series/location/list", of_series, "name"},
      {"series spell without a name",
       [&] {
         return id_of("POST", "series/spell/add",
                      {{"seriesId", series}, {"name", ""}, {"description", ""}, {"appearance", ""},
                       {"tags", json::array()}, {"powerLevel", ""}, {"components", ""},
                       {"limitations", ""}, {"notes", ""}});
       },
       "series/spell/list", of_series, "name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A refused write is reported where it is made; the next case still runs.
    std::string id = c.write();
    if (id.empty()) continue;
    auto listed = h.call("GET", c.list_path, "", c.query);
    EXPECT_EQ(listed.status, 200) << listed.body;
    if (listed.status != 200) continue;
    // Kept in a named variable because `element` points into it.
    const json answer = json::parse(listed.body);
    const json* element = find_by_id(answer, id);
    EXPECT_NE(element, nullptr) << answer;
    // A missing field falls back to null, and null differs from "", so a missing or null field
    // fails just as a leftover "main" would.
    if (element) EXPECT_EQ(element->value(c.field, json()), "") << *element;
  }
}

}  // namespace
}  // namespace pennox::service::data
