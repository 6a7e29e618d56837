// The row-level access of the series synchronisation to book_series and series_books: values
// written and read as stored, the orders of the listings, and the failure messages.
#include <gtest/gtest.h>

#include <string>

#include "domains/series/repo.h"
#include "support/test_store.h"

namespace pennox::testing {
namespace {

namespace SR = domains::series::SeriesRepository;

// Runs the repository's sync functions directly on a test store and checks the result through its
// readers and through plain SQL. Tests start with two users, u1 and u2, and three books of u1,
// since series and link rows refer to them by foreign key. The functions return either a value or
// an error: a write that matches no row is a plain false, while a failed statement is an error
// with a message. The last argument picks the language of that message, true for English and false
// for French.
class SeriesSync : public ::testing::Test {
 protected:
  // A failed ASSERT here makes gtest skip the test body, so no test runs on a half-filled store.
  void SetUp() override {
    store.sign_in();
    ASSERT_TRUE(db::execute(c(), "INSERT INTO zorv_users (user_id, username, email, origin_email, "
                                 "origin_username) VALUES ('u1', 'x', 'x', 'x', 'x'), "
                                 "('u2', 'x', 'x', 'x', 'x')"));
    for (const char* b : {"b1", "b2", "b3"})
      ASSERT_TRUE(db::execute(c(), "INSERT INTO zorv_books (book_id, author_id, title, hashed_title) "
                                   "VALUES (?1, 'u1', 't', 'h')",
                              b));
  }
  db::Connection& c() { return store.conn(); }
  // Returns the first column of the first row as an integer, so it reads a lone stored value as
  // well as a COUNT(*).
  int64_t count(const std::string& sql) {
    return db::query_one(c(), sql, [](db::Row& r) { return r.i64(0); }).value();
  }

  TestStore store;
};

TEST_F(SeriesSync, SeriesUpsertedUpdatedAndReadAsStored) {
  ASSERT_TRUE(SR::upsert_series_for_sync(c(), "s1", "u1", "enc-n", "dig", "enc-d", "enc-c", 10, false).value());
  // A second upsert keeps the row and its user; absent texts clear their columns.
  ASSERT_TRUE(SR::upsert_series_for_sync(c(), "s1", "u2", "enc-n2", "dig2", std::nullopt,
                                         "enc-c2", 20, false).value());
  // Read under u1 although the second upsert passed u2: the owner is fixed by the insert, so the
  // same lookup under u2 finds nothing.
  auto rows = SR::get_series_for_sync(c(), "u1", "s1", false).value();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rec::to_json(rows[0]),
            R"({"seriesId":"s1","userId":"u1","name":"enc-n2","hashedName":"dig2",)"
            R"("description":null,"coverImage":"enc-c2","lastUpdate":20})");
  EXPECT_TRUE(SR::get_series_for_sync(c(), "u2", "s1", false).value().empty());

  // An update must match both user and series. The wrong user and the unknown id each give false,
  // and the time still at 20 rather than 1 shows that neither call wrote.
  EXPECT_FALSE(SR::update_series_for_sync(c(), "u2", "s1", "x", "x", std::nullopt, std::nullopt, 1, false).value());
  EXPECT_FALSE(SR::update_series_for_sync(c(), "u1", "nope", "x", "x", std::nullopt, std::nullopt, 1, false).value());
  EXPECT_EQ(count("SELECT last_update FROM book_series"), 20);
  // The absent cover turns the stored enc-c2 into null, as in the upsert: an update replaces the
  // whole row and does not merge.
  EXPECT_TRUE(SR::update_series_for_sync(c(), "u1", "s1", "enc-n3", "dig3", "enc-d3", std::nullopt, 30, false).value());
  EXPECT_EQ(rec::to_json(SR::get_series_for_sync(c(), "u1", "s1", false).value().at(0)),
            R"({"seriesId":"s1","userId":"u1","name":"enc-n3","hashedName":"dig3",)"
            R"("description":"enc-d3","coverImage":null,"lastUpdate":30})");
}

TEST_F(SeriesSync, ListingsComeInTheirOrders) {
  EXPECT_TRUE(SR::get_series_list_for_sync(c(), "u1", false).value().empty());
  // Without value(), the assertion checks only that the call succeeded, not the bool it carries.
  ASSERT_TRUE(SR::upsert_series_for_sync(c(), "old", "u1", "n1", "h", std::nullopt, std::nullopt, 5, false));
  ASSERT_TRUE(SR::upsert_series_for_sync(c(), "new", "u1", "n2", "h", "d2", std::nullopt, 9, false));
  ASSERT_TRUE(SR::upsert_series_for_sync(c(), "other", "u2", "n3", "h", std::nullopt, std::nullopt, 7, false));
  // The series at time 9 comes before the one at 5, though it was inserted later. The one at 7
  // belongs to u2 and is left out.
  auto list = SR::get_series_list_for_sync(c(), "u1", false).value();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].series_id, "new");
  EXPECT_EQ(list[0].description, "d2");
  EXPECT_EQ(list[1].series_id, "old");
  EXPECT_EQ(list[1].description, std::nullopt);
  EXPECT_EQ(list[1].last_update, 5);

  // Order 2 is inserted before order 1, so a listing in insertion order would fail the checks
  // below.
  ASSERT_TRUE(SR::upsert_series_book_for_sync(c(), "old", "b1", 2, 100, false).value());
  ASSERT_TRUE(SR::upsert_series_book_for_sync(c(), "old", "b2", 1, 100, false).value());
  ASSERT_TRUE(SR::upsert_series_book_for_sync(c(), "new", "b3", 1, 100, false).value());
  ASSERT_TRUE(SR::upsert_series_book_for_sync(c(), "other", "b3", 0, 100, false).value());
  // An existing link takes only the new order and time.
  ASSERT_TRUE(SR::upsert_series_book_for_sync(c(), "old", "b1", 2, 200, false).value());
  // Five upserts but four distinct series and book pairs: the repeated old/b1 updates its row.
  // Book b3 counts twice, as it is linked to two series.
  EXPECT_EQ(count("SELECT COUNT(*) FROM series_books"), 4);

  auto all = SR::get_user_series_books_for_sync(c(), "u1", false).value();
  ASSERT_EQ(all.size(), 3u);
  // old/b2 and new/b3 tie at order 1, so only their order value is checked, not which comes first.
  // The link of u2's series has order 0 and would lead the list if it leaked in.
  EXPECT_EQ(all[0].book_order, 1);
  EXPECT_EQ(all[1].book_order, 1);
  EXPECT_EQ(rec::to_json(all[2]), R"({"seriesId":"old","bookId":"b1","bookOrder":2,"lastUpdate":200})");
  auto one = SR::get_series_books_for_sync(c(), "old", false).value();
  ASSERT_EQ(one.size(), 2u);
  EXPECT_EQ(one[0].book_id, "b2");
  EXPECT_EQ(one[1].book_id, "b1");
  EXPECT_TRUE(SR::get_series_books_for_sync(c(), "nope", false).value().empty());
}

