// The world statements of the book synchronisation: rows stored and read as they travel.
#include <gtest/gtest.h>

#include <tuple>

#include "domains/world/repo.h"
#include "world_fixture.h"

namespace pennox::testing {
namespace {

namespace WR = domains::world::WorldRepository;
using std::nullopt;

// Two worlds in two books and two elements under w1 are enough to tell the filters apart: by user,
// by book, by world and by id. The element e2 belongs to the user "other" although its world is
// u1's.
class WorldSync : public ::testing::Test {
 protected:
  // The books go in before the worlds and the worlds before the elements, since a row that names
  // an absent parent is refused.
  void SetUp() override {
    store.sign_in();
    add_book(store, "b1");
    add_book(store, "b2");
    auto& c = store.conn();
    // The last argument picks the language of the error message, true for English. The name "enc"
    // stands for an encrypted value and is stored without being looked into.
    ASSERT_TRUE(WR::insert_world_for_sync(c, "w1", "enc", "h", "u1", "b1", nullopt, nullopt,
                                          nullopt, nullopt, nullopt, 100, true)
                    .value());
    // Here the history is an empty text where w1 has none, so the reading test can tell the two
    // apart.
    ASSERT_TRUE(WR::insert_world_for_sync(c, "w2", "enc2", "h2", "u1", "b2", "", "p", nullopt,
                                          nullopt, nullopt, 200, true)
                    .value());
    ASSERT_TRUE(
        WR::insert_element_for_sync(c, "e1", "w1", "u1", 3, "n1", "o1", nullopt, 10, true).value());
    ASSERT_TRUE(
        WR::insert_element_for_sync(c, "e2", "w1", "other", 4, "n2", "o2", "d", 20, true).value());
  }
  TestStore store;
};

TEST_F(WorldSync, RowsComeBackAsStored) {
  auto& c = store.conn();
  auto w1 = WR::get_worlds_by_book(c, "u1", "b1", true).value();
  ASSERT_EQ(w1.size(), 1u);
  // Comparing the written text fixes the key order as well, and shows absent texts as null.
  EXPECT_EQ(
      rec::to_json(w1[0]),
      R"({"world_id":"w1","name":"enc","hashed_name":"h","author_id":"u1","book_id":"b1","history":null,)"
      R"("politics":null,"economy":null,"religion":null,"languages":null,"last_update":100})");
  auto w2 = WR::get_world_by_id(c, "w2", true).value();
  ASSERT_EQ(w2.size(), 1u);
  // The empty text must not turn into an absent one on its way through the table.
  EXPECT_EQ(w2[0].history, std::optional<std::string>(""));
  EXPECT_TRUE(WR::get_world_by_id(c, "nope", true).value().empty());

  // An element of another user under u1's world: out of the book's rows, in that user's summary.
  auto els = WR::get_elements_by_book(c, "u1", "b1", true).value();
  ASSERT_EQ(els.size(), 1u);
  EXPECT_EQ(
      rec::to_json(els[0]),
      R"({"element_id":"e1","world_id":"w1","user_id":"u1","element_type":3,"name":"n1","original_name":"o1",)"
      R"("description":null,"last_update":10})");
  // The same e2 that the book's rows left out is found once its own user asks.
  EXPECT_EQ(WR::get_synced_elements(c, "other", true).value().size(), 1u);
  EXPECT_EQ(WR::get_element_by_id(c, "e2", true).value().at(0).user_id, "other");
  auto synced = WR::get_synced_worlds(c, "u1", true).value();
  // w1 is in b1 and w2 in b2, so this list runs across books.
  EXPECT_EQ(synced.size(), 2u);
  EXPECT_TRUE(WR::get_synced_worlds(c, "nobody", true).value().empty());

  EXPECT_TRUE(WR::world_exists(c, "u1", "b1", "w1", true).value());
  // w1 exists and is u1's, but the book has to match too.
  EXPECT_FALSE(WR::world_exists(c, "u1", "b2", "w1", true).value());
  EXPECT_FALSE(WR::element_exists(c, "u1", "w2", "e1", true).value());
  EXPECT_TRUE(WR::element_exists(c, "u1", "w1", "e1", true).value());

  // The update of a received element keeps its type and digest; another user's answers false.
  EXPECT_TRUE(WR::update_element_for_sync(c, "u1", "e1", "n1b", "", 5, true).value());
  auto e1 = WR::get_element_by_id(c, "e1", true).value().at(0);
  // The stamp goes from 10 down to 5: the received value is taken as it is, without keeping the
  // larger one.
  EXPECT_EQ((std::tuple{e1.element_type, e1.original_name, e1.name, e1.last_update}),
            (std::tuple{3, "o1", "n1b", 5}));
  // The call itself succeeds and carries false; a foreign row is no error here.
  EXPECT_FALSE(WR::update_element_for_sync(c, "u1", "e2", "x", "", 5, true).value());
}

TEST_F(WorldSync, RefusedRowsSayWhich) {
  auto& c = store.conn();
  struct Case {
    Result<bool> r;
    const char* message;
  };
  std::vector<Case> cases;
  // The book b2 exists, so the id w1 already being taken is what gets this row refused.
  cases.push_back({WR::insert_world_for_sync(c, "w1", "n", "h", "u1", "b2", nullopt, nullopt,
                                             nullopt, nullopt, nullopt, 1, true),
                   "Unable to insert world."});
  cases.push_back({WR::insert_world_for_sync(c, "w9", "n", "h", "u1", "no-book", nullopt, nullopt,
                                             nullopt, nullopt, nullopt, 1, false),
                   "Impossible d'insérer le monde."});
  // Again the parent w2 is there and the id e1 is taken; the next case turns this round, with a
  // free id and no parent.
  cases.push_back({WR::insert_element_for_sync(c, "e1", "w2", "u1", 1, "n", "o", nullopt, 1, true),
                   "Unable to insert world element."});
  cases.push_back(
      {WR::insert_element_for_sync(c, "e9", "no-world", "u1", 1, "n", "o", nullopt, 1, false),
       "Impossible d'insérer l'élément du monde."});
  for (auto& cs : cases) {
    // This tests the Result and not a bool inside it: the refusal is an error, unlike the false of
    // an update that finds no row.
    ASSERT_FALSE(cs.r);
    EXPECT_EQ(cs.r.error().message(), cs.message);
  }
  // The two rows of each table from SetUp are still the only ones.
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM book_world"), 2);
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM book_world_elements"), 2);
}

}  // namespace
}  // namespace pennox::testing
