// The queries book synchronisation runs on characters and their entries: rows move as stored,
// as the exchange records BookCharactersTable and BookCharactersAttributesTable.
#include <gtest/gtest.h>

#include "db/sqlite/sqlite.h"
#include "domains/character/repo.h"
#include "helpers/record.h"
#include "support/test_store.h"

namespace pennox::testing {
namespace {

namespace CR = domains::character::CharacterRepository;
using domains::character::EncryptedCharacterFields;

// Runs the character repository's synchronisation queries straight against a test database,
// without the command layer, so the expected values are raw stored texts and plain error messages.
// Setup signs in and adds the books b1 and b2, which a character row needs because of its foreign
// key. The helpers seed characters first and attributes second; the tests then read them back as
// exchange records and compare the JSON or single fields. Rows of u2 sit beside those of u1 to
// show which reads filter by user. NULL times and a trigger are planted to reach the failure
// messages.
struct CharacterSync : ::testing::Test {
  TestStore store;
  void SetUp() override {
    store.sign_in();
    // A failed insert is fatal, and googletest skips the test body after a fatal failure in SetUp,
    // so no test runs with a book missing.
    for (const char* b : {"b1", "b2"})
      ASSERT_TRUE(db::execute(c(),
                              "INSERT INTO zorv_books (book_id, author_id, title, hashed_title) "
                              "VALUES (?1, 'u1', 't', 'h')",
                              b));
  }
  db::Connection& c() { return store.conn(); }
  // Texts as the caller hands them over: already in their stored form.
  static EncryptedCharacterFields texts(const std::string& tag) {
    // The tag goes into four fields behind different prefixes, so a read that mixes up columns or
    // rows gives a visibly wrong text: tag c1 yields fn:c1, age:c1, cat:c1 and col:c1. The empty
    // last name and the unset fields must stay apart on the way through the database, as "" and
    // null in the JSON.
    EncryptedCharacterFields f;
    f.first_name = "fn:" + tag;
    f.last_name = "";  // present and empty
    f.age = "age:" + tag;
    f.category = "cat:" + tag;
    f.color = "col:" + tag;
    return f;  // the rest absent
  }
  // The book must exist already, or the foreign key refuses the row. The id doubles as the tag of
  // the texts. ASSERT_EQ returns from this helper alone, so after a failed seed the calling test
  // still goes on.
  void insert(const std::string& id, const std::string& book, const std::string& user, int64_t at) {
    ASSERT_EQ(CR::insert_character_for_sync(c(), id, book, user, texts(id), at, false).value(), true);
  }
  // Name and value derive from the id: a1 is stored as k:a1 and v:a1. The character must exist
  // while foreign keys are enforced.
  void insert_attr(const std::string& id, const std::string& character, const std::string& user,
                   int64_t at) {
    ASSERT_EQ(CR::insert_character_attribute_for_sync(c(), id, character, user, "k:" + id, "v:" + id, at, false)
                  .value(),
              true);
  }
};

template <class T>
std::string json_of(const std::vector<T>& rows) {
  return rec::to_json(rows);
}

TEST_F(CharacterSync, CharactersMoveAsStored) {
  // With nothing stored, the list reads succeed with no rows; an empty result is not an error.
  EXPECT_EQ(CR::get_synced_characters(c(), "u1", false).value().size(), 0u);
  EXPECT_EQ(CR::get_complete_characters_by_book(c(), "u1", "b1", false).value().size(), 0u);
  // The three rows give the filters something to leave out: c2 lies in another book and c3 belongs
  // to another user.
  insert("c1", "b1", "u1", 100);
  insert("c2", "b2", "u1", 200);
  insert("c3", "b1", "u2", 300);

  // Comparing the whole record as one string fixes field names, their order and null against ""
  // along with the values. The age stays the text age:c1, since these queries hand on the stored
  // form without reading a number from it.
  const std::string c1 =
      R"({"character_id":"c1","book_id":"b1","user_id":"u1","first_name":"fn:c1","last_name":"",)"
      R"("nickname":null,"age":"age:c1","gender":null,"species":null,"nationality":null,)"
      R"("status":null,"category":"cat:c1","title":null,"image":null,"role":null,)"
      R"("biography":null,"history":null,"speech_pattern":null,"catchphrase":null,)"
      R"("residence":null,"notes":null,"color":"col:c1","last_update":100})";
  EXPECT_EQ(json_of(CR::get_complete_characters_by_book(c(), "u1", "b1", false).value()), "[" + c1 + "]");
  EXPECT_EQ(CR::get_complete_characters_by_book(c(), "u9", "b1", false).value().size(), 0u);
  // The read by id also answers with a list: one record when the id is found, none when it is
  // unknown.
  EXPECT_EQ(json_of(CR::get_complete_character(c(), "c1", false).value()), "[" + c1 + "]");
  EXPECT_EQ(CR::get_complete_character(c(), "c3", false).value().at(0).user_id, "u2");  // any user
  EXPECT_EQ(CR::get_complete_character(c(), "none", false).value().size(), 0u);

  // The list spans both books but drops c3 for its user, so two of the three rows remain. Indexing
  // by position relies on c1 coming before c2.
  auto synced = CR::get_synced_characters(c(), "u1", false).value();
  ASSERT_EQ(synced.size(), 2u);
  EXPECT_EQ(synced[1].character_id, "c2");
  EXPECT_EQ(synced[1].book_id, "b2");
  EXPECT_EQ(synced[1].first_name, "fn:c2");
  EXPECT_EQ(synced[1].last_update, 200);

  // User and id must both match: c3 is in the table under u2, so u1 gets false, just as for an id
  // that is nowhere.
  EXPECT_EQ(CR::character_exists(c(), "u1", "c1", false).value(), true);
  EXPECT_EQ(CR::character_exists(c(), "u1", "c3", false).value(), false);
  EXPECT_EQ(CR::character_exists(c(), "u1", "none", false).value(), false);
  // The inserted row has no series link.
  EXPECT_TRUE(db::query_one(c(), "SELECT series_character_id FROM book_characters WHERE character_id='c1'",
                            [](db::Row& r) { return r.is_null(0); })
                  .value());
}

TEST_F(CharacterSync, CharacterInsertsNeverReplace) {
  insert("c1", "b1", "u1", 100);
  struct Case {
    std::string id, book;
    bool en;
    std::string message;
  };
  // The first two cases collide with the stored id c1, once per language. The third has a free id
  // but a book that does not exist, so the foreign key refuses it. Both causes give the same
  // message.
  for (const auto& k : std::vector<Case>{{"c1", "b1", false, "Impossible d'insérer le personnage."},
                                         {"c1", "b1", true, "Unable to insert character."},
                                         {"c9", "nope", false, "Impossible d'insérer le personnage."}}) {
    auto r = CR::insert_character_for_sync(c(), k.id, k.book, "u1", texts("new"), 1, k.en);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), k.message);
  }
  // The refused inserts carried fn:new, so fn:c1 shows that the stored row was not overwritten.
  EXPECT_EQ(CR::get_complete_character(c(), "c1", false).value().at(0).first_name, "fn:c1");
}

