// The spell and spell-tag statements of the book synchronisation: rows stored and read as they
// travel, the series link left behind.
#include <gtest/gtest.h>

#include <tuple>

#include "domains/spell/repo.h"
#include "domains/spell_tag/repo.h"
#include "world_fixture.h"

namespace pennox::testing {
namespace {

namespace SR = domains::spell::SpellRepository;
namespace TR = domains::spell_tag::SpellTagRepository;

// Builds a received spell row whose optional texts mix NULL, empty and filled values, so a read
// can show that they stay apart. The tags are the bare word "tags", not a list, because these
// statements do not look inside the texts.
exchange::BookSpellsTable row(const std::string& id, const std::string& book,
                              const std::string& user, int64_t t) {
  return {id,           book, user,   "enc-" + id,  "h-" + id,
          std::nullopt, "",   "tags", std::nullopt, std::nullopt,
          std::nullopt, "n",  t};
}

// Two books are needed to show rows moving between them, and the series items provide the spell
// ss1 that the links point to.
class SpellSync : public ::testing::Test {
 protected:
  void SetUp() override {
    store.sign_in();
    add_book(store, "b1");
    add_book(store, "b2");
    add_series_items(store);
  }
  TestStore store;
};

TEST_F(SpellSync, SpellRowsComeBackAsStored) {
  auto& c = store.conn();
  ASSERT_TRUE(SR::insert_spell_for_sync(c, row("s1", "b1", "u1", 10), true).value());
  ASSERT_TRUE(SR::insert_spell_for_sync(c, row("s2", "b2", "u1", 20), true).value());
  // This row sits in b1 but belongs to another user, so the reads for u1 must leave it out even
  // though the book matches.
  ASSERT_TRUE(SR::insert_spell_for_sync(c, row("s3", "b1", "other", 30), true).value());

  auto all = SR::get_complete_spells_by_book(c, "u1", "b1", true).value();
  ASSERT_EQ(all.size(), 1u);
  // The values come back unchanged: description stays null, appearance stays "", and the encrypted
  // name is not decrypted.
  EXPECT_EQ(
      rec::to_json(all[0]),
      R"({"spell_id":"s1","book_id":"b1","user_id":"u1","name":"enc-s1","name_hash":"h-s1","description":null,)"
      R"("appearance":"","tags":"tags","power_level":null,"components":null,"limitations":null,"notes":"n",)"
      R"("last_update":10})");
  // This read spans the books: s1 from b1 and s2 from b2, without the foreign s3.
  EXPECT_EQ(SR::get_synced_spells(c, "u1", true).value().size(), 2u);
  EXPECT_FALSE(SR::get_complete_spell(c, "u1", "s3", true).value().has_value());
  EXPECT_TRUE(SR::spell_exists(c, "u1", "s1", true).value());
  EXPECT_FALSE(SR::spell_exists(c, "u1", "s3", true).value());

  // A received row replaces a stored one whole, whoever owned it; the series link goes.
  exec(store, "UPDATE book_spells SET series_spell_id = 'ss1' WHERE spell_id = 's3'");
  // The id s3 is stored for another user in b1. Inserting it again succeeds and gives the row the
  // book, owner and time of the received record.
  ASSERT_TRUE(SR::insert_spell_for_sync(c, row("s3", "b2", "u1", 99), true).value());
  auto s3 = SR::get_complete_spell(c, "u1", "s3", true).value();
  ASSERT_TRUE(s3);
  EXPECT_EQ((std::tuple{s3->book_id, s3->last_update}), (std::tuple{"b2", 99}));
  // Three rows without a link include s3, which had been linked to ss1 just before it was
  // replaced.
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM book_spells WHERE series_spell_id IS NULL"), 3);

  // The update of a received row keeps the link.
  exec(store, "UPDATE book_spells SET series_spell_id = 'ss1' WHERE spell_id = 's1'");
  // The book and owner inside the record are not written by the update. The owner passed as a
  // separate argument picks the row, as the second call with "other" shows.
  auto changed = row("s1", "ignored", "ignored", 5);
  changed.name = "renamed";
  EXPECT_TRUE(SR::update_spell_for_sync(c, "u1", changed, true).value());
  EXPECT_FALSE(SR::update_spell_for_sync(c, "other", changed, true).value());
  // "renamed" + "ss1" + "5" + "b1" gives "renamedss15b1". Joining with NULL gives NULL in SQL, so
  // a lost link would spoil the whole text.
  EXPECT_EQ(text_of(store,
                    "SELECT name || series_spell_id || last_update || book_id FROM book_spells "
                    "WHERE spell_id='s1'"),
            "renamedss15b1");

  // A NULL last_update fails the reads that select it, not the spell list.
  exec(store, "UPDATE book_spells SET last_update = NULL WHERE spell_id = 's1'");
  // The row s2 still has a time, but the one NULL in s1 fails the complete listing.
  auto synced = SR::get_synced_spells(c, "u1", false);
  ASSERT_FALSE(synced);
  EXPECT_EQ(synced.error().message(), "Impossible de récupérer les sorts synchronisés.");
  auto complete = SR::get_complete_spell(c, "u1", "s1", true);
  ASSERT_FALSE(complete);
  EXPECT_EQ(complete.error().message(), "Unable to retrieve spell.");
  // This read still returns s1, the one spell of u1 left in b1 after s3 moved to b2.
  EXPECT_EQ(SR::get_spells_by_book(c, "u1", "b1", true).value().size(), 1u);

  // A row whose book does not exist is refused by the store, and the insert reports its own
  // message.
  auto bad = SR::insert_spell_for_sync(c, row("s9", "no-book", "u1", 1), true);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "Unable to insert spell.");
}

TEST_F(SpellSync, TagRowsComeBackAsStored) {
  auto& c = store.conn();
  // The arguments are the tag id, book, owner, name, digest, colour and time, followed by the
  // language flag.
  ASSERT_TRUE(
      TR::insert_tag_for_sync(c, "t1", "b1", "u1", "enc", "h", std::nullopt, 10, true).value());
  ASSERT_TRUE(TR::insert_tag_for_sync(c, "t2", "b2", "u1", "enc2", "h2", "", 20, true).value());
  auto t1 = TR::get_complete_tag(c, "u1", "t1", true).value();
  ASSERT_TRUE(t1);
  EXPECT_EQ(
      rec::to_json(*t1),
      R"({"tag_id":"t1","book_id":"b1","user_id":"u1","name":"enc","name_hash":"h","color":null,"last_update":10})");
  // An empty colour is kept as an empty text and is not turned into NULL.
  EXPECT_EQ(TR::get_complete_tags_by_book(c, "u1", "b2", true).value().at(0).color,
            std::optional<std::string>(""));
  EXPECT_EQ(TR::get_synced_tags(c, "u1", true).value().size(), 2u);
  EXPECT_FALSE(TR::get_complete_tag(c, "u1", "nope", true).value().has_value());
  EXPECT_TRUE(TR::tag_exists(c, "u1", "t1", true).value());
  EXPECT_FALSE(TR::tag_exists(c, "other", "t1", true).value());

  // Replacing moves the row whole; the update never moves it to another book.
  ASSERT_TRUE(TR::insert_tag_for_sync(c, "t1", "b2", "other", "enc3", "h3", "c", 30, true).value());
  EXPECT_EQ(TR::get_complete_tag(c, "other", "t1", true).value()->book_id, "b2");
  EXPECT_TRUE(TR::update_tag_for_sync(c, "u1", "t2", "n", "hn", std::nullopt, 40, true).value());
  // The replacement above gave t1 to another user, so the update for u1 no longer matches it.
  EXPECT_FALSE(TR::update_tag_for_sync(c, "u1", "t1", "n", "hn", std::nullopt, 40, true).value());
  // The update has no book parameter. The colour of t2 goes from "" to NULL because nullopt is
  // written, not skipped.
  EXPECT_EQ(count(store,
                  "SELECT COUNT(*) FROM book_spell_tags WHERE tag_id='t2' AND color IS NULL AND "
                  "book_id='b2'"),
            1);

  // The plain insert treats a stored id as an error, where the synchronisation insert would
  // replace the row.
  auto dup = TR::insert_tag(c, "t2", "b1", "u1", "n", "h", std::nullopt, 1, false);
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().message(), "Impossible d'ajouter le tag de sort.");
  auto bad = TR::insert_tag_for_sync(c, "t9", "no-book", "u1", "n", "h", std::nullopt, 1, true);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "Unable to insert spell tag.");

  exec(store, "UPDATE book_spell_tags SET last_update = NULL");
  EXPECT_EQ(TR::get_synced_tags(c, "u1", true).error().message(),
            "Unable to retrieve synced spell tags.");
  EXPECT_EQ(TR::get_complete_tags_by_book(c, "u1", "b2", true).error().message(),
            "Unable to retrieve spell tags.");
  // The list leaves out the time and therefore still works. It has one entry because t1, also in
  // b2, belongs to the other user.
  EXPECT_EQ(TR::get_tags_by_book(c, "u1", "b2", true).value().size(), 1u);

  // Deleting the book takes its tags and spells with it.
  exec(store, "DELETE FROM zorv_books WHERE book_id = 'b2'");
  // Both tags were in b2 by now, t1 since its replacement, so the table must be empty.
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM book_spell_tags"), 0);
}

}  // namespace
}  // namespace pennox::testing
