/*
 * Checks how deletions are recorded and listed for synchronisation. Rows reach the removed_items
 * table in two ways: directly through record_deletion, where the caller supplies the record's id,
 * or through delete_recorded, which runs a delete callback and records its outcome together with
 * it. The results are read back with the get_tombstones_since command, which answers for the
 * signed-in user, or with SQL on the same connection. A test has to sign in before it asks the
 * store for a connection or lists anything; the last test shows what happens without that.
 */
#include <gtest/gtest.h>

#include "deletions/repo.h"
#include "support/test_store.h"

namespace pennox::testing {
namespace {

namespace TR = deletions::TombstoneRepository;

TEST(Tombstones, RecordRefreshesAndListsStrictlyLater) {
  TestStore store;
  store.sign_in("u1");
  auto& c = store.conn("u1");
  ASSERT_TRUE(TR::record_deletion(c, "r1", "book_chapters", "ch1", "b1", "u1", 100, false));
  ASSERT_TRUE(TR::record_deletion(c, "r2", "zorv_books", "b9", std::nullopt, "u1", 200, false));
  ASSERT_TRUE(TR::record_deletion(c, "r3", "notes", "n1", "b1", "other", 300, false));
  // Same row deleted again, with an earlier time: one record, its time replaced.
  ASSERT_TRUE(TR::record_deletion(c, "r4", "book_chapters", "ch1", "bX", "u1", 50, false));

  // r3 belongs to "other" and is left out. r4 replaced the time of r1 (100 becomes 50) but not its
  // book: b1 stays, bX is dropped. The negative bound lets both of u1's records through.
  EXPECT_EQ(store.ok("get_tombstones_since", R"({"since":-5})"),
            R"([{"table_name":"book_chapters","entity_id":"ch1","book_id":"b1","deleted_at":50},)"
            R"({"table_name":"zorv_books","entity_id":"b9","book_id":null,"deleted_at":200}])");
  // The bound is exclusive: a record deleted at 50 is not newer than 50, so just the one at 200 is
  // left.
  EXPECT_EQ(store.ok("get_tombstones_since", R"({"since":50})"),
            R"([{"table_name":"zorv_books","entity_id":"b9","book_id":null,"deleted_at":200}])");
  EXPECT_EQ(store.ok("get_tombstones_since", R"({"since":200})"), "[]");
  auto removed_time = db::query_one(c, "SELECT MAX(removed_time) FROM removed_items",
                                    [](db::Row& r) { return r.i64(0); });
  EXPECT_EQ(removed_time.value(), 0);
}

TEST(Tombstones, ReusedRemovalIdFailsWithTheRecordingMessage) {
  TestStore store;
  store.sign_in();
  auto& c = store.conn();
  ASSERT_TRUE(TR::record_deletion(c, "r1", "book_chapters", "ch1", "b1", "u1", 1, false));
  // The id r1 is taken by a different row, so this is a clash of ids and not a refresh of the same
  // deletion. The last argument picks the language of the message: false gives French, true gives
  // English.
  auto fr = TR::record_deletion(c, "r1", "book_spells", "s1", "b1", "u1", 2, false);
  ASSERT_FALSE(fr);
  EXPECT_EQ(fr.error().message(), "Impossible d'enregistrer la suppression.");
  auto en = TR::record_deletion(c, "r1", "book_spells", "s1", "b1", "u1", 2, true);
  EXPECT_EQ(en.error().message(), "Unable to record deletion.");
}

TEST(Tombstones, DeleteAndRecordingAreOneStep) {
  TestStore store;
  store.sign_in();
  auto& c = store.conn();
  ASSERT_TRUE(db::execute(c, "CREATE TABLE scratch (id TEXT PRIMARY KEY)"));
  ASSERT_TRUE(db::execute(c, "INSERT INTO scratch VALUES ('a'), ('b')"));
  // Builds the callback that delete_recorded runs. TRY returns early with the database error, so
  // the inner lambda needs its return type spelled out. True means that a row was really removed.
  auto remove = [&](const char* id) {
    return [&c, id]() -> Result<bool> {
      auto n = TRY(db::execute(c, "DELETE FROM scratch WHERE id = ?1", id));
      return n > 0;
    };
  };
  deletions::Deletion d{"scratch", "a", std::nullopt, 10};
  ASSERT_TRUE(deletions::delete_recorded(c, "u1", d, false, remove("a")));
  // Make recording fail: the delete must not happen either.
  ASSERT_TRUE(db::execute(c, "CREATE TRIGGER no_more BEFORE INSERT ON removed_items "
                             "BEGIN SELECT RAISE(ABORT, 'full'); END"));
  deletions::Deletion d2{"scratch", "b", std::nullopt, 11};
  auto r = deletions::delete_recorded(c, "u1", d2, false, remove("b"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "Impossible d'enregistrer la suppression.");
  // The callback had already deleted 'b' when the trigger aborted the insert, so a count of 1
  // shows that the delete was rolled back.
  EXPECT_EQ(db::query_one(c, "SELECT COUNT(*) FROM scratch WHERE id = 'b'",
                          [](db::Row& row) { return row.i64(0); }).value(), 1);
}

TEST(Tombstones, ADeleteThatRemovedNothingRecordsNothing) {
  TestStore store;
  store.sign_in();
  auto& c = store.conn();
  deletions::Deletion d{"scratch", "gone", std::nullopt, 10};
  // The callback reports false without touching the database, so the scratch table need not exist
  // here. False is a normal result and not an error.
  auto r = deletions::delete_recorded(c, "u1", d, false, []() -> Result<bool> { return false; });
  ASSERT_TRUE(r);
  EXPECT_FALSE(*r);
  EXPECT_EQ(store.ok("get_tombstones_since", R"({"since":0})"), "[]");
}

TEST(Tombstones, ListingNeedsASession) {
  TestStore store;
  EXPECT_EQ(store.err("get_tombstones_since", R"({"since":0})"),
            R"("No user session. Please log in first.")");
  // Still signed out, yet the complaint is about the argument: arguments are read before the
  // session is checked.
  EXPECT_EQ(store.err("get_tombstones_since", R"({"since":null})"),
            R"("invalid args `since` for command `get_tombstones_since`: invalid type: null, expected i64")");
}

}  // namespace
}  // namespace pennox::testing