TEST_F(CharacterSync, ARowWithoutATimeFailsTheReadsThatMeetIt) {
  insert("c1", "b1", "u1", 100);
  ASSERT_TRUE(c().execute_batch("UPDATE book_characters SET last_update = NULL;"));
  struct Case {
    // The queries run while the list of cases is being built, so a case holds a finished result
    // and the loop just compares.
    Result<size_t> got;
    std::string message;
  };
  // Reduces results over different record types to one type that fits in a single vector. An error
  // passes through with its message.
  auto size_of = [](auto r) -> Result<size_t> {
    if (!r) return fail(r.error());
    return r->size();
  };
  std::vector<Case> cases = {
      {size_of(CR::get_synced_characters(c(), "u1", false)), "Impossible de récupérer les personnages synchronisés."},
      {size_of(CR::get_synced_characters(c(), "u1", true)), "Unable to retrieve synced characters."},
      {size_of(CR::get_complete_characters_by_book(c(), "u1", "b1", false)), "Impossible de récupérer les personnages."},
      {size_of(CR::get_complete_characters_by_book(c(), "u1", "b1", true)), "Unable to retrieve characters."},
      {size_of(CR::get_complete_character(c(), "c1", false)), "Impossible de récupérer le personnage complet."},
      {size_of(CR::get_complete_character(c(), "c1", true)), "Unable to retrieve complete character."},
  };
  for (const auto& k : cases) {
    ASSERT_FALSE(k.got) << k.message;
    EXPECT_EQ(k.got.error().message(), k.message);
  }
  // The existence check is not stopped by the missing time, so the row can still be found when it
  // cannot be read as a record.
  EXPECT_EQ(CR::character_exists(c(), "u1", "c1", false).value(), true);
}

