// The series spell commands: spells with their texts and tag lists stored encrypted, spell tags
// with a clear colour, the list and the detail read back in clear, rewrites that clear what they
// leave out, and the deletes with their deletion records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deletions/repo.h"
#include "helpers/crypto.h"
#include "helpers/field_cipher.h"
#include "helpers/json_read.h"
#include "platform/credential_store.h"
#include "support/test_store.h"

namespace pennox::testing {
namespace {

// The tests send the spell and tag commands as JSON to a signed-in store and compare the answers
// as exact text. Where an answer cannot show how a value is kept, they read the raw columns and
// decrypt them with the store's key. Helpers add rows and hand back the generated ids, which then
// appear in payloads and expected answers. SetUp signs in first and then stores two series, since
// spells and tags need one as their parent.
class SeriesSpells : public ::testing::Test {
 protected:
  void SetUp() override {
    store.sign_in();
    // The series rows only: no user row is needed for them here.
    ASSERT_TRUE(c().execute_batch("PRAGMA foreign_keys=OFF"));
    for (const char* s : {"s1", "s2"})
      ASSERT_TRUE(db::execute(c(),
                              "INSERT INTO book_series (series_id, user_id, name, hashed_name) "
                              "VALUES (?1, 'u1', 'n', 'h')",
                              std::string(s)));
    // Turned back on after the series rows are in; SQLite does not go back over rows already
    // stored, so the missing user does not matter.
    ASSERT_TRUE(c().execute_batch("PRAGMA foreign_keys=ON"));
  }
  db::Connection& c() { return store.conn(); }
  std::string id_of(const std::string& answer) {
    return json::parse(answer).value().get<std::string>();
  }
  // The argument is a run of raw JSON members put after seriesId and a comma. It must therefore
  // hold at least one member and must not start with a comma.
  std::string add_spell(const std::string& fields) {
    return id_of(store.ok("add_series_spell", R"({"data":{"seriesId":"s1",)" + fields + "}}"));
  }
  // The colour is raw JSON, so a text needs its own quotes and the default sends null.
  std::string add_tag(const std::string& name, const std::string& color_json = "null",
                      const std::string& series = "s1") {
    return id_of(store.ok("add_series_spell_tag",
                          R"({"data":[)" + q(series) + "," + q(name) + "," + color_json + "]}"));
  }
  std::string detail(const std::string& id) {
    return store.ok("get_series_spell_detail", R"({"data":{"spellId":)" + q(id) + "}}");
  }
  std::string list(const std::string& series = "s1") {
    return store.ok("get_series_spell_list", R"({"data":[)" + q(series) + "]}");
  }
  // Returns the raw columns in SELECT order: 0 description, 1 appearance, 2 tags, 3 power level, 4
  // components, 5 limitations, 6 notes, 7 name digest. Optional values keep NULL apart from an
  // empty text, a difference that some tests depend on.
  std::vector<std::optional<std::string>> stored(const std::string& id) {
    return db::query_one(
               c(),
               "SELECT description, appearance, tags, power_level, components, limitations, notes, "
               "name_hash FROM series_spells WHERE spell_id = ?1",
               [](db::Row& r) {
                 std::vector<std::optional<std::string>> v;
                 for (int i = 0; i < 8; ++i) v.push_back(r.opt_text(i));
                 return v;
               },
               id)
        .value();
  }
  int64_t count(const std::string& sql) {
    return db::query_one(c(), sql, [](db::Row& r) { return r.i64(0); }).value();
  }
  TestStore store;
};

TEST_F(SeriesSpells, ASpellWithEveryTextReadsBackInClear) {
  // Long enough to show a text being cut, in storage or in the list.
  std::string long_text(5000, 'x');
  // The tag ids repeat and are not in order, and no such tags are stored: the list must be kept as
  // sent, without sorting, removing duplicates or looking the tags up.
  std::string id = add_spell(
      R"("name":"Fireball","description":)" + q(long_text) +
      R"(,"appearance":"Red","tags":["t2","t1","t2"],"powerLevel":"","components":"Ash","limitations":"Once","notes":"N")");
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(
      detail(id),
      R"({"id":")" + id + R"(","name":"Fireball","description":")" + long_text +
          R"(","appearance":"Red","tags":["t2","t1","t2"],"powerLevel":"","components":"Ash","limitations":"Once","notes":"N"})");
  // The list carries the description whole and the tag ids as given.
  EXPECT_EQ(list(), R"({"spells":[{"id":")" + id + R"(","name":"Fireball","description":")" +
                        long_text + R"(","tags":["t2","t1","t2"]}],"tags":[]})");
  helpers::FieldCipher cipher(store.key());
  auto row = stored(id);
  // The tag list is one column: the ids are written as a JSON array and that text is encrypted as
  // a whole.
  EXPECT_EQ(cipher.decrypt(*row[2]).value(), R"(["t2","t1","t2"])");
  EXPECT_EQ(cipher.decrypt(*row[3]).value(), "");  // an empty power level is encrypted
  EXPECT_EQ(*row[7], helpers::hash_name("Fireball"));
}

