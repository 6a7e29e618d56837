// The spell and spell-tag commands as the front end calls them: spells with their tags, the
// list with resolved tags and cut descriptions, and deleting a tag from the spells that carry it.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <regex>

#include "domains/spell/tag_list.h"
#include "helpers/crypto.h"
#include "world_fixture.h"

namespace pennox::testing {
namespace {

using nlohmann::json;

// Wraps a payload as the "data" argument the commands expect. The payload is inserted as it
// stands, so it must already be JSON text.
std::string in_data(const std::string& payload) {
  return "{\"data\":" + payload + "}";
}

// The fixture holds one book, b1, and builds payloads with the JSON library, so names and texts
// are escaped correctly. Series items are added only by the test that needs a link.
class Spells : public ::testing::Test {
 protected:
  void SetUp() override {
    store.sign_in();
    add_book(store, "b1");
  }
  // Returns the id from the answer. A failed call is recorded with EXPECT, as ASSERT cannot be
  // used in a function that returns a value.
  std::string create(const json& spell, const std::string& book = "b1") {
    auto r = store.call("create_spell", in_data(json({{"bookId", book}, {"spell", spell}}).dump()));
    EXPECT_TRUE(r.ok) << r.json;
    return json::parse(r.json)["id"];
  }
  // Fills the four required fields. The optional ones are left out, so a test that needs a power
  // level, notes or a series link adds them to the result.
  static json spell(const std::string& name, std::vector<std::string> tags = {},
                    const std::string& description = "") {
    return {{"name", name}, {"description", description}, {"appearance", "glow"}, {"tags", tags}};
  }
  void tag(const std::string& id, const std::string& name, const char* color = nullptr) {
    json d{{"bookId", "b1"}, {"name", name}, {"id", id}};
    // Without a colour the key is missing from the payload altogether, which is how a tag with a
    // NULL colour is made here.
    if (color) d["color"] = color;
    store.ok("create_spell_tag", in_data(d.dump()));
  }
  json list() { return json::parse(store.ok("get_spell_list", in_data(R"({"bookId":"b1"})"))); }
  json detail(const std::string& id) {
    return json::parse(store.ok("get_spell_detail", in_data(json({{"spellId", id}}).dump())));
  }
  // The column name goes into the statement as it is, so an SQL expression would work too. The
  // value comes back in its stored, possibly encrypted, form.
  std::string column(const std::string& id, const std::string& col) {
    return text_of(store, "SELECT " + col + " FROM book_spells WHERE spell_id = '" + id + "'");
  }
  TestStore store;
};

TEST_F(Spells, CreateAnswersTheSpellAsSentUnderANewId) {
  // The repeated t1 is deliberate: the list of tags is kept as sent, duplicates and order
  // included. No tag with these ids exists, and the create does not ask for one.
  json s = spell("Fireball", {"t1", "t1", "t2"}, "Hot");
  s["powerLevel"] = "";
  s["notes"] = "Careful";
  auto r = store.ok("create_spell", in_data(json({{"bookId", "b1"}, {"spell", s}}).dump()));
  std::smatch m;
  // The id is new on each run, so the pattern takes it out of the answer and the expected text is
  // built around it.
  ASSERT_TRUE(std::regex_match(r, m, std::regex(R"re(\{"id":"([0-9a-f-]{36})",(.*))re")));
  std::string id = m[1];
  // The comparison is on the raw text, so the order of the keys counts. The empty power level
  // stays "", while the two texts that were not sent are null.
  EXPECT_EQ(
      r,
      "{\"id\":\"" + id +
          R"(","name":"Fireball","description":"Hot","appearance":"glow","tags":["t1","t1","t2"],)"
          R"("powerLevel":"","components":null,"limitations":null,"notes":"Careful","seriesSpellId":null})");
  // Stored encrypted; the tags as the JSON text of the list; absent texts as NULL.
  EXPECT_EQ(dec(store, column(id, "tags")), R"(["t1","t1","t2"])");
  EXPECT_EQ(dec(store, column(id, "power_level")), "");
  EXPECT_EQ(
      count(
          store,
          "SELECT COUNT(*) FROM book_spells WHERE components IS NULL AND series_spell_id IS NULL"),
      1);
  EXPECT_EQ(column(id, "name_hash"), helpers::hash_name("Fireball"));
  // Both sides are parsed and written out again, which sorts the keys, so this compares values and
  // not key order. It shows that the stored row decrypts to the answer given on creation.
  EXPECT_EQ(detail(id).dump(), json::parse(r).dump());