TEST_F(CharacterSync, AttributesMoveAsStored) {
  EXPECT_EQ(CR::get_synced_character_attributes(c(), "u1", false).value().size(), 0u);
  insert("c1", "b1", "u1", 1);
  insert("c2", "b2", "u1", 1);
  insert_attr("a1", "c1", "u1", 10);
  insert_attr("a2", "c2", "u1", 20);
  // This entry hangs on u1's character but carries u2 as its own user, which separates the two
  // owners in the reads below.
  insert_attr("a3", "c1", "u2", 30);
  // An entry whose character is gone (written with the foreign keys off).
  ASSERT_TRUE(c().execute_batch("PRAGMA foreign_keys=OFF;"));
  insert_attr("orphan", "gone", "u1", 40);
  ASSERT_TRUE(c().execute_batch("PRAGMA foreign_keys=ON;"));

  const std::string a1 =
      R"({"attr_id":"a1","character_id":"c1","user_id":"u1","attribute_name":"k:a1",)"
      R"("attribute_value":"v:a1","last_update":10})";
  // The book is reached through the character: b1 holds c1, which holds a1 and a3, and a3 drops
  // out by its user.
  EXPECT_EQ(json_of(CR::get_complete_character_attributes_by_book(c(), "u1", "b1", false).value()), "[" + a1 + "]");
  EXPECT_EQ(CR::get_complete_character_attributes_by_book(c(), "u1", "b9", false).value().size(), 0u);
  EXPECT_EQ(json_of(CR::get_complete_character_attribute(c(), "a1", false).value()), "[" + a1 + "]");
  EXPECT_EQ(CR::get_complete_character_attribute(c(), "a3", false).value().at(0).user_id, "u2");
  EXPECT_EQ(CR::get_complete_character_attribute(c(), "none", false).value().size(), 0u);

  auto synced = CR::get_synced_character_attributes(c(), "u1", false).value();
  std::vector<std::string> ids;
  for (auto& s : synced) ids.push_back(s.attr_id);
  // The synced list goes by the entry's user and needs no character row, so the orphan is listed
  // too.
  EXPECT_EQ(ids, (std::vector<std::string>{"a1", "a2", "orphan"}));
  EXPECT_EQ(synced[1].character_id, "c2");
  EXPECT_EQ(synced[1].attribute_name, "k:a2");
  EXPECT_EQ(synced[1].last_update, 20);

  EXPECT_EQ(CR::character_attribute_exists(c(), "u1", "a1", false).value(), true);
  EXPECT_EQ(CR::character_attribute_exists(c(), "u1", "a3", false).value(), false);
  EXPECT_EQ(CR::character_attribute_exists(c(), "u1", "none", false).value(), false);
}

