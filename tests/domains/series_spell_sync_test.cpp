// The series spell statements of synchronisation: spells and tags written as received, refreshed
// in place, and read back as exchange records or sync summaries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domains/series_spell/repo.h"
#include "helpers/record.h"
#include "support/test_store.h"

namespace pennox::testing {
namespace {

namespace R = domains::series_spell::SeriesSpellRepository;
using domains::series_spell::SeriesSpellValues;
using std::nullopt;

// These tests call the repository functions directly, without commands or encryption, so names and
// digests are stored and returned just as given. A typical test upserts rows and reads them back
// in two shapes: complete records of one series turned into JSON, or short summaries across the
// user's series. The two series rows from SetUp are the parents that the spells and tags need.
class SeriesSpellSync : public ::testing::Test {
 protected:
  void SetUp() override {
    store.sign_in();
    ASSERT_TRUE(c().execute_batch("PRAGMA foreign_keys=OFF"));
    // The second series is needed to show that reads keep to one series and that an upsert does
    // not move a spell.
    for (const char* s : {"s1", "s2"})
      ASSERT_TRUE(db::execute(c(),
                              "INSERT INTO book_series (series_id, user_id, name, hashed_name) "
                              "VALUES (?1, 'u1', 'n', 'h')",
                              std::string(s)));
    ASSERT_TRUE(c().execute_batch("PRAGMA foreign_keys=ON"));
  }
  db::Connection& c() { return store.conn(); }
  // The digest is a readable marker, "a" giving "hash-a", so a test can see which write a stored
  // digest came from. Components and notes are left without a value to show that NULL passes
  // through.
  static SeriesSpellValues values(const std::string& name, int64_t at) {
    return {name, "hash-" + name, "desc", "app", "tags", "pow", nullopt, "lim", nullopt, at};
  }
  TestStore store;
};

TEST_F(SeriesSpellSync, UpsertsReadBackAsTheExchangeRecordsOfOneSeries) {
  ASSERT_TRUE(R::upsert_spell(c(), "sp1", "s1", "u1", values("a", 10), false).value());
  ASSERT_TRUE(R::upsert_spell(c(), "sp2", "s2", "u1", values("b", 20), false).value());
  ASSERT_TRUE(R::upsert_tag(c(), "t1", "s1", "u1", "tn", "th", nullopt, 30, false).value());
  // sp2 is absent because it belongs to s2; the two missing values arrive as JSON null.
  EXPECT_EQ(
      rec::to_json(R::get_complete_spells_by_series(c(), "u1", "s1", false).value()),
      R"([{"spellId":"sp1","seriesId":"s1","userId":"u1","name":"a","nameHash":"hash-a","description":"desc","appearance":"app","tags":"tags","powerLevel":"pow","components":null,"limitations":"lim","notes":null,"lastUpdate":10}])");
  EXPECT_EQ(
      rec::to_json(R::get_complete_tags_by_series(c(), "u1", "s1", false).value()),
      R"([{"tagId":"t1","seriesId":"s1","userId":"u1","name":"tn","hashedName":"th","color":null,"lastUpdate":30}])");
  // s2 does hold a spell, so this shows that the tag query looks at tags alone.
  EXPECT_TRUE(R::get_complete_tags_by_series(c(), "u1", "s2", false).value().empty());

  // Unlike the complete records, the summaries are not limited to one series: sp1 from s1 and sp2
  // from s2 are both here.
  auto spells = R::get_synced_spells(c(), "u1", false).value();
  ASSERT_EQ(spells.size(), 2u);
  // Joins four fields to check them in one comparison: "sp2" + "s2" + "b" + "20". Index 1 relies
  // on sp1 coming first.
  EXPECT_EQ(
      spells[1].id + spells[1].series_id + spells[1].name + std::to_string(spells[1].last_update),
      "sp2s2b20");
  auto tags = R::get_synced_tags(c(), "u1", false).value();
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_EQ(tags[0].id + tags[0].series_id + tags[0].name + std::to_string(tags[0].last_update),
            "t1s1tn30");
  EXPECT_TRUE(R::get_synced_spells(c(), "u2", false).value().empty());
  EXPECT_TRUE(R::get_synced_tags(c(), "u2", false).value().empty());
}

TEST_F(SeriesSpellSync, ANullTextOfAStoredSpellTravelsAsTheEmptyText) {
  // Leaves out the text columns, so they hold no value.
  ASSERT_TRUE(db::execute(c(),
                          "INSERT INTO series_spells (spell_id, series_id, user_id, name, "
                          "name_hash, last_update) VALUES ('sp', 's1', 'u1', 'n', 'h', 3)"));
  // Description, appearance and tags turn into empty texts, while power level, components,
  // limitations and notes stay null: in the exchange record the first three are plain texts and
  // the other four may be absent.
  EXPECT_EQ(
      rec::to_json(R::get_complete_spells_by_series(c(), "u1", "s1", false).value()),
      R"([{"spellId":"sp","seriesId":"s1","userId":"u1","name":"n","nameHash":"h","description":"","appearance":"","tags":"","powerLevel":null,"components":null,"limitations":null,"notes":null,"lastUpdate":3}])");
}

TEST_F(SeriesSpellSync, AnUpsertRewritesInPlaceAndAnUpdateKeepsTheDigest) {
  ASSERT_TRUE(R::upsert_spell(c(), "sp", "s1", "u1", values("a", 10), false).value());
  // Again under another series: the series stays, the rest is rewritten, NULL over a value.
  SeriesSpellValues v = values("b", 11);
  v.power_level = nullopt;
  ASSERT_TRUE(R::upsert_spell(c(), "sp", "s2", "u1", v, false).value());
  // The record is still found under s1 although the second upsert named s2. The power level has
  // gone from "pow" to null, so a missing value overwrites and does not mean "keep".
  EXPECT_EQ(
      rec::to_json(R::get_complete_spells_by_series(c(), "u1", "s1", false).value()),
      R"([{"spellId":"sp","seriesId":"s1","userId":"u1","name":"b","nameHash":"hash-b","description":"desc","appearance":"app","tags":"tags","powerLevel":null,"components":null,"limitations":"lim","notes":null,"lastUpdate":11}])");

  EXPECT_TRUE(R::spell_exists(c(), "u1", "sp", false).value());
  EXPECT_FALSE(R::spell_exists(c(), "u2", "sp", false).value());
  // The time 5 is older than the stored 11 and is written all the same: the statement does not
  // compare times, so a caller that wants the newest to win must decide before calling.
  EXPECT_TRUE(R::update_spell_for_sync(c(), "sp", "u1", values("c", 5), false).value());
  // An unknown id is a successful call with the value false, not an error.
  EXPECT_FALSE(R::update_spell_for_sync(c(), "none", "u1", values("c", 5), false).value());
  auto row = R::get_complete_spells_by_series(c(), "u1", "s1", false).value().at(0);
  // values("c", 5) carried "hash-c", yet "hash-b" from the last upsert is still stored; the name
  // and the time did change.
  EXPECT_EQ(row.name + "|" + row.name_hash + "|" + std::to_string(row.last_update), "c|hash-b|5");

  ASSERT_TRUE(R::upsert_tag(c(), "t", "s1", "u1", "n", "digest", "#fff", 1, false).value());
  EXPECT_TRUE(R::tag_exists(c(), "u1", "t", false).value());
  // Takes no digest at all, so the stored one stays while the name, colour and time are replaced.
  EXPECT_TRUE(R::update_tag_for_sync(c(), "t", "u1", "renamed", nullopt, 2, false).value());
  EXPECT_FALSE(R::update_tag_for_sync(c(), "t", "u2", "x", nullopt, 2, false).value());
  // The name is "renamed" and not "x", so the attempt by u2 changed nothing. The colour "#fff" was
  // cleared by the update without one.
  EXPECT_EQ(
      rec::to_json(R::get_complete_tags_by_series(c(), "u1", "s1", false).value()),
      R"([{"tagId":"t","seriesId":"s1","userId":"u1","name":"renamed","hashedName":"digest","color":null,"lastUpdate":2}])");
}

TEST_F(SeriesSpellSync, FailuresCarryTheOperationsMessage) {
  auto spell = R::upsert_spell(c(), "sp", "nope", "u1", values("a", 1), false);
  ASSERT_FALSE(spell);
  EXPECT_EQ(spell.error().message(), "Impossible d'insérer le sort pour sync.");
  // The last argument selects the language of the message: true here gives English, false above
  // gave French.
  auto tag = R::upsert_tag(c(), "t", "nope", "u1", "n", "h", nullopt, 1, true);
  ASSERT_FALSE(tag);
  EXPECT_EQ(tag.error().message(), "Unable to insert tag for sync.");
  // A NULL colour is accepted elsewhere in these tests, so it is the NULL in the last column that
  // makes this row unreadable.
  ASSERT_TRUE(db::execute(
      c(), "INSERT INTO series_spell_tags VALUES ('t0', 's1', 'u1', 'n', 'h', NULL, NULL)"));
  // One unreadable row fails the whole read, with the same message from both queries.
  EXPECT_EQ(R::get_synced_tags(c(), "u1", false).error().message(),
            "Impossible de récupérer les tags de sort pour sync.");
  EXPECT_EQ(R::get_complete_tags_by_series(c(), "u1", "s1", false).error().message(),
            "Impossible de récupérer les tags de sort pour sync.");
}

}  // namespace
}  // namespace pennox::testing
