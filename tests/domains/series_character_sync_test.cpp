// The row-level access of series synchronisation to series characters and their attributes:
// rows move as stored, by id, with the users and series the queries filter on.
#include <gtest/gtest.h>

#include <functional>

#include "db/sqlite/sqlite.h"
#include "domains/series_character/repo.h"
#include "helpers/record.h"
#include "support/test_store.h"

namespace pennox::testing {
namespace {

namespace SCR = domains::series_character::SeriesCharacterRepository;
using domains::series_character::SeriesCharacterFields;

// Every value carries the name of its field, so two values bound to each other's columns show at
// once: fields("a") must give "a-title" under title and "a-category" under category. Fields not
// set here, such as the nickname, stay absent.
SeriesCharacterFields fields(const std::string& tag) {
  SeriesCharacterFields f;
  f.first_name = tag + "-first";
  f.last_name = tag + "-last";
  f.age = tag + "-age";
  f.status = tag + "-status";
  f.title = tag + "-title";
  f.category = tag + "-category";
  f.color = tag + "-color";
  return f;
}

// The data is laid out for filter checks: u1 owns the series s1 and s2, and u2 owns t1. A read can
// thus go wrong by user or by series, and the two mistakes give different rows.
struct SeriesCharacterSync : ::testing::Test {
  TestStore store;
  void SetUp() override {
    store.sign_in();
    // Users go in before the series that name them. OR IGNORE lets a user that is already there
    // pass without an error.
    for (const char* user : {"u1", "u2"})
      ASSERT_TRUE(db::execute(c(),
                              "INSERT OR IGNORE INTO zorv_users (user_id, username, email, "
                              "origin_email, origin_username) VALUES (?1, 'n', 'e', 'e', 'n')",
                              user));
    add_series("s1", "u1");
    add_series("s2", "u1");
    add_series("t1", "u2");
  }
  db::Connection& c() { return store.conn(); }
  void add_series(const std::string& id, const std::string& user) {
    ASSERT_TRUE(db::execute(c(),
                            "INSERT INTO book_series (series_id, user_id, name, hashed_name) "
                            "VALUES (?1, ?2, 'n', 'h')",
                            id, user));
  }
  // A placeholder cannot stand for a column name, so `col` is joined into the statement and must
  // be a name written in the tests. The id is bound as usual, and a NULL column comes back as
  // nullopt.
  std::optional<std::string> column(const std::string& col, const std::string& id) {
    return db::query_one(
               c(), "SELECT " + col + " FROM series_characters WHERE character_id = ?1",
               [](db::Row& r) { return r.opt_text(0); }, id)
        .value();
  }
};

// The same id is sent twice, the second time with another series and user, to separate what a
// conflict rewrites (texts and time) from what it leaves alone (series and user).
TEST_F(SeriesCharacterSync, UpsertInsertsOrRewritesTheTextsKeepingSeriesAndUser) {
  EXPECT_EQ(SCR::upsert_series_character(c(), "c1", "s1", "u1", fields("a"), 10, false).value(),
            true);
  EXPECT_EQ(SCR::series_character_exists(c(), "u1", "c1", false).value(), true);
  // Each value lands in the column of its meaning (category and title are bound apart).
  EXPECT_EQ(column("category", "c1"), "a-category");
  EXPECT_EQ(column("title", "c1"), "a-title");
  // fields() never sets a nickname, so the column must hold NULL and not an empty text.
  EXPECT_EQ(column("nickname", "c1"), std::nullopt);

  // The same id sent for another user and series: the row is rewritten, its owner kept.
  SeriesCharacterFields b = fields("b");
  // The stored row has "a-color". Sending no color must clear it, so absent means NULL here and
  // not "keep the old value".
  b.color.reset();
  EXPECT_EQ(SCR::upsert_series_character(c(), "c1", "t1", "u2", b, 20, false).value(), true);
  // Reading with the first user and series is the proof that the row did not move: had the upsert
  // taken over t1 and u2, this list would be empty.
  auto rows = SCR::get_complete_series_characters_by_series(c(), "u1", "s1", false).value();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].series_id, "s1");
  EXPECT_EQ(rows[0].user_id, "u1");
  EXPECT_EQ(rows[0].fields.first_name, "b-first");
  EXPECT_EQ(rows[0].fields.category, "b-category");
  EXPECT_EQ(rows[0].fields.title, "b-title");
  EXPECT_EQ(rows[0].fields.age, "b-age");  // the stored text, not a number
  EXPECT_EQ(rows[0].fields.color, std::nullopt);
  EXPECT_EQ(rows[0].last_update, 20);

