// The location statements of the book synchronisation: rows stored and read as they travel.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "domains/location/repo.h"
#include "world_fixture.h"

namespace pennox::testing {
namespace {

namespace LR = domains::location::LocationRepository;

// Inserts location rows straight through the repository and checks that the sync reads return them
// untouched: names such as "enc-s1" are plain literals that nothing encrypts or decrypts on the
// way. SetUp gives each test a new store holding sections, elements and sub-elements whose owners
// are mixed on purpose, so a read that filters on the wrong table's user gives a wrong count. One
// test covers the reads, the other the refusals, and both depend on exactly these rows. The last
// argument of the repository calls picks the message language, true for English and false for
// French.
class LocationSync : public ::testing::Test {
 protected:
  void SetUp() override {
    store.sign_in();
    add_book(store, "b1");
    add_book(store, "b2");
    auto& c = store.conn();
    // Parents go in before their children, because an insert under an unknown book, section or
    // element is refused.
    ASSERT_TRUE(
        LR::insert_section_for_sync(c, "s1", "b1", "u1", "enc-s1", "h1", 111, true).value());
    // The only section in b2: reads of b1 must leave it out, while the summaries across books must
    // include it.
    ASSERT_TRUE(
        LR::insert_section_for_sync(c, "s2", "b2", "u1", "enc-s2", "h2", 222, true).value());
    ASSERT_TRUE(
        LR::insert_section_for_sync(c, "s3", "b1", "other", "enc-s3", "h3", 333, true).value());
    ASSERT_TRUE(
        LR::insert_element_for_sync(c, "e1", "s1", "u1", "enc-e1", "he1", std::nullopt, 10, true)
            .value());
    // e1 was stored without a description and e2 gets an empty one; the two must stay distinct
    // when read back.
    ASSERT_TRUE(
        LR::insert_element_for_sync(c, "e2", "s1", "u1", "enc-e2", "he2", "", 20, true).value());
    // An element of another user under u1's section, and one of u1 under another user's.
    ASSERT_TRUE(LR::insert_element_for_sync(c, "e3", "s1", "other", "enc-e3", "he3", "d", 30, true)
                    .value());
    ASSERT_TRUE(
        LR::insert_element_for_sync(c, "e4", "s3", "u1", "enc-e4", "he4", "d", 40, true).value());
    ASSERT_TRUE(
        LR::insert_sub_element_for_sync(c, "x1", "e1", "u1", "enc-x1", "hx1", "sd", 50, true)
            .value());
    // u1 owns x2 but not its element e3, so x2 is missing from the book's rows yet still counts in
    // u1's summaries and existence checks.
    ASSERT_TRUE(LR::insert_sub_element_for_sync(c, "x2", "e3", "u1", "enc-x2", "hx2", std::nullopt,
                                                60, true)
                    .value());
  }
  TestStore store;
};

TEST_F(LocationSync, RowsComeBackAsStored) {
  auto& c = store.conn();
  auto sections = LR::get_sections_by_book(c, "u1", "b1", true).value();
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_EQ(
      rec::to_json(sections[0]),
      R"({"loc_id":"s1","book_id":"b1","user_id":"u1","loc_name":"enc-s1","loc_original_name":"h1","last_update":111})");
  // The sync insert takes no series link, so the column stays NULL in the three rows.
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM book_location WHERE series_location_id IS NULL"), 3);

  // Children whose user differs from their parent's are left out of the book's rows.
  auto elements = LR::get_elements_by_book(c, "u1", "b1", true).value();
  // The ids are sorted before comparing, so the test does not depend on the order of the rows.
  std::vector<std::string> ids;
  for (auto& e : elements) ids.push_back(e.element_id);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"e1", "e2"}));
  for (auto& e : elements)
    EXPECT_EQ(e.element_description,
              e.element_id == "e1" ? std::nullopt : std::optional<std::string>(""));
  auto subs = LR::get_sub_elements_by_book(c, "u1", "b1", true).value();
  ASSERT_EQ(subs.size(), 1u);
  EXPECT_EQ(
      rec::to_json(subs[0]),
      R"({"sub_element_id":"x1","element_id":"e1","user_id":"u1","sub_elem_name":"enc-x1","original_name":"hx1","sub_elem_description":"sd","last_update":50})");

  // Reads by id take no user; an unknown id gives an empty list.
  EXPECT_EQ(LR::get_section_by_id(c, "s3", true).value().at(0).user_id, "other");
  // e3 belongs to "other", yet the read by id finds it.
  EXPECT_EQ(LR::get_element_by_id(c, "e3", true).value().size(), 1u);
  EXPECT_TRUE(LR::get_sub_element_by_id(c, "nope", true).value().empty());

  // Existence is per user.
  EXPECT_TRUE(LR::section_exists(c, "u1", "s1", true).value());
  // s3 is stored, but for "other", so the answer for u1 is false.
  EXPECT_FALSE(LR::section_exists(c, "u1", "s3", true).value());
  EXPECT_FALSE(LR::element_exists(c, "u1", "e3", true).value());
  EXPECT_TRUE(LR::sub_element_exists(c, "u1", "x2", true).value());

  // Summaries: every book of the user.
  auto synced = LR::get_synced_sections(c, "u1", true).value();
  // The summaries look at the row's own user and not at its parent's: s1 and s2 make two sections,
  // e1, e2 and e4 three elements, x1 and x2 two sub-elements. e4 counts although its section s3
  // belongs to "other".
  ASSERT_EQ(synced.size(), 2u);
  EXPECT_EQ(LR::get_synced_elements(c, "u1", true).value().size(), 3u);
  auto synced_subs = LR::get_synced_sub_elements(c, "u1", true).value();
  ASSERT_EQ(synced_subs.size(), 2u);
  EXPECT_TRUE(LR::get_synced_sections(c, "nobody", true).value().empty());
  for (auto& s : synced)
    if (s.id == "s2") {
      EXPECT_EQ((std::tuple{s.parent_id, s.name, s.last_update}),
                (std::tuple{"b2", "enc-s2", 222}));
    }
}

