// The series location statements of synchronisation: rows written as received (parents first),
// refreshed in place, and read back as the exchange records of one series or as the user's
// sync-state rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domains/series_location/repo.h"
#include "helpers/record.h"
#include "support/test_store.h"

namespace pennox::testing {
namespace {

namespace R = domains::series_location::SeriesLocationRepository;

// Prepares two series of u1, s1 and s2, and calls the repository functions directly on the
// connection, without the commands or any encryption: names and digests are plain marker texts
// that must come back unchanged. The last argument of each repository call picks the language of
// its error message, false for French and true for English.
class SeriesLocationSync : public ::testing::Test {
 protected:
  void SetUp() override {
    // Foreign keys are off only while the series rows go in, since their user has no row. They
    // must be on again before a test starts, or a child without its parent would be accepted.
    store.sign_in();
    // The series rows only: no user row is needed for them here.
    ASSERT_TRUE(c().execute_batch("PRAGMA foreign_keys=OFF"));
    for (const char* s : {"s1", "s2"})
      ASSERT_TRUE(db::execute(c(),
                              "INSERT INTO book_series (series_id, user_id, name, hashed_name) "
                              "VALUES (?1, 'u1', 'n', 'h')",
                              std::string(s)));
    ASSERT_TRUE(c().execute_batch("PRAGMA foreign_keys=ON"));
  }
  db::Connection& c() { return store.conn(); }
  TestStore store;
};

TEST_F(SeriesLocationSync, UpsertsWriteParentsFirstAndReadBackAsExchangeRecords) {
  // The order matters: an element needs its location and a sub-element its element, so each parent
  // is written before its child. Each value is different, which makes a swapped column show up in
  // the records below.
  ASSERT_TRUE(
      R::upsert_location_for_sync(c(), "l1", "s1", "u1", "enc-l1", "dig-l1", 100, false).value());
  ASSERT_TRUE(R::upsert_element_for_sync(c(), "e1", "l1", "u1", "enc-e1", "dig-e1", std::nullopt,
                                         101, false)
                  .value());
  ASSERT_TRUE(
      R::upsert_sub_element_for_sync(c(), "x1", "e1", "u1", "enc-x1", "dig-x1", "enc-d", 102, false)
          .value());
  // Another series of the same user stays out of s1's records.
  ASSERT_TRUE(
      R::upsert_location_for_sync(c(), "l2", "s2", "u1", "enc-l2", "dig-l2", 5, false).value());
  ASSERT_TRUE(
      R::upsert_element_for_sync(c(), "e2", "l2", "u1", "enc-e2", "dig-e2", "d", 6, false).value());

  EXPECT_EQ(
      rec::to_json(R::get_locations_by_series(c(), "u1", "s1", false).value()),
      R"([{"locId":"l1","seriesId":"s1","userId":"u1","locName":"enc-l1","locOriginalName":"dig-l1","lastUpdate":100}])");
  // The element row holds a location id but no series id, so the series has to be found through
  // its location. That is how e2, which sits under l2 in s2, stays out. An absent description is
  // given as null.
  EXPECT_EQ(
      rec::to_json(R::get_elements_by_series(c(), "u1", "s1", false).value()),
      R"([{"elementId":"e1","locationId":"l1","userId":"u1","elementName":"enc-e1","originalName":"dig-e1","elementDescription":null,"lastUpdate":101}])");
  // A sub-element is two steps from its series: x1 leads to e1, e1 to l1, and l1 to s1.
  EXPECT_EQ(
      rec::to_json(R::get_sub_elements_by_series(c(), "u1", "s1", false).value()),
      R"([{"subElementId":"x1","elementId":"e1","userId":"u1","subElemName":"enc-x1","originalName":"dig-x1","subElemDescription":"enc-d","lastUpdate":102}])");
  // A series without locations: empty lists whatever the user has elsewhere.
  EXPECT_TRUE(R::get_elements_by_series(c(), "u1", "none", false).value().empty());
  EXPECT_TRUE(R::get_sub_elements_by_series(c(), "u1", "none", false).value().empty());
}

TEST_F(SeriesLocationSync, AChildWithoutItsParentIsRefused) {
  // The result is kept next to the message it should carry. The calls run while the list is being
  // built; the loop below only checks them.
  struct Case {
    Result<bool> got;
    std::string message;
  };
  std::vector<Case> cases;
  cases.push_back({R::upsert_location_for_sync(c(), "l", "nope", "u1", "n", "d", 1, false),
                   "Impossible d'insérer le lieu pour sync."});
  // The only call here with true as its last argument, so its message is the English one.
  cases.push_back(
      {R::upsert_element_for_sync(c(), "e", "nope", "u1", "n", "d", std::nullopt, 1, true),
       "Unable to insert location element for sync."});
  cases.push_back(
      {R::upsert_sub_element_for_sync(c(), "x", "nope", "u1", "n", "d", std::nullopt, 1, false),
       "Impossible d'insérer le sous-élément pour sync."});
  for (const auto& k : cases) {
    // Fatal, because asking for the error of a result that succeeded would make no sense in the
    // next line.
    ASSERT_FALSE(k.got);
    EXPECT_EQ(k.got.error().message(), k.message);
  }
  EXPECT_TRUE(R::get_synced_locations(c(), "u1", false).value().empty());
}

TEST_F(SeriesLocationSync, AnUpsertOfAStoredIdRefreshesItButKeepsOwnerAndParent) {
  // The values are given by position, without column names, so they must follow the column order
  // of the table.
  ASSERT_TRUE(db::execute(
      c(), "INSERT INTO series_locations VALUES ('l1', 's1', 'u2', 'old', 'old-d', 1)"));
  ASSERT_TRUE(db::execute(
      c(),
      "INSERT INTO series_location_elements VALUES ('e1', 'l1', 'u2', 'old', 'old-d', 'desc', 1)"));
  // The rows are stored but belong to u2, so for u1 they don't exist. The upserts below still find
  // them, because they go by the id alone.
  EXPECT_FALSE(R::location_exists(c(), "u1", "l1", false).value());
  EXPECT_FALSE(R::element_exists(c(), "u1", "e1", false).value());

  // Names another series and another user than the stored row. The name, the digest and the time
  // are replaced, while s1 and u2 stay.
  EXPECT_TRUE(R::upsert_location_for_sync(c(), "l1", "s2", "u1", "new", "new-d", 7, false).value());
  // The parent "zz" doesn't exist, yet the call succeeds: for a stored id the parent passed in is
  // not written, so l1 remains and no foreign key is broken.
  EXPECT_TRUE(
      R::upsert_element_for_sync(c(), "e1", "zz", "u1", "new", "new-d", std::nullopt, 8, false)
          .value());
  auto loc =
      db::query_one(c(),
                    "SELECT series_id, user_id, loc_name, loc_original_name, last_update FROM "
                    "series_locations",
                    [](db::Row& r) {
                      return rec::to_json(std::vector<std::string>{
                          r.text(0), r.text(1), r.text(2), r.text(3), std::to_string(r.i64(4))});
                    })
          .value();
  EXPECT_EQ(loc, R"(["s1","u2","new","new-d","7"])");
  // IS NULL yields 1 or 0, so the "1" at the end of the expected list means that the absent
  // description cleared the old "desc".
  auto el =
      db::query_one(c(),
                    "SELECT location_id, user_id, element_name, original_name, element_description "
                    "IS NULL FROM series_location_elements",
                    [](db::Row& r) {
                      return rec::to_json(std::vector<std::string>{
                          r.text(0), r.text(1), r.text(2), r.text(3), std::to_string(r.i64(4))});
                    })
          .value();
  EXPECT_EQ(el, R"(["l1","u2","new","new-d","1"])");
}

TEST_F(SeriesLocationSync, UpdatesKeepTheDigestAndAnAbsentDescriptionClearsIt) {
  // All three rows start with the same digest, and the update calls have no argument for it.
  // Finding "digest" beside "renamed" shows that the update left that column alone.
  ASSERT_TRUE(R::upsert_location_for_sync(c(), "l1", "s1", "u1", "n", "digest", 1, false).value());
  ASSERT_TRUE(
      R::upsert_element_for_sync(c(), "e1", "l1", "u1", "n", "digest", "desc", 1, false).value());
  ASSERT_TRUE(R::upsert_sub_element_for_sync(c(), "x1", "e1", "u1", "n", "digest", "desc", 1, false)
                  .value());
  EXPECT_TRUE(R::location_exists(c(), "u1", "l1", false).value());
  EXPECT_TRUE(R::sub_element_exists(c(), "u1", "x1", false).value());

  EXPECT_TRUE(R::update_location_for_sync(c(), "l1", "u1", "renamed", 50, false).value());
  // The description is always written: nullopt sets it to NULL and does not mean "leave as it is".
  EXPECT_TRUE(
      R::update_element_for_sync(c(), "e1", "u1", "renamed", std::nullopt, 51, false).value());
  EXPECT_TRUE(
      R::update_sub_element_for_sync(c(), "x1", "u1", "renamed", "new-desc", 52, false).value());
  EXPECT_EQ(
      rec::to_json(R::get_elements_by_series(c(), "u1", "s1", false).value()),
      R"([{"elementId":"e1","locationId":"l1","userId":"u1","elementName":"renamed","originalName":"digest","elementDescription":null,"lastUpdate":51}])");
  EXPECT_EQ(
      rec::to_json(R::get_locations_by_series(c(), "u1", "s1", false).value()),
      R"([{"locId":"l1","seriesId":"s1","userId":"u1","locName":"renamed","locOriginalName":"digest","lastUpdate":50}])");
  // An id that is not stored, or another user's: false, not an error.
  EXPECT_FALSE(R::update_location_for_sync(c(), "l1", "u2", "x", 1, false).value());
  EXPECT_FALSE(R::update_element_for_sync(c(), "none", "u1", "x", std::nullopt, 1, false).value());
  EXPECT_FALSE(
      R::update_sub_element_for_sync(c(), "none", "u1", "x", std::nullopt, 1, false).value());
}

TEST_F(SeriesLocationSync, SyncStateRowsCoverEverySeriesOfTheUser) {
  EXPECT_TRUE(R::get_synced_locations(c(), "u1", false).value().empty());
  EXPECT_TRUE(R::get_synced_elements(c(), "u1", false).value().empty());
  EXPECT_TRUE(R::get_synced_sub_elements(c(), "u1", false).value().empty());
  ASSERT_TRUE(R::upsert_location_for_sync(c(), "l1", "s1", "u1", "n1", "d", 10, false).value());
  ASSERT_TRUE(R::upsert_location_for_sync(c(), "l2", "s2", "u1", "n2", "d", 20, false).value());
  // Placed under l2, in the second series, so the element and the sub-element below it are found
  // only if the query isn't limited to s1.
  ASSERT_TRUE(R::upsert_element_for_sync(c(), "e1", "l2", "u1", "ne", "d", std::nullopt, 30, false)
                  .value());
  ASSERT_TRUE(
      R::upsert_sub_element_for_sync(c(), "x1", "e1", "u1", "nx", "d", std::nullopt, 40, false)
          .value());
  // Lies in a series of u1 but belongs to u2. The size check below fails if rows are chosen by the
  // series instead of by their own user.
  ASSERT_TRUE(
      db::execute(c(), "INSERT INTO series_locations VALUES ('theirs', 's1', 'u2', 'x', 'h', 0)"));

  auto locs = R::get_synced_locations(c(), "u1", false).value();
  ASSERT_EQ(locs.size(), 2u);
  // Joins the fields so that one comparison covers the row: "l1" + "s1" + "n1" + "10" gives
  // "l1s1n110". The test also expects l1 before l2.
  EXPECT_EQ(locs[0].id + locs[0].series_id + locs[0].name + std::to_string(locs[0].last_update),
            "l1s1n110");
  EXPECT_EQ(locs[1].id + locs[1].series_id + locs[1].name + std::to_string(locs[1].last_update),
            "l2s2n220");
  auto els = R::get_synced_elements(c(), "u1", false).value();
  ASSERT_EQ(els.size(), 1u);
  EXPECT_EQ(els[0].id + els[0].location_id + els[0].name + std::to_string(els[0].last_update),
            "e1l2ne30");
  auto subs = R::get_synced_sub_elements(c(), "u1", false).value();
  ASSERT_EQ(subs.size(), 1u);
  // The sub-element row names its element, e1, and not the location above it.
  EXPECT_EQ(subs[0].id + subs[0].element_id + subs[0].name + std::to_string(subs[0].last_update),
            "x1e1nx40");
}

}  // namespace
}  // namespace pennox::testing
