// The series world statements of synchronisation: rows written as received (worlds before their
// elements), refreshed in place, and read back as exchange records or sync-state rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domains/series_world/repo.h"
#include "helpers/record.h"
#include "support/test_store.h"

namespace pennox::testing {
namespace {

namespace R = domains::series_world::SeriesWorldRepository;
using std::nullopt;

// The tests call the repository functions directly on the store's connection, with no command
// layer between. The series s1 and s2, both owned by u1, are the parents that the worlds below
// hang on.
class SeriesWorldSync : public ::testing::Test {
 protected:
  void SetUp() override {
    store.sign_in();
    ASSERT_TRUE(c().execute_batch("PRAGMA foreign_keys=OFF"));
    for (const char* s : {"s1", "s2"})
      ASSERT_TRUE(db::execute(c(),
                              "INSERT INTO book_series (series_id, user_id, name, hashed_name) "
                              "VALUES (?1, 'u1', 'n', 'h')",
                              std::string(s)));
    // Enforcement must be back on before a test body runs: FailuresCarryTheOperationsMessage needs
    // the unknown parent "nope" to be refused.
    ASSERT_TRUE(c().execute_batch("PRAGMA foreign_keys=ON"));
  }
  db::Connection& c() { return store.conn(); }
  TestStore store;
};

// One world with one element goes into each of two series, so a read of s1 that ignored its series
// argument would also return w2 or e2.
TEST_F(SeriesWorldSync, UpsertsReadBackAsTheExchangeRecordsOfOneSeries) {
  // After the id, series and owner come the name, its digest, then history, politics, economy,
  // religion and languages, and the time. The last flag picks the language of an error message,
  // true for English. The texts are stored as given, with no encryption here.
  ASSERT_TRUE(R::upsert_world_for_sync(c(), "w1", "s1", "u1", "enc", "dig", "h", nullopt, "e",
                                       nullopt, "l", 100, false)
                  .value());
  ASSERT_TRUE(R::upsert_element_for_sync(c(), "e1", "w1", "u1", 11, "en", "ed", nullopt, 101, false)
                  .value());
  ASSERT_TRUE(R::upsert_world_for_sync(c(), "w2", "s2", "u1", "enc2", "dig2", nullopt, nullopt,
                                       nullopt, nullopt, nullopt, 5, false)
                  .value());
  ASSERT_TRUE(
      R::upsert_element_for_sync(c(), "e2", "w2", "u1", 3, "en2", "ed2", "d", 6, false).value());

  // The texts that were passed as nullopt come back as JSON null. The list command of the front
  // end shows such texts as "" instead.
  EXPECT_EQ(
      rec::to_json(R::get_worlds_by_series(c(), "u1", "s1", false).value()),
      R"([{"worldId":"w1","seriesId":"s1","userId":"u1","name":"enc","hashedName":"dig","history":"h","politics":null,"economy":"e","religion":null,"languages":"l","lastUpdate":100}])");
  // An element row names its world but no series, so the series is reached through w1. The digest
  // "ed" travels under the key originalName.
  EXPECT_EQ(
      rec::to_json(R::get_elements_by_series(c(), "u1", "s1", false).value()),
      R"([{"elementId":"e1","worldId":"w1","userId":"u1","elementType":11,"name":"en","originalName":"ed","description":null,"lastUpdate":101}])");
  // An unknown series is an empty result, not an error.
  EXPECT_TRUE(R::get_worlds_by_series(c(), "u1", "none", false).value().empty());

  auto worlds = R::get_synced_worlds(c(), "u1", false).value();
  ASSERT_EQ(worlds.size(), 2u);
  // The four fields are joined without separators: "w2" + "s2" + "enc2" + "5" gives "w2s2enc25",
  // where the final 5 is the time. For a world, the parent is its series.
  EXPECT_EQ(
      worlds[1].id + worlds[1].parent_id + worlds[1].name + std::to_string(worlds[1].last_update),
      "w2s2enc25");
  auto elements = R::get_synced_elements(c(), "u1", false).value();
  ASSERT_EQ(elements.size(), 2u);
  // The parent of an element is its world, hence "e1" + "w1" + "en" + "101".
  EXPECT_EQ(elements[0].id + elements[0].parent_id + elements[0].name +
                std::to_string(elements[0].last_update),
            "e1w1en101");
  // The sync-state rows are filtered by owner; u2 owns nothing here.
  EXPECT_TRUE(R::get_synced_worlds(c(), "u2", false).value().empty());
}

TEST_F(SeriesWorldSync, AnUpsertOfAStoredIdOverwritesButKeepsSeriesAndOwner) {
  // The insert names no columns, so its values depend on the number and order of the table's
  // columns. A column added to the table breaks this statement and the similar ones below.
  ASSERT_TRUE(db::execute(c(),
                          "INSERT INTO series_worlds VALUES ('w1', 's1', 'u2', 'old', 'old', 'h', "
                          "'p', 'e', 'r', 'l', 1)"));
  ASSERT_TRUE(db::execute(
      c(), "INSERT INTO series_world_elements VALUES ('e1', 'w1', 'u2', 1, 'old', 'old', 'd', 1)"));
  // Both ids are stored, but under u2. The existence checks match the owner as well as the id, so
  // u1 gets false.
  EXPECT_FALSE(R::world_exists(c(), "u1", "w1", false).value());
  EXPECT_FALSE(R::element_exists(c(), "u1", "e1", false).value());
  // The upsert, unlike the existence check, goes by id alone: u1 overwrites a row of u2. The
  // series s2 exists, yet the row stays in s1, as the read below shows.
  EXPECT_TRUE(R::upsert_world_for_sync(c(), "w1", "s2", "u1", "new", "nd", nullopt, nullopt,
                                       nullopt, nullopt, "L", 9, false)
                  .value());
  // No world zz exists, and the call succeeds all the same, because the parent of an element
  // already stored is left as it is. The type does change, from 1 to 7.
  EXPECT_TRUE(
      R::upsert_element_for_sync(c(), "e1", "zz", "u1", 7, "new", "nd", nullopt, 9, false).value());
  // The read has to ask for u2 and s1, the values kept from the first insert. The old history,
  // politics, economy and religion were passed as nullopt and are now null rather than preserved.
  EXPECT_EQ(
      rec::to_json(R::get_worlds_by_series(c(), "u2", "s1", false).value()),
      R"([{"worldId":"w1","seriesId":"s1","userId":"u2","name":"new","hashedName":"nd","history":null,"politics":null,"economy":null,"religion":null,"languages":"L","lastUpdate":9}])");
  EXPECT_EQ(
      rec::to_json(R::get_elements_by_series(c(), "u2", "s1", false).value()),
      R"([{"elementId":"e1","worldId":"w1","userId":"u2","elementType":7,"name":"new","originalName":"nd","description":null,"lastUpdate":9}])");
}

TEST_F(SeriesWorldSync, UpdatesKeepDigestAndTypeAndStoreTheTimeAsReceived) {
  // Every text starts filled, so that a text cleared by the update below can be told from one that
  // was empty before.
  ASSERT_TRUE(R::upsert_world_for_sync(c(), "w1", "s1", "u1", "n", "digest", "h", "p", "e", "r",
                                       "l", 100, false)
                  .value());
  ASSERT_TRUE(
      R::upsert_element_for_sync(c(), "e1", "w1", "u1", 4, "n", "digest", "d", 100, false).value());
  EXPECT_TRUE(R::world_exists(c(), "u1", "w1", false).value());
  EXPECT_TRUE(R::element_exists(c(), "u1", "e1", false).value());
  // An older time is stored all the same; nothing compares times here.
  EXPECT_TRUE(R::update_world_for_sync(c(), "w1", "u1", "renamed", nullopt, "P", nullopt, nullopt,
                                       nullopt, 50, false)
                  .value());
  // This update has no parameter for the type or the digest, so 4 and "digest" must survive it.
  EXPECT_TRUE(R::update_element_for_sync(c(), "e1", "u1", "renamed", nullopt, 40, false).value());
  // The name is new but hashedName is still "digest". Politics goes from "p" to "P", the four
  // texts left out become null, and the time goes back from 100 to 50.
  EXPECT_EQ(
      rec::to_json(R::get_worlds_by_series(c(), "u1", "s1", false).value()),
      R"([{"worldId":"w1","seriesId":"s1","userId":"u1","name":"renamed","hashedName":"digest","history":null,"politics":"P","economy":null,"religion":null,"languages":null,"lastUpdate":50}])");
  EXPECT_EQ(
      rec::to_json(R::get_elements_by_series(c(), "u1", "s1", false).value()),
      R"([{"elementId":"e1","worldId":"w1","userId":"u1","elementType":4,"name":"renamed","originalName":"digest","description":null,"lastUpdate":40}])");
  // An update that matches no row succeeds with the value false; it neither inserts the row nor
  // reports an error.
  EXPECT_FALSE(R::update_world_for_sync(c(), "none", "u1", "x", nullopt, nullopt, nullopt, nullopt,
                                        nullopt, 1, false)
                   .value());
  // The element e1 is stored, but for u1, so an update in the name of u2 matches nothing.
  EXPECT_FALSE(R::update_element_for_sync(c(), "e1", "u2", "x", nullopt, 1, false).value());
}

TEST_F(SeriesWorldSync, FailuresCarryTheOperationsMessage) {
  // The flag is false here and true for the element below, so the two inserts cover both languages
  // of the message.
  auto world = R::upsert_world_for_sync(c(), "w", "nope", "u1", "n", "d", nullopt, nullopt, nullopt,
                                        nullopt, nullopt, 1, false);
  ASSERT_FALSE(world);
  EXPECT_EQ(world.error().message(), "Impossible d'insérer le monde pour sync.");
  auto element = R::upsert_element_for_sync(c(), "e", "nope", "u1", 1, "n", "d", nullopt, 1, true);
  ASSERT_FALSE(element);
  EXPECT_EQ(element.error().message(), "Unable to insert world element for sync.");
  // A NULL time is no value that synchronisation writes; the listings refuse it.
  ASSERT_TRUE(db::execute(c(),
                          "INSERT INTO series_worlds VALUES ('w0', 's1', 'u1', 'n', 'h', NULL, "
                          "NULL, NULL, NULL, NULL, NULL)"));
  // The single row w0 fails the whole listing instead of being skipped, and each listing reports
  // its own message.
  EXPECT_EQ(R::get_synced_worlds(c(), "u1", true).error().message(),
            "Unable to retrieve series worlds for sync.");
  EXPECT_EQ(R::get_worlds_by_series(c(), "u1", "s1", false).error().message(),
            "Impossible de récupérer les mondes pour sync.");
}

}  // namespace
}  // namespace pennox::testing