TEST_F(SeriesSync, FailuresCarryEachFunctionsMessage) {
  // Foreign keys: no such user, series or book.
  EXPECT_EQ(SR::upsert_series_for_sync(c(), "s", "ghost", "n", "h", std::nullopt, std::nullopt, 1, false)
                .error().message(),
            "Impossible d'insérer la série pour sync.");
  EXPECT_EQ(SR::upsert_series_book_for_sync(c(), "nope", "b1", 1, 1, true).error().message(),
            "Unable to insert series-book for sync.");
  // The series must exist here, so that the missing book is the only cause of the next failure.
  ASSERT_TRUE(SR::upsert_series_for_sync(c(), "s", "u1", "n", "h", std::nullopt, std::nullopt, 1, false));
  EXPECT_EQ(SR::upsert_series_book_for_sync(c(), "s", "ghost", 1, 1, false).error().message(),
            "Impossible d'insérer la liaison série-livre pour sync.");

  // A NULL time fails the series readers.
  ASSERT_TRUE(db::execute(c(), "UPDATE book_series SET last_update = NULL"));
  // The list and single readers fail on the same NULL, yet each answers with its own message.
  EXPECT_EQ(SR::get_series_list_for_sync(c(), "u1", false).error().message(),
            "Impossible de récupérer les séries pour sync.");
  EXPECT_EQ(SR::get_series_for_sync(c(), "u1", "s", false).error().message(),
            "Impossible de récupérer la série pour sync.");
  EXPECT_EQ(SR::get_series_for_sync(c(), "u1", "s", true).error().message(),
            "Unable to retrieve series for sync.");

  // A connection on which the test creates no tables, so statements naming them fail. On the
  // filled store, an unknown id would give false or an empty list and never reach these messages.
  auto bare = db::Connection::open_memory().value();
  EXPECT_EQ(SR::update_series_for_sync(bare, "u1", "s", "n", "h", std::nullopt, std::nullopt, 1, false)
                .error().message(),
            "Impossible de mettre à jour la série pour sync.");
  EXPECT_EQ(SR::get_user_series_books_for_sync(bare, "u1", false).error().message(),
            "Impossible de récupérer les livres de séries pour sync.");
  EXPECT_EQ(SR::get_series_books_for_sync(bare, "s", false).error().message(),
            "Impossible de récupérer les livres de la série pour sync.");
  EXPECT_EQ(SR::get_series_books_for_sync(bare, "s", true).error().message(),
            "Unable to retrieve series books for sync.");
  // And the command-side helpers that the synchronisation calls too.
  EXPECT_EQ(SR::series_exists(bare, "u1", "s", false).error().message(),
            "Impossible de vérifier l'existence de la série.");
  EXPECT_EQ(SR::get_series_id_for_book(bare, "b1", true).error().message(),
            "Unable to check book series.");
}

}  // namespace
}  // namespace pennox::testing