  // A series that does not exist is refused by the store.
  auto bad = SCR::upsert_series_character(c(), "c2", "nope", "u1", fields("a"), 1, false);
  // A refused insert gives the one general text for this operation, and the cause, an unknown
  // series, is not named. The same call in English follows.
  EXPECT_EQ(bad.error().message(), "Impossible d'insérer le personnage pour sync.");
  bad = SCR::upsert_series_character(c(), "c2", "nope", "u1", fields("a"), 1, true);
  EXPECT_EQ(bad.error().message(), "Unable to insert character for sync.");
}

// Unlike the upsert, which rewrites a row whoever sends it, this update filters on the user. A
// wrong user and an unknown id both give false, which is a normal answer and not an error.
TEST_F(SeriesCharacterSync, UpdateForSyncTouchesOnlyTheUsersRow) {
  // Tested like this, a result only says that the call did not fail. To see whether a row was
  // written, the bool inside has to be taken out with value(), as the checks below do.
  ASSERT_TRUE(SCR::upsert_series_character(c(), "c1", "s1", "u1", fields("a"), 10, false));
  EXPECT_EQ(SCR::update_series_character_for_sync(c(), "u2", "c1", fields("x"), 99, false).value(),
            false);
  // A false answer alone would not show that the row was left alone, so the stored text is read
  // back too.
  EXPECT_EQ(column("first_name", "c1"), "a-first");
  EXPECT_EQ(
      SCR::update_series_character_for_sync(c(), "u1", "nope", fields("x"), 99, false).value(),
      false);

  SeriesCharacterFields b = fields("b");
  b.last_name.reset();  // absent over a stored value stores NULL
  EXPECT_EQ(SCR::update_series_character_for_sync(c(), "u1", "c1", b, 30, false).value(), true);
  EXPECT_EQ(column("last_name", "c1"), std::nullopt);
  EXPECT_EQ(column("category", "c1"), "b-category");
  EXPECT_EQ(column("title", "c1"), "b-title");
  // Existence is also asked per user: c1 is stored, but not for u2.
  EXPECT_EQ(SCR::series_character_exists(c(), "u2", "c1", false).value(), false);
}

