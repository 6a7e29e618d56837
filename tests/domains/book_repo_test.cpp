// The book and act-summary store functions that synchronisation uses: whole rows in and out,
// existence tests and the tool-switch upsert.
#include <gtest/gtest.h>

#include "domains/act/repo.h"
#include "domains/book/repo.h"
#include "support/test_store.h"

namespace pennox::testing {
namespace {

namespace BR = domains::book::BookRepository;
namespace AR = domains::act::ActRepository;

// The texts are plain placeholders. These store functions move columns as they are and never
// decrypt, so no key is involved. The absent fields are there to prove that NULL survives the
// round trip and does not turn into an empty text or 0.
exchange::ZorvBooksTable received(std::string id, std::string author) {
  exchange::ZorvBooksTable b;
  b.book_id = std::move(id);
  b.author_id = std::move(author);
  b.title = "enc-title";
  b.hashed_title = "h";
  b.sub_title = std::nullopt;
  b.hashed_sub_title = std::nullopt;
  b.summary = "enc-sum";
  b.serie_id = 4;
  b.desired_release_date = std::nullopt;
  b.desired_word_count = 100;
  b.words_count = 42;
  b.last_update = 1234;
  b.cover_image = "data:image/png;base64,AA==";
  return b;
}

TEST(BookStore, ReceivedRowsGoInAndComeOutFieldForField) {
  TestStore store;
  store.sign_in();
  auto& c = store.conn();
  ASSERT_EQ(BR::insert_synced_book(c, received("b1", "u1"), false), true);
  // u2's book goes in on u1's connection: the author comes from the row, not from the session.
  ASSERT_EQ(BR::insert_synced_book(c, received("b2", "u2"), false), true);
  // The same book id again is refused, not merged, so a caller has to test for existence first.
  // The true asks for the English message.
  auto dup = BR::insert_synced_book(c, received("b1", "u1"), true);
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().message(), "Unable to insert synced book.");

  auto full = BR::get_full_book(c, "u1", "b1", false).value();
  ASSERT_EQ(full.size(), 1u);
  // Comparing the JSON of both records checks all serialised fields at once, nulls included. A
  // column read from the wrong position would show up here.
  EXPECT_EQ(rec::to_json(full[0]), rec::to_json(received("b1", "u1")));
  EXPECT_TRUE(BR::get_full_book(c, "u1", "b2", false).value().empty());  // another user's
  EXPECT_TRUE(BR::get_full_book(c, "u1", "none", false).value().empty());
  // The complete read takes any user's row, by position of every column.
  auto complete = BR::get_complete_book(c, "b2", false).value();
  ASSERT_EQ(complete.size(), 1u);
  EXPECT_EQ(rec::to_json(complete[0]), rec::to_json(received("b2", "u2")));
  EXPECT_TRUE(BR::get_complete_book(c, "none", false).value().empty());

  // Two books are stored, but the list is limited to the given user, so b2 does not appear.
  auto synced = BR::get_synced_books(c, "u1", false).value();
  ASSERT_EQ(synced.size(), 1u);
  EXPECT_EQ(synced[0].book_id, "b1");
  EXPECT_EQ(synced[0].title, "enc-title");
  EXPECT_EQ(synced[0].sub_title, std::nullopt);
  EXPECT_EQ(synced[0].last_update, 1234);

  EXPECT_TRUE(BR::book_exists(c, "u1", "b1"));
  EXPECT_FALSE(BR::book_exists(c, "u1", "b2"));
  // A NULL hashed_sub_title never matches the empty digest.
  EXPECT_FALSE(BR::find_book_by_titles(c, "h", "", "u1", false).value());
}

TEST(BookStore, ToolUpsertKeepsOneRowWithTheLastValues) {
  TestStore store;
  store.sign_in();
  auto& c = store.conn();
  ASSERT_TRUE(BR::insert_synced_book(c, received("b1", "u1"), false));
  // Without a row in book_tools the answer is an empty optional, not a record full of zeros.
  EXPECT_EQ(BR::get_synced_book_tools(c, "u1", "b1", false).value(), std::nullopt);
  // The five switches go in the order characters, worlds, locations, spells, notes, followed by
  // the update time. The second call passes 0, 2, 0, 1, 0 and 20, and all of them replace the
  // first call's values. The 2 is stored as given and not reduced to 0 or 1.
  EXPECT_TRUE(BR::upsert_book_tools(c, "b1", "u1", 1, 0, 1, 0, 1, 10));
  EXPECT_TRUE(BR::upsert_book_tools(c, "b1", "u1", 0, 2, 0, 1, 0, 20));
  auto t = BR::get_book_tools(c, "u1", "b1", false).value();
  ASSERT_TRUE(t);
  EXPECT_EQ(
      rec::to_json(*t),
      R"({"book_id":"b1","user_id":"u1","characters_enabled":0,"worlds_enabled":2,"locations_enabled":0,)"
      R"("spells_enabled":1,"notes_enabled":0,"last_update":20})");
  auto s = BR::get_synced_book_tools(c, "u1", "b1", false).value();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->last_update, 20);
  EXPECT_EQ(s->worlds, 2);
  EXPECT_EQ(s->spells, 1);
  // A book that does not exist: logged, false, no error.
  EXPECT_FALSE(BR::upsert_book_tools(c, "none", "u1", 1, 1, 1, 1, 1, 1));
}