TEST_F(LocationSync, RefusedRowsChangeNothingAndSayWhich) {
  auto& c = store.conn();
  // Each result is computed when its case is pushed, so the four inserts have already run by the
  // time the loop compares messages.
  struct Case {
    Result<bool> r;
    const char* message;
  };
  std::vector<Case> cases;
  // A duplicate id is refused here; the next three cases name a parent that does not exist. Both
  // kinds of refusal give the message of the level being inserted.
  cases.push_back({LR::insert_section_for_sync(c, "s1", "b1", "u1", "n", "h", 1, true),
                   "Unable to insert location."});
  cases.push_back({LR::insert_section_for_sync(c, "s9", "no-book", "u1", "n", "h", 1, false),
                   "Impossible d'insérer le lieu."});
  cases.push_back(
      {LR::insert_element_for_sync(c, "e9", "no-section", "u1", "n", "h", std::nullopt, 1, true),
       "Unable to insert location element."});
  cases.push_back({LR::insert_sub_element_for_sync(c, "x9", "no-element", "u1", "n", "h",
                                                   std::nullopt, 1, false),
                   "Impossible d'insérer le sous-élément du lieu."});
  for (auto& cs : cases) {
    ASSERT_FALSE(cs.r);
    EXPECT_EQ(cs.r.error().message(), cs.message);
  }
  // The duplicate insert carried the name "n", so finding "enc-s1" shows the stored row was not
  // replaced. Three rows also means s9 was not added.
  EXPECT_EQ(text_of(store, "SELECT loc_name FROM book_location WHERE loc_id='s1'"), "enc-s1");
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM book_location"), 3);

  // A row whose last_update is NULL cannot travel: the reads that return it fail.
  exec(store, "UPDATE location_element SET last_update = NULL WHERE element_id = 'e1'");
  auto by_book = LR::get_elements_by_book(c, "u1", "b1", true);
  ASSERT_FALSE(by_book);
  EXPECT_EQ(by_book.error().message(), "Unable to retrieve location elements.");
  // The same bad row also breaks the read across books, this time with the French message.
  auto synced = LR::get_synced_elements(c, "u1", false);
  ASSERT_FALSE(synced);
  EXPECT_EQ(synced.error().message(), "Impossible de récupérer les éléments de lieu synchronisés.");
}

}  // namespace
}  // namespace pennox::testing