// Covers the filter by user and series, and how NULL columns come out: as absent texts, but as 0
// for the time.
TEST_F(SeriesCharacterSync, CompleteListingsGiveTheStoredRowsOfOneSeries) {
  EXPECT_TRUE(
      SCR::get_complete_series_characters_by_series(c(), "u1", "s1", false).value().empty());
  // Written straight in SQL so that last_update is NULL and the columns not named are left unset.
  ASSERT_TRUE(db::execute(c(),
                          "INSERT INTO series_characters (character_id, series_id, user_id, "
                          "first_name, category, last_update) VALUES ('bare', 's1', 'u1', 'f', "
                          "'k', NULL)"));
  // A character of the same user in the other series, which the listing of s1 must leave out.
  ASSERT_TRUE(SCR::upsert_series_character(c(), "c2", "s2", "u1", fields("a"), 10, false));
  auto rows = SCR::get_complete_series_characters_by_series(c(), "u1", "s1", false).value();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].character_id, "bare");
  EXPECT_EQ(rows[0].fields.age, std::nullopt);
  EXPECT_EQ(rows[0].fields.title, std::nullopt);
  EXPECT_EQ(rows[0].last_update, 0);  // NULL reads as 0

  // Attributes by series: the filter is on the character's user, not the attribute row's own.
  ASSERT_TRUE(
      SCR::upsert_series_character_attribute(c(), "a1", "bare", "u1", "k1", "v1", 5, false));
  ASSERT_TRUE(
      SCR::upsert_series_character_attribute(c(), "a2", "bare", "u2", "k2", "v2", 6, false));
  // Hangs on c2 and therefore belongs to s2, so a3 must be missing from the attributes of s1.
  ASSERT_TRUE(SCR::upsert_series_character_attribute(c(), "a3", "c2", "u1", "k3", "v3", 7, false));
  auto attrs =
      SCR::get_complete_series_character_attributes_by_series(c(), "u1", "s1", false).value();
  // Joining the rows into one text checks number, order and content together. a2 belongs there
  // although its own userId is u2, because its character "bare" belongs to u1.
  std::string out;
  for (const auto& a : attrs) out += rec::to_json(a);
  EXPECT_EQ(out, R"({"attrId":"a1","characterId":"bare","userId":"u1","attributeName":"k1",)"
                 R"("attributeValue":"v1","lastUpdate":5})"
                 R"({"attrId":"a2","characterId":"bare","userId":"u2","attributeName":"k2",)"
                 R"("attributeValue":"v2","lastUpdate":6})");
  // The reverse of the case above: u2 owns the attribute row a2 but not its character, so nothing
  // may come back.
  EXPECT_TRUE(SCR::get_complete_series_character_attributes_by_series(c(), "u2", "s1", false)
                  .value()
                  .empty());
}

// Attributes follow the same rules as characters: an upsert rewrites the content whoever sends it,
// while the sync update and the existence check look at the row's own user.
TEST_F(SeriesCharacterSync, AttributeWritersAndExistence) {
  ASSERT_TRUE(SCR::upsert_series_character(c(), "c1", "s1", "u1", fields("a"), 10, false));
  // c2 has to exist for the later upsert that names it. Otherwise the attribute staying on c1
  // could be explained by a missing character and not by the rule that the owner is kept.
  ASSERT_TRUE(SCR::upsert_series_character(c(), "c2", "s1", "u1", fields("b"), 10, false));
  EXPECT_EQ(
      SCR::upsert_series_character_attribute(c(), "a1", "c1", "u1", "k", "v", 1, false).value(),
      true);
  EXPECT_EQ(SCR::series_character_attribute_exists(c(), "u1", "a1", false).value(), true);
  EXPECT_EQ(SCR::series_character_attribute_exists(c(), "u2", "a1", false).value(), false);
  EXPECT_EQ(SCR::series_character_attribute_exists(c(), "u1", "nope", false).value(), false);

  // Upsert of an existing id, sent for another character and user: kind, value and time change.
  EXPECT_EQ(
      SCR::upsert_series_character_attribute(c(), "a1", "c2", "u2", "k2", "v2", 2, false).value(),
      true);
  // The columns are read past the repository and joined with bars. In "c1|u1|k2|v2|2" the first
  // two parts are from the first write, and the last three are from the second.
  auto row =
      db::query_one(c(),
                    "SELECT character_id, user_id, attribute_name, attribute_value, last_update "
                    "FROM series_characters_attributes WHERE attr_id = 'a1'",
                    [](db::Row& r) {
                      return r.text(0) + "|" + r.text(1) + "|" + r.text(2) + "|" + r.text(3) + "|" +
                             std::to_string(r.i64(4));
                    })
          .value();
  EXPECT_EQ(row, "c1|u1|k2|v2|2");

  // This also relies on the upsert above not having handed the row to u2: since u1 still owns it,
  // u2 gets false and u1 gets true.
  EXPECT_EQ(SCR::update_series_character_attribute_for_sync(c(), "u2", "a1", "k3", "v3", 3, false)
                .value(),
            false);
  EXPECT_EQ(SCR::update_series_character_attribute_for_sync(c(), "u1", "a1", "k3", "v3", 3, false)
                .value(),
            true);
  // Character first and user second here, while the existence check takes the user first. Both are
  // strings, so a swap would compile and find nothing.
  EXPECT_EQ(SCR::get_series_character_attributes(c(), "c1", "u1", false).value()[0].attribute_value,
            "v3");

  // An attribute for a character that does not exist is refused, so a character has to be stored
  // before its attributes.
  auto bad = SCR::upsert_series_character_attribute(c(), "a9", "nope", "u1", "k", "v", 1, false);
  EXPECT_EQ(bad.error().message(), "Impossible d'insérer l'attribut pour sync.");
  bad = SCR::upsert_series_character_attribute(c(), "a9", "nope", "u1", "k", "v", 1, true);
  EXPECT_EQ(bad.error().message(), "Unable to insert attribute for sync.");
}