TEST_F(SeriesSpells, ASpellWithOnlyANameKeepsTheDefaults) {
  // Some fields are sent as null and others, such as appearance and powerLevel, are left out; both
  // ways must end in the same defaults.
  std::string id = add_spell(R"("name":"Bare","description":null,"tags":null,"notes":null)");
  auto row = stored(id);
  EXPECT_EQ(row[0], std::optional<std::string>(""));  // not encrypted
  EXPECT_EQ(row[1], std::optional<std::string>(""));
  // Unlike the two texts above, a missing tag list is encrypted, as an empty array.
  EXPECT_EQ(helpers::FieldCipher(store.key()).decrypt(*row[2]).value(), "[]");
  // Indexes 3 to 6 are the four optional texts, which stay NULL when not given.
  for (int i = 3; i < 7; ++i) EXPECT_FALSE(row[i]) << i;
  EXPECT_EQ(
      detail(id),
      R"({"id":")" + id +
          R"(","name":"Bare","description":"","appearance":"","tags":[],"powerLevel":null,"components":null,"limitations":null,"notes":null})");
}

TEST_F(SeriesSpells, AnUpdateRewritesEveryTextAndClearsWhatItLeavesOut) {
  std::string id =
      add_spell(R"("name":"A","description":"D","tags":["t"],"notes":"N","powerLevel":"P")");
  // The payload leaves out description, tags, notes and power level, which the spell has so far.
  // The seriesId is a surplus field and is accepted without effect.
  EXPECT_EQ(store.ok("update_series_spell",
                     R"({"data":{"spellId":)" + q(id) +
                         R"(,"name":"B","appearance":"Ap","seriesId":"ignored"}})"),
            "true");
  // The command replaces the whole spell: a caller that sends just the changed fields loses the
  // others.
  EXPECT_EQ(
      detail(id),
      R"({"id":")" + id +
          R"(","name":"B","description":"","appearance":"Ap","tags":[],"powerLevel":null,"components":null,"limitations":null,"notes":null})");
  // The digest is rewritten along with the name, so it does not keep pointing at A.
  EXPECT_EQ(*stored(id)[7], helpers::hash_name("B"));
  // The array form takes all nine elements.
  EXPECT_EQ(store.ok("update_series_spell",
                     R"({"data":[)" + q(id) + R"(,"C",null,null,["x"],null,null,null,"n"]})"),
            "true");
  EXPECT_EQ(list(), R"({"spells":[{"id":")" + id +
                        R"(","name":"C","description":"","tags":["x"]}],"tags":[]})");

  // A spell of u2 inside a series that u1 is working in, so just the user sets it apart.
  ASSERT_TRUE(db::execute(
      c(),
      "INSERT INTO series_spells (spell_id, series_id, user_id, name, name_hash, description, "
      "appearance, tags) VALUES ('theirs', 's1', 'u2', 'x', 'h', '', '', '')"));
  // A spell of another user and an unknown id both answer false, not an error.
  EXPECT_EQ(store.ok("update_series_spell", R"({"data":{"spellId":"theirs","name":"X"}})"),
            "false");
  EXPECT_EQ(store.ok("update_series_spell", R"({"data":{"spellId":"unknown","name":"X"}})"),
            "false");
  // The name still reads 'x' in clear; a rewrite would have replaced it with the encrypted form of
  // X.
  EXPECT_EQ(count("SELECT COUNT(*) FROM series_spells WHERE name = 'x'"), 1);
}