  std::string empty_id = create(spell("Quiet"));
  // A spell without tags stores the encrypted text "[]" and not NULL.
  EXPECT_EQ(dec(store, column(empty_id, "tags")), "[]");
  EXPECT_EQ(detail(empty_id)["tags"], json::array());

  // Refused by the store: nothing written.
  EXPECT_EQ(
      store.err("create_spell", in_data(json({{"bookId", "nope"}, {"spell", spell("X")}}).dump())),
      q("Impossible d'ajouter le sort."));
  // A link to a series spell that does not exist is refused like an unknown book, with the same
  // message.
  json linked = spell("X");
  linked["seriesSpellId"] = "missing";
  store.set_english(true);
  EXPECT_EQ(store.err("create_spell", in_data(json({{"bookId", "b1"}, {"spell", linked}}).dump())),
            q("Unable to add spell."));
  // The two rows are Fireball and Quiet; neither refused spell was written.
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM book_spells"), 2);
}

TEST_F(Spells, ListResolvesTagsAndCutsDescriptions) {
  tag("t1", "Fire", "#f00");
  tag("t2", "Ice");
  // Of these three tag ids only t2 exists. The unknown "ghost" tests how the list treats an id it
  // cannot resolve, and the second t2 how it treats a repeat.
  std::string a = create(spell("A", {"t2", "ghost", "t2"}, std::string(150, 'x')));
  std::string b = create(spell("B", {}, std::string(151, 'y')));
  std::string accents;
  // The letter takes two bytes in UTF-8, so 200 of them are 400 bytes. A cut that counted bytes
  // would give another result than one that counts characters.
  for (int i = 0; i < 200; ++i) accents += "é";
  std::string c = create(spell("C", {"t1"}, accents));
  // NULL in both columns stands for a row without these values, which the list must show as an
  // empty text and an empty array.
  exec(store,
       "UPDATE book_spells SET description = NULL, tags = NULL WHERE spell_id = '" + b + "'");
  // The description is replaced by an encrypted text of 151 characters, one more than the list
  // shows in full.
  exec(store, "UPDATE book_spells SET description = '" + enc(store, std::string(151, 'y')) +
                  "' WHERE spell_id = '" + a + "'");

  json l = list();
  EXPECT_FALSE(l["enabled"]);
  // The parsed answer is written out with its keys sorted, which is why color comes before id and
  // name here.
  EXPECT_EQ(l["tags"].dump(),
            R"([{"color":"#f00","id":"t1","name":"Fire"},{"color":null,"id":"t2","name":"Ice"}])");
  // The spells are looked up by id, so the test does not depend on the order in which the list
  // returns them.
  std::map<std::string, json> by_id;
  for (auto& s : l["spells"]) by_id[s["id"]] = s;
  ASSERT_EQ(by_id.size(), 3u);
  // 151 characters become the first 150 and three dots, so the shown text is longer than the
  // stored one.
  EXPECT_EQ(by_id[a]["description"], std::string(150, 'y') + "...");
  // The unknown id is dropped without an error, and the repeated one is resolved twice.
  EXPECT_EQ(by_id[a]["tags"].dump(),
            R"([{"color":null,"id":"t2","name":"Ice"},{"color":null,"id":"t2","name":"Ice"}])");
  EXPECT_EQ(by_id[b]["description"], "");
  EXPECT_EQ(by_id[b]["tags"], json::array());
  std::string cut;
  for (int i = 0; i < 150; ++i) cut += "é";
  // The cut keeps 150 whole letters, which are 300 bytes, so no letter is split in the middle.
  EXPECT_EQ(by_id[c]["description"], cut + "...");
  // The detail keeps the whole description and every id, unknown ones included.
  EXPECT_EQ(detail(a)["tags"], json({"t2", "ghost", "t2"}));
  EXPECT_EQ(detail(a)["description"], std::string(151, 'y'));
  EXPECT_EQ(list()["spells"].size(), 3u);

  // Exactly 150 characters stay whole.
  exec(store, "UPDATE book_spells SET description = '" + enc(store, std::string(150, 'z')) +
                  "' WHERE spell_id = '" + a + "'");
  json again = list();
  for (auto& s : again["spells"])
    if (s["id"] == a) {
      EXPECT_EQ(s["description"], std::string(150, 'z'));
    }

  // The last number is the switch for spells. The value 1 enables them and 2 does not, so the flag
  // is more than a test for non-zero.
  set_tools(store, "b1", 0, 0, 0, 1);
  EXPECT_TRUE(list()["enabled"]);
  set_tools(store, "b1", 0, 0, 0, 2);
  EXPECT_FALSE(list()["enabled"]);
}

TEST_F(Spells, StoredOddValues) {
  std::string id = create(spell("A", {"t1"}, "D"));
  // A tag list whose clear text is not an array of texts reads as empty everywhere.
  exec(store, "UPDATE book_spells SET tags = '" + enc(store, R"({"t1":1})") + "'");
  // The clear text is valid JSON but an object, and it reads as no tags instead of failing the
  // call.
  EXPECT_EQ(list()["spells"][0]["tags"], json::array());
  EXPECT_EQ(detail(id)["tags"], json::array());
  // Empty stored texts: the detail reads them as empty, the list fails on them.
  exec(store, "UPDATE book_spells SET description = '', tags = ''");
  EXPECT_EQ(detail(id)["description"], "");
  EXPECT_EQ(detail(id)["tags"], json::array());
  EXPECT_EQ(store.err("get_spell_list", in_data(R"({"bookId":"b1"})")),
            q("Invalid encrypted data format, expected 'iv:data'"));
  // A stored empty optional text is decrypted, and fails.
  exec(store, "UPDATE book_spells SET power_level = ''");
  // The detail accepted the empty description and tags above, but an optional text is treated
  // differently: NULL means absent, while anything stored has to be a cipher text.
  EXPECT_EQ(store.err("get_spell_detail", in_data(json({{"spellId", id}}).dump())),
            q("Invalid encrypted data format, expected 'iv:data'"));
  EXPECT_EQ(store.err("get_spell_detail", in_data(R"({"spellId":"nope"})")), q("Sort non trouvé."));
  store.set_english(true);
  // The same answer in English, asked for with the array form of the payload.
  EXPECT_EQ(store.err("get_spell_detail", in_data(R"(["nope"])")), q("Spell not found."));
}

TEST_F(Spells, UpdateRewritesTheSpellAndItsLink) {
  add_series_items(store);
  json s = spell("A");
  s["seriesSpellId"] = "ss1";
  std::string id = create(s);
  EXPECT_EQ(column(id, "series_spell_id"), "ss1");
  // The new payload names no series spell. The checks below show that the stored link then stays,
  // while the tags and the limitations are rewritten.
  json changed = spell("B", {"t9"}, "New");
  changed["limitations"] = "Once";
  EXPECT_EQ(store.ok("update_spell", in_data(json({{"spellId", id}, {"spell", changed}}).dump())),
            "true");
  json d = detail(id);
  EXPECT_EQ(d["name"], "B");
  EXPECT_EQ(d["tags"], json({"t9"}));
  EXPECT_EQ(d["limitations"], "Once");
  // The link of the first version survives an update that does not mention it.
  EXPECT_EQ(d["seriesSpellId"], "ss1");
  // The digest has to follow the name; a stale one would still stand for "A".
  EXPECT_EQ(column(id, "name_hash"), helpers::hash_name("B"));
  // An unknown spell is answered with false, not with an error, unlike the detail command.
  EXPECT_EQ(
      store.ok("update_spell", in_data(json({{"spellId", "nope"}, {"spell", changed}}).dump())),
      "false");
  // With the owner changed the id still exists, but the update matches the owner too and returns
  // false.
  exec(store, "UPDATE book_spells SET user_id = 'other'");
  EXPECT_EQ(store.ok("update_spell", in_data(json({{"spellId", id}, {"spell", changed}}).dump())),
            "false");
}

TEST_F(Spells, DeleteSpellRecordsItAndNeedsNoKey) {
  std::string id = create(spell("A"));
  std::string kept = create(spell("B"));
  // The key is removed after the spells were created, since creating them needs it.
  drop_key(store);
  EXPECT_EQ(
      store.ok(
          "delete_spell",
          in_data(json({{"spellId", id}, {"bookId", "b1"}, {"deletedAt", 1700000000}}).dump())),
      "true");
  // The spell is already gone, so the second call answers false, and its time 5 must not reach the
  // records.
  EXPECT_EQ(store.ok("delete_spell",
                     in_data(json({{"spellId", id}, {"bookId", "b1"}, {"deletedAt", 5}}).dump())),
            "false");
  // There is a single record, with the time and the book of the first request.
  EXPECT_EQ(store.ok("get_tombstones_since", R"({"since":0})"),
            "[{\"table_name\":\"book_spells\",\"entity_id\":\"" + id +
                "\",\"book_id\":\"b1\",\"deleted_at\":1700000000}]");
  // The trigger refuses new deletion records, so the next delete fails at that step.
  exec(store,
       "CREATE TRIGGER full BEFORE INSERT ON removed_items BEGIN SELECT RAISE(ABORT, 'full'); END");
  EXPECT_EQ(
      store.err("delete_spell",
                in_data(json({{"spellId", kept}, {"bookId", "b1"}, {"deletedAt", 1}}).dump())),
      q("Impossible d'enregistrer la suppression."));
  // The spell "B" is still there: a deletion that cannot be recorded is not carried out.
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM book_spells"), 1);
}

TEST_F(Spells, EveryOtherCommandNeedsTheKey) {
  drop_key(store);
  std::string key_error = q("No encryption key for user u1");
  // The ids s and t do not exist. That the key error comes back, and not a "not found" or false,
  // shows that the key is fetched before the row is looked for.
  std::vector<std::pair<const char*, std::string>> calls = {
      {"get_spell_list", R"({"bookId":"b1"})"},
      {"get_spell_tags", R"({"bookId":"b1"})"},
      {"get_spell_detail", R"({"spellId":"s"})"},
      {"create_spell", json({{"bookId", "b1"}, {"spell", spell("A")}}).dump()},
      {"update_spell", json({{"spellId", "s"}, {"spell", spell("A")}}).dump()},
      {"create_spell_tag", R"({"bookId":"b1","name":"T"})"},
      {"update_spell_tag", R"({"tagId":"t","name":"T"})"},
      {"delete_spell_tag", R"({"tagId":"t","bookId":"b1","deletedAt":1})"},
  };
  for (auto& [cmd, payload] : calls) EXPECT_EQ(store.err(cmd, in_data(payload)), key_error) << cmd;
}

TEST_F(Spells, TagsAreCreatedRenamedAndListed) {
  // An id given by the caller is used as it is, and the answer repeats the tag in clear text.
  EXPECT_EQ(store.ok("create_spell_tag",
                     in_data(R"({"bookId":"b1","name":"Fire","id":"t1","color":"red"})")),
            R"({"id":"t1","name":"Fire","color":"red"})");
  // The array form has to name all four values; a null id makes the command generate one.
  std::string fresh = store.ok("create_spell_tag", in_data(R"(["b1","Ice",null,null])"));
  EXPECT_TRUE(std::regex_match(
      fresh, std::regex(R"re(\{"id":"[0-9a-f-]{36}","name":"Ice","color":null\})re")))
      << fresh;
  // The id t1 is taken, so the insert is refused; creating a tag does not overwrite one.
  EXPECT_EQ(store.err("create_spell_tag", in_data(R"({"bookId":"b1","name":"Again","id":"t1"})")),
            q("Impossible d'ajouter le tag de sort."));
  store.set_english(true);
  EXPECT_EQ(store.err("create_spell_tag", in_data(R"({"bookId":"nope","name":"X"})")),
            q("Unable to add spell tag."));
  EXPECT_EQ(text_of(store, "SELECT name_hash FROM book_spell_tags WHERE tag_id='t1'"),
            helpers::hash_name("Fire"));

  // Without a colour the stored colour is cleared.
  EXPECT_EQ(store.ok("update_spell_tag", in_data(R"({"tagId":"t1","name":"Flame"})")), "true");
  EXPECT_EQ(
      count(store, "SELECT COUNT(*) FROM book_spell_tags WHERE tag_id='t1' AND color IS NULL"), 1);
  // An unknown tag gives false and is not created by the update.
  EXPECT_EQ(store.ok("update_spell_tag", in_data(R"({"tagId":"zz","name":"N","color":"c"})")),
            "false");
  json tags = json::parse(store.ok("get_spell_tags", in_data(R"({"bookId":"b1"})")));
  ASSERT_EQ(tags.size(), 2u);
  // The expected name is chosen by id, so the order of the two tags does not matter.
  for (auto& t : tags) EXPECT_EQ(t["name"], t["id"] == "t1" ? "Flame" : "Ice");
  EXPECT_EQ(store.ok("get_spell_tags", in_data(R"({"bookId":"other"})")), "[]");
}

TEST_F(Spells, DeletingATagStripsItFromTheSpellsThatCarryIt) {
  tag("t1", "Fire");
  tag("t2", "Ice");
  // The first spell carries t1 twice, the second not at all, and the third will lose its list, so
  // the delete meets each of these cases.
  std::string a = create(spell("A", {"t1", "t2", "t1"}));
  std::string b = create(spell("B", {"t2"}));
  std::string c = create(spell("C", {"t1"}));
  // The time is set to a small known number, so that a rewritten spell can be recognised by a
  // later one.
  exec(store, "UPDATE book_spells SET last_update = 7");
  exec(store, "UPDATE book_spells SET tags = NULL WHERE spell_id = '" + c + "'");

  EXPECT_EQ(store.ok("delete_spell_tag",
                     in_data(R"({"tagId":"t1","bookId":"b1","deletedAt":1700000001})")),
            "true");
  // Both occurrences of t1 are gone and t2 keeps its place.
  EXPECT_EQ(detail(a)["tags"], json({"t2"}));
  // A stripped spell counts as changed, so its time has to move on from 7.
  EXPECT_GT(count(store, "SELECT last_update FROM book_spells WHERE spell_id = '" + a + "'"), 7);
  // Spells without the tag, or without a list, are not rewritten.
  EXPECT_EQ(count(store, "SELECT last_update FROM book_spells WHERE spell_id = '" + b + "'"), 7);
  EXPECT_EQ(count(store, "SELECT last_update FROM book_spells WHERE spell_id = '" + c + "'"), 7);
  // The tag t2 remains; the spells themselves are not deleted with a tag.
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM book_spell_tags"), 1);
  EXPECT_EQ(
      store.ok("get_tombstones_since", R"({"since":0})"),
      R"([{"table_name":"book_spell_tags","entity_id":"t1","book_id":"b1","deleted_at":1700000001}])");

  // An id that no tag has is still stripped from the spells; false, and no record.
  exec(store, "UPDATE book_spells SET tags = '" + enc(store, R"(["ghost","t2"])") +
                  "' WHERE spell_id = '" + b + "'");
  // The answer speaks about the tag row and not about the spells: nothing was deleted from the tag
  // table, so it is false even though a spell was changed.
  EXPECT_EQ(store.ok("delete_spell_tag", in_data(R"(["ghost","b1",5])")), "false");
  EXPECT_EQ(detail(b)["tags"], json({"t2"}));
  // The one record is that of t1 from the first delete.
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM removed_items"), 1);
}

TEST_F(Spells, DeletingATagFailingPartWayChangesNothing) {
  tag("t1", "Fire");
  std::string a = create(spell("A", {"t1"}));
  std::string b = create(spell("B", {"t1"}));
  // Whichever spell comes first, one of them cannot be read: nothing is stripped.
  exec(store, "UPDATE book_spells SET tags = 'broken' WHERE spell_id = '" + b + "'");
  EXPECT_EQ(store.err("delete_spell_tag", in_data(R"({"tagId":"t1","bookId":"b1","deletedAt":1})")),
            q("Invalid encrypted data format, expected 'iv:data'"));
  // If the readable spell was handled first, its change has to be undone; otherwise it would have
  // lost a tag that still exists.
  EXPECT_EQ(detail(a)["tags"], json({"t1"}));
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM book_spell_tags"), 1);

  // Nor when the deletion cannot be recorded.
  exec(store, "UPDATE book_spells SET tags = NULL WHERE spell_id = '" + b +
                  "';"
                  "CREATE TRIGGER full BEFORE INSERT ON removed_items BEGIN SELECT RAISE(ABORT, "
                  "'full'); END");
  EXPECT_EQ(store.err("delete_spell_tag", in_data(R"({"tagId":"t1","bookId":"b1","deletedAt":1})")),
            q("Impossible d'enregistrer la suppression."));
  // The tag is back in the spell as well as in its own table: stripping, deleting and recording
  // form one unit.
  EXPECT_EQ(detail(a)["tags"], json({"t1"}));
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM book_spell_tags"), 1);
}

TEST_F(Spells, ArgumentsAreReadByTheRecordRules) {
  // One payload and the reason expected for it; the start of the message, which names the command,
  // is added in the loop.
  struct Case {
    const char* cmd;
    std::string payload;
    std::string error;
  };
  // A wrong type is reported ahead of a missing field: tags given as 5 are named although the name
  // is absent too. Field names are case-sensitive, and an array may be neither shorter nor longer
  // than the record. The number 9223372036854775808 is one above the largest 64-bit signed
  // integer, so it is an invalid value and not an invalid type.
  std::vector<Case> cases = {
      {"get_spell_tags", "{}", "missing field `bookId`"},
      {"get_spell_tags", R"({"BookId":"b1"})", "missing field `bookId`"},
      {"get_spell_detail", "[]",
       "invalid length 0, expected struct GetSpellDetailData with 1 element"},
      {"get_spell_detail", R"(["s1","s2"])", "invalid length 2, expected fewer elements in array"},
      {"get_spell_detail", R"("s1")",
       "invalid type: string \"s1\", expected struct GetSpellDetailData"},
      {"create_spell", R"({"bookId":"b1"})", "missing field `spell`"},
      {"create_spell", R"({"spell":{},"bookId":7})",
       "invalid type: integer `7`, expected a string"},
      {"create_spell", R"({"bookId":"b1","spell":"x"})",
       "invalid type: string \"x\", expected struct SpellData"},
      {"create_spell", R"(["b1",["Fireball","","",[],null,null,null,null]])",
       "invalid length 8, expected struct SpellData with 9 elements"},
      {"create_spell", R"(["b1"])",
       "invalid length 1, expected struct CreateSpellData with 2 elements"},
      {"create_spell", R"({"bookId":"b1","spell":{"name":"n","appearance":"","tags":[]}})",
       "missing field `description`"},
      {"create_spell", R"({"bookId":"b1","spell":{"name":"n","description":"","appearance":""}})",
       "missing field `tags`"},
      {"create_spell",
       R"({"bookId":"b1","spell":{"name":"n","description":"","appearance":"","tags":null}})",
       "invalid type: null, expected a sequence"},
      {"create_spell",
       R"({"bookId":"b1","spell":{"name":"n","description":"","appearance":"","tags":["t1",7]}})",
       "invalid type: integer `7`, expected a string"},
      {"create_spell", R"({"bookId":"b1","spell":{"description":"","appearance":"","tags":5}})",
       "invalid type: integer `5`, expected a sequence"},
      {"create_spell",
       R"({"bookId":"b1","spell":{"name":1,"description":1,"appearance":"","tags":[]}})",
       "invalid type: integer `1`, expected a string"},
      {"create_spell",
       R"({"bookId":"b1","spell":{"name":"n","description":"","appearance":"","tags":[],"powerLevel":3}})",
       "invalid type: integer `3`, expected a string"},
      {"create_spell_tag", R"(["b1","Fire"])",
       "invalid length 2, expected struct CreateSpellTagData with 4 elements"},
      {"update_spell_tag", R"(["t1","Fire"])",
       "invalid length 2, expected struct UpdateSpellTagData with 3 elements"},
      {"delete_spell", R"({"spellId":"s","bookId":"b","deletedAt":1700000000.5})",
       "invalid type: floating point `1700000000.5`, expected i64"},
      {"delete_spell_tag", R"({"tagId":"t","bookId":"b","deletedAt":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"delete_spell_tag", R"({"tagId":"t","bookId":"b"})", "missing field `deletedAt`"},
  };
  // The reason is wrapped into the full message with the argument and command name, and the
  // payload is printed when a case fails.
  for (const auto& c : cases)
    EXPECT_EQ(store.err(c.cmd, in_data(c.payload)),
              q(std::string("invalid args `data` for command `") + c.cmd + "`: " + c.error))
        << c.payload;
  // Here the argument "data" itself is missing, not a field inside it, and the message is worded
  // differently.
  EXPECT_EQ(store.err("get_spell_list", "{}"),
            q("invalid args `data` for command `get_spell_list`: command get_spell_list missing "
              "required key data"));
  // The array form of a whole spell, with its optional texts as null.
  auto r = store.call("create_spell",
                      in_data(R"(["b1",["Fireball","","",[],null,null,null,null,null]])"));
  EXPECT_TRUE(r.ok) << r.json;
}

}  // namespace
}  // namespace pennox::testing

namespace pennox::testing {
namespace {

// The stored tag lists, whether written by this system or received from elsewhere.
TEST(SpellTagLists, ReadAsJsonArraysOfTextsOrAsEmpty) {
  using V = std::vector<std::string>;
  // A stored clear text and the ids it has to yield; an empty result stands for an empty list as
  // well as for an unreadable one.
  struct Case {
    std::string clear;
    V ids;
  };
  std::vector<Case> cases = {
      {R"(["t1","t2","t1"])", {"t1", "t2", "t1"}},
      {"[]", {}},
      {" \n[ \"a\" ,\t\"b\" ]\r\n", {"a", "b"}},
      {R"([""])", {""}},
      {R"(["a\"b","\u00e9\\"])", {"a\"b", "é\\"}},
      {R"(["é"])", {"é"}},
      {R"(["a",])", {}},
      {R"(["a" "b"])", {}},
      {R"(["a"] x)", {}},
      {R"(["a",1])", {}},
      {R"([["a"]])", {}},
      {R"({"a":1})", {}},
      {"", {}},
      {"[\"a\tb\"]", {}},
      {"null", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(domains::spell::read_tag_list(c.clear), c.ids) << c.clear;
  // The writer adds no spaces and escapes the quote inside a text, so the reader gets the same ids
  // back.
  EXPECT_EQ(domains::spell::write_tag_list({"t1", "a\"b"}), R"(["t1","a\"b"])");
  EXPECT_EQ(domains::spell::write_tag_list({}), "[]");
}

}  // namespace
}  // namespace pennox::testing