TEST(BookStore, SeriesLookUpNeverFails) {
  TestStore store;
  store.sign_in();
  auto& c = store.conn();
  ASSERT_TRUE(BR::insert_synced_book(c, received("b1", "u1"), false));
  EXPECT_EQ(BR::get_book_series_id(c, "b1"), std::nullopt);
  ASSERT_TRUE(
      c.execute_batch("PRAGMA foreign_keys=OFF;"
                      "INSERT INTO series_books (series_id, book_id) VALUES ('', 'b1');"
                      "PRAGMA foreign_keys=ON"));
  EXPECT_EQ(BR::get_book_series_id(c, "b1"), std::nullopt);  // the empty text is no series
}

TEST(ActStore, SummariesByActAndWholeRows) {
  TestStore store;
  store.sign_in();
  auto& c = store.conn();
  ASSERT_TRUE(BR::insert_synced_book(c, received("b1", "u1"), false));
  EXPECT_TRUE(AR::get_act_summaries(c, "u1", "b1", false).value().empty());
  // An update that matches no row answers false and does not create the summary; inserting is a
  // separate step for the caller.
  EXPECT_FALSE(AR::update_act_summary(c, "u1", "b1", 1, "x", 5, false).value());
  EXPECT_EQ(AR::insert_act_summary(c, "s1", "u1", "b1", 1, "enc", 5, false).value(), "s1");
  EXPECT_TRUE(AR::update_act_summary(c, "u1", "b1", 1, "enc2", 6, false).value());
  // Same act under another id (received): both listed, both updated.
  EXPECT_TRUE(
      AR::insert_synced_act_summary(c, "s2", "b1", "u1", 1, std::nullopt, 3, false).value());
  // The update selects by user, book and act number and not by summary id, so s1 and s2 both
  // match. The answer is still a plain true.
  EXPECT_TRUE(AR::update_act_summary(c, "u1", "b1", 1, "enc3", 7, false).value());
  EXPECT_EQ(AR::get_act_summaries(c, "u1", "b1", false).value().size(), 2u);
  // u2 may own a summary in u1's book. This row is what the per-user checks below have to keep
  // apart from s1 and s2.
  ASSERT_TRUE(AR::insert_synced_act_summary(c, "s3", "b1", "u2", 2, std::nullopt, 3, false));

  // The act number differs from the stored one, so the clash is on the summary id alone.
  auto dup = AR::insert_act_summary(c, "s1", "u1", "b1", 2, "", 1, false);
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().message(), "Impossible d'ajouter le résumé de l'acte.");
  // The id s9 is free, but no-book does not exist, so the foreign key refuses the row. The message
  // is the same as for a duplicate id, in English this time.
  auto orphan = AR::insert_act_summary(c, "s9", "u1", "no-book", 2, "", 1, true);
  EXPECT_EQ(orphan.error().message(), "Unable to add act summary.");
  // The synchronisation insert fails with a wording of its own, different from that of
  // insert_act_summary.
  EXPECT_EQ(AR::insert_synced_act_summary(c, "s1", "b1", "u1", 1, "", 1, false).error().message(),
            "Impossible d'insérer le résumé d'acte.");

  EXPECT_TRUE(AR::act_summary_exists(c, "u1", "b1", 1, false).value());
  EXPECT_FALSE(AR::act_summary_exists(c, "u1", "b1", 2, false).value());  // u2's only
  auto s3 = AR::get_complete_act_summary(c, "s3", false).value();
  ASSERT_EQ(s3.size(), 1u);
  // Read by id alone, whoever owns it. The NULL summary comes out as null, and the keys follow the
  // record's order.
  EXPECT_EQ(
      rec::to_json(s3[0]),
      R"({"act_sum_id":"s3","book_id":"b1","user_id":"u2","act_index":2,"last_update":3,"summary":null})");
  EXPECT_TRUE(AR::get_complete_act_summary(c, "none", false).value().empty());
  EXPECT_EQ(AR::get_book_act_summaries(c, "u1", "b1", false).value().size(), 2u);
  // This list goes by user across books, so u2 gets s3 although the book is u1's.
  EXPECT_EQ(AR::get_synced_act_summaries(c, "u2", false).value().size(), 1u);

  // Deleting the book removes its summaries.
  ASSERT_TRUE(BR::delete_book(c, "u1", "b1", false).value());
  // s3 was u2's, while the delete was made for u1: the removal follows the book and not the owner
  // of the summary.
  EXPECT_TRUE(AR::get_complete_act_summary(c, "s3", false).value().empty());
}

}  // namespace
}  // namespace pennox::testing