TEST_F(SeriesSpells, TagsAreListedBesideTheSpellsAndKeepTheirColour) {
  // With nothing stored both arrays are still present, so a reader need not test for missing
  // fields.
  EXPECT_EQ(list(), R"({"spells":[],"tags":[]})");
  std::string red = add_tag("Red", R"("#f00")");
  std::string plain = add_tag("Plain");
  std::string twin = add_tag("Plain");  // equal names are both kept
  // Belongs to s2 and must not appear in the list of s1 below.
  add_tag("Elsewhere", "null", "s2");
  // The tags come in the order they were added, Red before Plain, and not by name.
  EXPECT_EQ(list(), R"({"spells":[],"tags":[{"id":")" + red +
                        R"(","name":"Red","color":"#f00"},{"id":")" + plain +
                        R"(","name":"Plain","color":null},{"id":")" + twin +
                        R"(","name":"Plain","color":null}]})");
  auto stored_tag =
      db::query_one(
          c(), "SELECT name, hashed_name, color FROM series_spell_tags WHERE tag_id = ?1",
          [](db::Row& r) {
            return std::vector<std::string>{r.text(0), r.text(1), r.text(2)};
          },
          red)
          .value();
  EXPECT_EQ(helpers::FieldCipher(store.key()).decrypt(stored_tag[0]).value(), "Red");
  EXPECT_EQ(stored_tag[1], helpers::hash_name("Red"));
  // Compared without decrypting: the colour is stored as it was sent.
  EXPECT_EQ(stored_tag[2], "#f00");

  // A rewrite without a colour clears it.
  EXPECT_EQ(store.ok("update_series_spell_tag",
                     R"({"data":{"tagId":)" + q(red) + R"(,"name":"Crimson"}})"),
            "true");
  EXPECT_EQ(store.ok("update_series_spell_tag", R"({"data":["unknown","X",null]})"), "false");
  // Clearing means NULL in the column, not an empty text, and the same row is kept under its id.
  EXPECT_EQ(count("SELECT COUNT(*) FROM series_spell_tags WHERE tag_id = '" + red +
                  "' AND color IS NULL"),
            1);
  auto tags = json::parse(list()).value()["tags"];
  // The renamed tag is still at index 0, so a rewrite does not change its place in the list.
  EXPECT_EQ(tags[0]["name"], "Crimson");
}

TEST_F(SeriesSpells, DeletingATagLeavesItsIdInTheSpells) {
  std::string tag = add_tag("T");
  // The tag id is stored inside the encrypted list of the spell, where the database cannot follow
  // it as a reference.
  std::string spell = add_spell(R"("name":"S","tags":[)" + q(tag) + "]");
  EXPECT_EQ(
      store.ok("delete_series_spell_tag", R"({"data":{"tagId":)" + q(tag) + R"(,"deletedAt":77}})"),
      "true");
  EXPECT_EQ(store.ok("delete_series_spell_tag", R"({"data":[)" + q(tag) + ",78]}"), "false");
  // The spell still names the deleted tag while the tags array is empty, so a reader of the list
  // must expect tag ids that match no tag.
  EXPECT_EQ(list(), R"({"spells":[{"id":")" + spell + R"(","name":"S","description":"","tags":[")" +
                        tag + R"("]}],"tags":[]})");
  // One record with the time 77; the second delete, sent with 78, neither added one nor changed
  // it.
  EXPECT_EQ(store.ok("get_tombstones_since", R"({"since":0})"),
            R"([{"table_name":"series_spell_tags","entity_id":")" + tag +
                R"(","book_id":null,"deleted_at":77}])");
}

TEST_F(SeriesSpells, DeletingASpellRecordsItOnce) {
  std::string spell = add_spell(R"("name":"S")");
  // The time comes from the caller and may be negative; it is stored unchanged.
  EXPECT_EQ(store.ok("delete_series_spell", R"({"data":[)" + q(spell) + ",-3]}"), "true");
  EXPECT_EQ(store.ok("delete_series_spell", R"({"data":[)" + q(spell) + ",4]}"), "false");
  EXPECT_EQ(store.ok("delete_series_spell", R"({"data":["unknown",4]})"), "false");
  EXPECT_EQ(list(), R"({"spells":[],"tags":[]})");
  // Since -10 is earlier than -3, the record falls inside the range asked for. The later calls
  // with time 4 found no spell to delete and left no record.
  EXPECT_EQ(store.ok("get_tombstones_since", R"({"since":-10})"),
            R"([{"table_name":"series_spells","entity_id":")" + spell +
                R"(","book_id":null,"deleted_at":-3}])");
  // The record has its own id, distinct from that of the spell it describes.
  EXPECT_EQ(count("SELECT COUNT(*) FROM removed_items WHERE removal_id <> entity_id AND entity_id = '" + spell + "'"), 1);
}