// The summaries take only a user. The rows of u1 lie in two series and both must come, while c3
// and a3 of u2 must not.
TEST_F(SeriesCharacterSync, SummariesCoverEverySeriesOfTheUser) {
  ASSERT_TRUE(SCR::upsert_series_character(c(), "c1", "s1", "u1", fields("a"), 10, false));
  ASSERT_TRUE(SCR::upsert_series_character(c(), "c2", "s2", "u1", fields("b"), 11, false));
  ASSERT_TRUE(SCR::upsert_series_character(c(), "c3", "t1", "u2", fields("c"), 12, false));
  ASSERT_TRUE(SCR::upsert_series_character_attribute(c(), "a1", "c1", "u1", "k1", "v", 1, false));
  ASSERT_TRUE(SCR::upsert_series_character_attribute(c(), "a2", "c2", "u1", "k2", "v", 2, false));
  ASSERT_TRUE(SCR::upsert_series_character_attribute(c(), "a3", "c3", "u2", "k3", "v", 3, false));

  std::string chars;
  // Kept in a variable because a range-for directly over value() of a temporary result could walk
  // rows that are already destroyed.
  auto synced = SCR::get_synced_series_characters(c(), "u1", false).value();
  for (const auto& r : synced)
    chars += r.character_id + "," + r.series_id + "," + r.first_name + "," +
             std::to_string(r.last_update) + ";";
  // A single text also fixes the order and the number of rows: an extra c3 or a swapped pair would
  // change it.
  EXPECT_EQ(chars, "c1,s1,a-first,10;c2,s2,b-first,11;");
  std::string attrs;
  auto synced_attrs = SCR::get_synced_series_character_attributes(c(), "u1", false).value();
  for (const auto& r : synced_attrs)
    attrs += r.attr_id + "," + r.character_id + "," + r.attribute_name + "," +
             std::to_string(r.last_update) + ";";
  EXPECT_EQ(attrs, "a1,c1,k1,1;a2,c2,k2,2;");
}