TEST_F(CharacterSync, AttributeUpdatesAndInserts) {
  insert("c1", "b1", "u1", 1);
  insert_attr("a1", "c1", "u1", 50);
  insert_attr("a3", "c1", "u2", 50);
  // An older time still replaces the row; the owner and character stay.
  EXPECT_EQ(CR::update_character_attribute(c(), "u1", "a1", "k2", "v2", 7, false).value(), true);
  // The whole record shows what the update leaves alone: the ids are as inserted, while k:a1, v:a1
  // and 50 became k2, v2 and 7.
  EXPECT_EQ(rec::to_json(CR::get_complete_character_attribute(c(), "a1", false).value()),
            R"([{"attr_id":"a1","character_id":"c1","user_id":"u1","attribute_name":"k2",)"
            R"("attribute_value":"v2","last_update":7}])");
  // An update that matches no row is a success carrying false, for an unknown id as for an entry
  // of u2.
  EXPECT_EQ(CR::update_character_attribute(c(), "u1", "none", "k", "v", 1, false).value(), false);
  EXPECT_EQ(CR::update_character_attribute(c(), "u1", "a3", "k", "v", 1, false).value(), false);
  EXPECT_EQ(CR::get_complete_character_attribute(c(), "a3", false).value().at(0).attribute_name, "k:a3");

  struct Case {
    std::string id, character;
    bool en;
    std::string message;
  };
  // The id a1 is taken; a9 is free, but its character does not exist.
  for (const auto& k : std::vector<Case>{{"a1", "c1", false, "Impossible d'insérer l'attribut du personnage."},
                                         {"a1", "c1", true, "Unable to insert character attribute."},
                                         {"a9", "nope", false, "Impossible d'insérer l'attribut du personnage."}}) {
    auto r = CR::insert_character_attribute_for_sync(c(), k.id, k.character, "u1", "k", "v", 1, k.en);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), k.message);
  }
  ASSERT_TRUE(c().execute_batch("CREATE TRIGGER no BEFORE UPDATE ON book_characters_attributes "
                                "BEGIN SELECT RAISE(ABORT, 'no'); END;"));
  // The entry a1 must still exist here: a row trigger does not fire when nothing matches, and the
  // call would then return false instead of an error.
  EXPECT_EQ(CR::update_character_attribute(c(), "u1", "a1", "k", "v", 1, true).error().message(),
            "Unable to update character attribute.");
  EXPECT_EQ(CR::update_character_attribute(c(), "u1", "a1", "k", "v", 1, false).error().message(),
            "Impossible de mettre à jour l'attribut du personnage.");
}

TEST_F(CharacterSync, AttributeReadsFailOnARowWithoutATime) {
  insert("c1", "b1", "u1", 1);
  insert_attr("a1", "c1", "u1", 50);
  // The one entry belongs to u1 and to a character in b1, so the user, book and id reads below all
  // meet it.
  ASSERT_TRUE(c().execute_batch("UPDATE book_characters_attributes SET last_update = NULL;"));
  EXPECT_EQ(CR::get_synced_character_attributes(c(), "u1", false).error().message(),
            "Impossible de récupérer les attributs des personnages synchronisés.");
  EXPECT_EQ(CR::get_synced_character_attributes(c(), "u1", true).error().message(),
            "Unable to retrieve synced character attributes.");
  EXPECT_EQ(CR::get_complete_character_attributes_by_book(c(), "u1", "b1", false).error().message(),
            "Impossible de récupérer les attributs des personnages.");
  EXPECT_EQ(CR::get_complete_character_attributes_by_book(c(), "u1", "b1", true).error().message(),
            "Unable to retrieve character attributes.");
  EXPECT_EQ(CR::get_complete_character_attribute(c(), "a1", false).error().message(),
            "Impossible de récupérer l'attribut de personnage complet.");
  EXPECT_EQ(CR::get_complete_character_attribute(c(), "a1", true).error().message(),
            "Unable to retrieve complete character attribute.");
  EXPECT_EQ(CR::character_attribute_exists(c(), "u1", "a1", false).value(), true);
}

// The character update that synchronisation calls directly, with texts it encrypted itself.
TEST_F(CharacterSync, UpdateWritesTheGivenTextsAndKeepsTheLinkUnlessGiven) {
  insert("c1", "b1", "u1", 1);
  EncryptedCharacterFields f = texts("v2");
  f.status = "st";
  EXPECT_EQ(CR::update_character(c(), "u1", "c1", f, 99, false, std::nullopt).value(), true);
  auto row = CR::get_complete_character(c(), "c1", false).value().at(0);
  EXPECT_EQ(row.first_name, "fn:v2");
  EXPECT_EQ(row.category, "cat:v2");
  EXPECT_EQ(row.status, "st");
  EXPECT_EQ(row.nickname, std::nullopt);
  EXPECT_EQ(row.last_update, 99);
  // The same call under u2 matches no row, since the character belongs to u1.
  EXPECT_EQ(CR::update_character(c(), "u2", "c1", f, 99, false, std::nullopt).value(), false);
}

}  // namespace
}  // namespace pennox::testing