TEST_F(SeriesSpells, ADeleteThatCannotBeRecordedDeletesNothing) {
  std::string spell = add_spell(R"("name":"S")");
  std::string tag = add_tag("T");
  // Makes the insert of the deletion record fail, so the delete commands get as far as recording
  // and then have to give up.
  ASSERT_TRUE(db::execute(c(), "CREATE TRIGGER refuse BEFORE INSERT ON removed_items "
                               "BEGIN SELECT RAISE(ABORT, 'full'); END"));
  store.set_english(true);
  EXPECT_EQ(store.err("delete_series_spell", R"({"data":[)" + q(spell) + ",5]}"),
            q("Unable to record deletion."));
  EXPECT_EQ(store.err("delete_series_spell_tag", R"({"data":[)" + q(tag) + ",5]}"),
            q("Unable to record deletion."));
  // One spell and one tag were stored, so a sum of 2 means that neither delete took effect without
  // its record.
  EXPECT_EQ(
      count("SELECT COUNT(*) FROM series_spells") + count("SELECT COUNT(*) FROM series_spell_tags"),
      2);
}

TEST_F(SeriesSpells, AStoredTagListThatIsNoArrayReadsAsEmpty) {
  std::string id = add_spell(R"("name":"S","tags":["a"])");
  helpers::FieldCipher cipher(store.key());
  // Four ways to miss an array of texts: an object, a valid array followed by stray text, an array
  // holding a number, and no JSON at all.
  for (const std::string text : {"{\"a\":1}", "[\"a\"] x", "[1]", "not json"}) {
    // Each text is properly encrypted before it is stored, so decryption succeeds and the parsing
    // of the list is what gets tested.
    ASSERT_TRUE(
        db::execute(c(), "UPDATE series_spells SET tags = ?1", cipher.encrypt(text).value()));
    // The bad list is read as empty and the spell stays readable; the detail and the list must
    // agree on this.
    EXPECT_EQ(json::parse(detail(id)).value()["tags"].dump(), "[]") << text;
    EXPECT_EQ(json::parse(list()).value()["spells"][0]["tags"].dump(), "[]") << text;
  }
  // Spaces around and inside the array are fine, so the leniency above does not reject lists that
  // are just formatted differently.
  ASSERT_TRUE(db::execute(c(), "UPDATE series_spells SET tags = ?1",
                          cipher.encrypt(" [\"a\" , \"b\"] ").value()));
  EXPECT_EQ(json::parse(detail(id)).value()["tags"].dump(), R"(["a","b"])");
}

TEST_F(SeriesSpells, FailuresInBothLanguages) {
  struct Case {
    std::string cmd, args, fr, en;
  };
  const std::vector<Case> cases = {
      {"get_series_spell_detail", R"({"data":["unknown"]})", "Sort non trouvé.",
       "Spell not found."},
      {"add_series_spell", R"({"data":{"seriesId":"nope","name":"S"}})",
       "Impossible d'ajouter le sort.", "Unable to add spell."},
      {"add_series_spell_tag", R"({"data":["nope","T",null]})", "Impossible d'ajouter le tag.",
       "Unable to add tag."},
  };
  // Runs each call in both languages; the setting stays as the last pass left it, which is
  // English.
  for (const auto& k : cases) {
    store.set_english(false);
    EXPECT_EQ(store.err(k.cmd, k.args), q(k.fr)) << k.cmd;
    store.set_english(true);
    EXPECT_EQ(store.err(k.cmd, k.args), q(k.en)) << k.cmd;
  }
  // A NULL required text is not written by this system; the reads refuse it.
  ASSERT_TRUE(db::execute(
      c(),
      "INSERT INTO series_spells (spell_id, series_id, user_id, name, name_hash, description, "
      "appearance, tags) VALUES ('odd', 's1', 'u1', '', 'h', NULL, '', '')"));
  // Back to French after the loop above ended in English.
  store.set_english(false);
  // The list fails as a whole because of the one row whose description is NULL.
  EXPECT_EQ(store.err("get_series_spell_list", R"({"data":["s1"]})"),
            q("Impossible de récupérer les sorts."));
  // Not the "not found" message from the first case: the row exists but cannot be read, and the
  // two situations are kept apart.
  EXPECT_EQ(store.err("get_series_spell_detail", R"({"data":["odd"]})"),
            q("Impossible de récupérer le sort."));
}