// Attributes point to characters, so their table is dropped first. Foreign keys stay as they are
// here, and the other order would remove the characters while rows still refer to them.
TEST_F(SeriesCharacterSync, EveryStatementFailureIsTheFunctionsMessage) {
  ASSERT_TRUE(
      c().execute_batch("DROP TABLE series_characters_attributes; "
                        "DROP TABLE series_characters;"));
  // The lambdas below hold this by reference, so it must live as long as the table of cases.
  const SeriesCharacterFields f = fields("a");
  struct Case {
    std::function<AppError(bool)> run;
    const char* fr;
    const char* en;
  };
  // Takes the error without asking whether there is one, so only calls that are bound to fail
  // belong in the table.
  auto err = [](auto r) { return r.error(); };
  // The sync functions have texts of their own: updating a character gives "Unable to update
  // character.", and its sync twin gives "Unable to update character for sync." A shared helper
  // would have to keep them apart.
  const std::vector<Case> cases = {
      {[&](bool en) { return err(SCR::series_character_exists(c(), "u1", "c", en)); },
       "Impossible de vérifier l'existence du personnage.", "Unable to check character existence."},
      {[&](bool en) { return err(SCR::get_series_characters(c(), "u1", "s1", en)); },
       "Impossible de récupérer les personnages de la série.",
       "Unable to retrieve series characters."},
      {[&](bool en) { return err(SCR::insert_series_character(c(), "u1", "c", f, "s1", 1, en)); },
       "Impossible d'ajouter le personnage.", "Unable to add character."},
      {[&](bool en) { return err(SCR::update_series_character(c(), "u1", "c", f, 1, en)); },
       "Impossible de mettre à jour le personnage.", "Unable to update character."},
      {[&](bool en) { return err(SCR::delete_series_character(c(), "u1", "c", en)); },
       "Impossible de supprimer le personnage.", "Unable to delete character."},
      {[&](bool en) { return err(SCR::get_series_character_attributes(c(), "c", "u1", en)); },
       "Impossible de récupérer les attributs.", "Unable to retrieve attributes."},
      {[&](bool en) {
         // The attribute id comes before the character id, then the user, name, value and time.
         // The sync upsert takes the same order.
         return err(SCR::insert_series_character_attribute(c(), "a", "c", "u1", "k", "v", 1, en));
       },
       "Impossible d'ajouter l'attribut.", "Unable to add attribute."},
      {[&](bool en) { return err(SCR::delete_series_character_attribute(c(), "u1", "a", en)); },
       "Impossible de supprimer l'attribut.", "Unable to delete attribute."},
      {[&](bool en) { return err(SCR::upsert_series_character(c(), "c", "s1", "u1", f, 1, en)); },
       "Impossible d'insérer le personnage pour sync.", "Unable to insert character for sync."},
      {[&](bool en) {
         return err(SCR::update_series_character_for_sync(c(), "u1", "c", f, 1, en));
       },
       "Impossible de mettre à jour le personnage pour sync.",
       "Unable to update character for sync."},
      {[&](bool en) {
         return err(SCR::get_complete_series_characters_by_series(c(), "u1", "s1", en));
       },
       "Impossible de récupérer les personnages pour sync.",
       "Unable to retrieve characters for sync."},
      {[&](bool en) { return err(SCR::get_synced_series_characters(c(), "u1", en)); },
       "Impossible de récupérer les personnages de série pour sync.",
       "Unable to retrieve series characters for sync."},
      {[&](bool en) { return err(SCR::series_character_attribute_exists(c(), "u1", "a", en)); },
       "Impossible de vérifier l'existence de l'attribut.", "Unable to check attribute existence."},
      {[&](bool en) {
         return err(SCR::upsert_series_character_attribute(c(), "a", "c", "u1", "k", "v", 1, en));
       },
       "Impossible d'insérer l'attribut pour sync.", "Unable to insert attribute for sync."},
      {[&](bool en) {
         // No character id is passed: the update finds the row by user and attribute id, so it
         // cannot move an attribute to another character.
         return err(
             SCR::update_series_character_attribute_for_sync(c(), "u1", "a", "k", "v", 1, en));
       },
       "Impossible de mettre à jour l'attribut pour sync.", "Unable to update attribute for sync."},
      {[&](bool en) { return err(SCR::get_synced_series_character_attributes(c(), "u1", en)); },
       "Impossible de récupérer les attributs de personnage pour sync.",
       "Unable to retrieve character attributes for sync."},
      {[&](bool en) {
         return err(SCR::get_complete_series_character_attributes_by_series(c(), "u1", "s1", en));
       },
       "Impossible de récupérer les attributs par série.",
       "Unable to retrieve attributes by series."},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    // The index is the only thing that tells the rows apart when a check fails, as the checks
    // themselves show just the texts.
    SCOPED_TRACE(i);
    for (bool en : {false, true}) {
      AppError e = cases[i].run(en);
      // A failing statement is an Internal error whatever the operation, so the kind is checked
      // for every row and in both languages.
      EXPECT_EQ(e.kind(), ErrorKind::Internal);
      EXPECT_EQ(e.message(), en ? cases[i].en : cases[i].fr);
    }
  }
  // The commands answer the store's message unchanged.
  EXPECT_EQ(store.err("get_series_character_list", R"({"data":{"seriesId":"s1"}})"),
            q("Impossible de récupérer les personnages de la série."));
}

}  // namespace
}  // namespace pennox::testing