TEST_F(SeriesSpells, WithoutTheKeyEveryTextCommandFails) {
  // Added before the key goes, because adding needs it; the spell is there for the delete at the
  // end.
  std::string spell = add_spell(R"("name":"S")");
  ASSERT_TRUE(platform::credential_store().remove("encryption_key:u1"));
  const std::string error = q("No encryption key for user u1");
  // The series has no spells, so the key is required even when there is nothing to decrypt.
  EXPECT_EQ(store.err("get_series_spell_list", R"({"data":["empty"]})"), error);
  // The id is unknown too, yet the missing key is reported, which shows that the key is fetched
  // before the spell is looked up.
  EXPECT_EQ(store.err("get_series_spell_detail", R"({"data":["unknown"]})"), error);
  EXPECT_EQ(store.err("add_series_spell", R"({"data":{"seriesId":"s1","name":"S"}})"), error);
  EXPECT_EQ(store.err("add_series_spell_tag", R"({"data":["s1","T",null]})"), error);
  // A delete touches no encrypted text, so it still works and a user without the key can remove
  // spells.
  EXPECT_EQ(store.ok("delete_series_spell", R"({"data":[)" + q(spell) + ",1]}"), "true");
}

TEST(SeriesSpellCommands, PayloadErrorsComeBeforeTheSession) {
  // Left without a sign-in on purpose, so that a payload message proves the payload was checked
  // before the session.
  TestStore store;
  auto pre = [](const std::string& cmd) {
    return "invalid args `data` for command `" + cmd + "`: ";
  };
  struct Case {
    std::string cmd, args, error;
  };
  // A wrong type is reported even when required fields are missing, as with "tags":"t". Missing
  // fields are then named in field order: an empty object reports seriesId, and name comes up once
  // seriesId is there. The array form has no optional elements, so 8 values are refused where 9
  // are expected, even though the last ones could be null. Tags may be null as a whole, but a null
  // inside the list is an error.
  const std::vector<Case> cases = {
      {"add_series_spell", R"({"data":{"tags":"t"}})",
       pre("add_series_spell") + "invalid type: string \"t\", expected a sequence"},
      {"add_series_spell", R"({"data":{"seriesId":"s","name":"n","tags":["a",null]}})",
       pre("add_series_spell") + "invalid type: null, expected a string"},
      {"add_series_spell", R"({"data":{}})", pre("add_series_spell") + "missing field `seriesId`"},
      {"add_series_spell", R"({"data":{"seriesId":"s"}})",
       pre("add_series_spell") + "missing field `name`"},
      {"update_series_spell", R"({"data":{"seriesId":"s","name":"n"}})",
       pre("update_series_spell") + "missing field `spellId`"},
      {"add_series_spell", R"({"data":["s","n",null,null,null,null,null,null]})",
       pre("add_series_spell") +
           "invalid length 8, expected struct AddSeriesSpellData with 9 elements"},
      {"add_series_spell_tag", R"({"data":["s","n"]})",
       pre("add_series_spell_tag") +
           "invalid length 2, expected struct AddSeriesSpellTagData with 3 elements"},
      {"add_series_spell_tag", R"({"data":{"seriesId":"s","name":"n","color":5}})",
       pre("add_series_spell_tag") + "invalid type: integer `5`, expected a string"},
      {"delete_series_spell", R"({"data":null})",
       pre("delete_series_spell") + "invalid type: null, expected struct DeleteSeriesSpellData"},
      {"delete_series_spell_tag", R"({"data":["t","5"]})",
       pre("delete_series_spell_tag") + "invalid type: string \"5\", expected i64"},
  };
  for (const auto& k : cases)
    EXPECT_EQ(store.err(k.cmd, k.args), q(k.error)) << k.cmd << " " << k.args;

  // These payloads are well formed, so the calls get past the payload checks and stop at the
  // session. The surplus spellId given to the add command is not an error.
  for (const auto& [cmd, args] : std::vector<std::pair<std::string, std::string>>{
           {"get_series_spell_list", R"({"data":["s"]})"},
           {"get_series_spell_detail", R"({"data":["x"]})"},
           {"add_series_spell", R"({"data":{"seriesId":"s","name":"n","spellId":"mine"}})"},
           {"update_series_spell", R"({"data":{"spellId":"x","name":"n"}})"},
           {"delete_series_spell", R"({"data":["x",0]})"},
           {"add_series_spell_tag", R"({"data":["s","n",null]})"},
           {"update_series_spell_tag", R"({"data":["t","n","#fff"]})"},
           {"delete_series_spell_tag", R"({"data":["t",0]})"}})
    EXPECT_EQ(store.err(cmd, args), q("No user session. Please log in first.")) << cmd;
}

}  // namespace
}  // namespace pennox::testing
