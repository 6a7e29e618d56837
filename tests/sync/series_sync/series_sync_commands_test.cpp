// The series synchronisation commands through the dispatcher: a realistic series written from the
// server's record and read back for upload, the sync-state tree, received changes, and the field
// push to linked book elements with its whitelist.
#include <gtest/gtest.h>

#include <string>

#include "helpers/field_cipher.h"
#include "support/test_store.h"

namespace pennox::testing {
namespace {

using nlohmann::json;

// Sends a series record through the sync commands and checks the result by reading it back with
// the upload commands or by raw SQL on the store. The record's rows refer to their parents by id,
// and the tests alter them by position, so both the ids and the order within each array matter.
// The base fixture signs in and inserts the user and the four books that the record links to,
// which has to happen before a series is saved. FieldPush builds on it by saving the series first
// and then adding book elements linked to it, so that one field can be pushed from a book to the
// series and its other linked elements.
json series_record() {
  json s;
  s["series"] = json::array({{{"seriesId", "s1"}, {"userId", "u1"}, {"name", "La Saga"},
                              {"hashedName", "h-saga"}, {"description", "Une longue histoire"},
                              {"coverImage", "data:image/png;base64,AAA"}, {"lastUpdate", 100}}});
  s["seriesBooks"] = json::array();
  // Book 4 gets order 4 and time 104, the values the sync-state test expects for the last link.
  // The four books must be stored beforehand, as a link to an unknown book is skipped on writing.
  for (int i = 1; i <= 4; ++i)
    s["seriesBooks"].push_back({{"seriesId", "s1"}, {"bookId", "b" + std::to_string(i)},
                                {"bookOrder", i}, {"lastUpdate", 100 + i}});
  // age and last_name are json values so that a caller can pass a number, a text or null. The
  // other fields mix texts, nulls and an empty string, and the round trip expects each back as it
  // was: null and "" must not be folded into one.
  auto character = [](std::string id, std::string first, json age, json last_name) {
    json c = {{"characterId", id}, {"seriesId", "s1"}, {"userId", "u1"}, {"firstName", first},
              {"lastName", last_name}, {"nickname", nullptr}, {"age", age}, {"gender", "f"},
              {"species", "elfe"}, {"nationality", nullptr}, {"status", "vivante"},
              {"title", "Reine"}, {"category", "main"}, {"image", nullptr}, {"role", "héroïne"},
              {"biography", "Née sous la neige."}, {"history", nullptr}, {"speechPattern", "lent"},
              {"catchphrase", "« Jamais »"}, {"residence", nullptr}, {"notes", ""},
              {"color", "#aa0000"}, {"lastUpdate", 200}};
    return c;
  };
  // Index 0 is c1 with an age and an empty last name, index 1 is c2 with both null.
  s["seriesCharacters"] = json::array({character("c1", "Aelis", 42, ""),
                                       character("c2", "Borin", nullptr, nullptr)});
  s["seriesCharacterAttributes"] = json::array();
  // a1 and a2 belong to c1 and a3 to c2. The failure test breaks the one at index 2, so two valid
  // attributes come before the bad one.
  for (auto [id, ch, n, v] : {std::tuple{"a1", "c1", "qualities", "brave"},
                              std::tuple{"a2", "c1", "weaknesses", "fière"},
                              std::tuple{"a3", "c2", "qualities", "loyal"}})
    s["seriesCharacterAttributes"].push_back({{"attrId", id}, {"characterId", ch},
                                              {"userId", "u1"}, {"attributeName", n},
                                              {"attributeValue", v}, {"lastUpdate", 210}});
  s["seriesWorlds"] = json::array({{{"worldId", "w1"}, {"seriesId", "s1"}, {"userId", "u1"},
                                    {"name", "Ostaria"}, {"hashedName", "h-ost"},
                                    {"history", "Ancienne"}, {"politics", nullptr},
                                    {"economy", "Troc"}, {"religion", nullptr},
                                    {"languages", "Ost"}, {"lastUpdate", 300}}});
  // we1's type 2 is what the received-changes test expects to keep when a 9 arrives for it.
  s["seriesWorldElements"] = json::array(
      {{{"elementId", "we1"}, {"worldId", "w1"}, {"userId", "u1"}, {"elementType", 2},
        {"name", "Guilde"}, {"originalName", "h-g"}, {"description", "Marchands"},
        {"lastUpdate", 310}},
       {{"elementId", "we2"}, {"worldId", "w1"}, {"userId", "u1"}, {"elementType", 5},
        {"name", "Fleuve"}, {"originalName", "h-f"}, {"description", nullptr},
        {"lastUpdate", 311}}});
  s["seriesLocations"] = json::array(
      {{{"locId", "l1"}, {"seriesId", "s1"}, {"userId", "u1"}, {"locName", "Nord"},
        {"locOriginalName", "h-n"}, {"lastUpdate", 400}},
       {{"locId", "l2"}, {"seriesId", "s1"}, {"userId", "u1"}, {"locName", "Sud"},
        {"locOriginalName", "h-s"}, {"lastUpdate", 401}}});
  // le1 hangs under l1 and le2 under l2. Only le1 gets a sub-element, so the sync tree shows both
  // a filled and an empty list of them.
  s["seriesLocationElements"] = json::array(
      {{{"elementId", "le1"}, {"locationId", "l1"}, {"userId", "u1"}, {"elementName", "Cité"},
        {"originalName", "h-c"}, {"elementDescription", "Murs blancs"}, {"lastUpdate", 410}},
       {{"elementId", "le2"}, {"locationId", "l2"}, {"userId", "u1"}, {"elementName", "Port"},
        {"originalName", "h-p"}, {"elementDescription", nullptr}, {"lastUpdate", 411}}});
  s["seriesLocationSubElements"] = json::array(
      {{{"subElementId", "ls1"}, {"elementId", "le1"}, {"userId", "u1"}, {"subElemName", "Tour"},
        {"originalName", "h-t"}, {"subElemDescription", "Haute"}, {"lastUpdate", 420}}});
  // sp1's tags are a JSON text naming t1 and t2, both defined below; sp2 has an empty list and
  // empty required texts next to null optional ones.
  s["seriesSpells"] = json::array(
      {{{"spellId", "sp1"}, {"seriesId", "s1"}, {"userId", "u1"}, {"name", "Flamme"},
        {"nameHash", "h-fl"}, {"description", "Brûle"}, {"appearance", "Rouge"},
        {"tags", "[\"t1\",\"t2\"]"}, {"powerLevel", "3"}, {"components", nullptr},
        {"limitations", "Pluie"}, {"notes", nullptr}, {"lastUpdate", 500}},
       {{"spellId", "sp2"}, {"seriesId", "s1"}, {"userId", "u1"}, {"name", "Voile"},
        {"nameHash", "h-v"}, {"description", ""}, {"appearance", ""}, {"tags", "[]"},
        {"powerLevel", nullptr}, {"components", nullptr}, {"limitations", nullptr},
        {"notes", nullptr}, {"lastUpdate", 501}}});
  s["seriesSpellTags"] = json::array(
      {{{"tagId", "t1"}, {"seriesId", "s1"}, {"userId", "u1"}, {"name", "feu"},
        {"hashedName", "h-feu"}, {"color", "#f00"}, {"lastUpdate", 510}},
       {{"tagId", "t2"}, {"seriesId", "s1"}, {"userId", "u1"}, {"name", "ombre"},
        {"hashedName", "h-om"}, {"color", nullptr}, {"lastUpdate", 511}}});
  // The series' own notes and note tags, in the stored form's snake_case keys.
  s["notes"] = json::array(
      {{{"note_id", "sn1"}, {"book_id", nullptr}, {"series_id", "s1"}, {"user_id", "u1"},
        {"title", "Chronologie"}, {"title_hash", "h-chr"},
        {"content", R"({"type":"doc","content":[]})"}, {"tags", "[\"snt1\"]"},
        {"last_update", 600}}});
  // Its id is the one quoted in the note's tags text. The owner is the series, so book_id is null.
  s["noteTags"] = json::array({{{"tag_id", "snt1"}, {"book_id", nullptr}, {"series_id", "s1"},
                                {"user_id", "u1"}, {"name", "dates"}, {"name_hash", "h-dates"},
                                {"color", "#0a0"}, {"last_update", 610}}});
  return s;
}

// GoogleTest creates a new fixture object for each test, so each has its own TestStore and nothing
// a test writes reaches the next.
class SeriesSyncCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    store.sign_in();
    exec("INSERT INTO zorv_users (user_id, username, email, origin_email, origin_username) "
         "VALUES ('u1', 'x', 'x', 'x', 'x')");
    // These are the ids the record's seriesBooks links name; a missing one would drop its link and
    // break the comparison with the uploaded record.
    for (const char* b : {"b1", "b2", "b3", "b4"})
      exec(std::string("INSERT INTO zorv_books (book_id, author_id, title, hashed_title) VALUES ('") +
           b + "', 'u1', 't', 'h')");
  }
  // ASSERT_TRUE needs a void function and, on failure, leaves this function only: the calling test
  // is marked failed but runs on. The statement is printed to show which one it was.
  void exec(const std::string& sql) { ASSERT_TRUE(db::execute(store.conn(), sql)) << sql; }
  // The value is taken without a check, so the statement must succeed and give a row, as COUNT
  // does even on an empty table.
  int64_t count(const std::string& sql) {
    return db::query_one(store.conn(), sql, [](db::Row& r) { return r.i64(0); }).value();
  }
  // Returns the column as stored, which for an encrypted field is not the readable text. The query
  // must find a row.
  std::string text(const std::string& sql) {
    return db::query_one(store.conn(), sql, [](db::Row& r) { return r.text(0); }).value();
  }
  // Both upload commands take the same argument and are expected to give the same record, so the
  // name is a parameter.
  json upload(const char* cmd = "upload_series_to_server") {
    return json::parse(store.ok(cmd, R"({"seriesId":"s1"})"));
  }
  std::string data(const json& j) { return R"({"data":)" + j.dump() + "}"; }

  TestStore store;
};

// The comparison covers the order of rows in each array as well as nulls and empty strings, while
// the order of keys within an object plays no part.
TEST_F(SeriesSyncCommands, ASavedSeriesIsUploadedAsReceived) {
  json s = series_record();
  EXPECT_EQ(store.ok("sync_save_series", data(s)), "true");
  EXPECT_EQ(upload(), s);
  EXPECT_EQ(upload("sync_series_to_server"), s);
  // Encrypted at rest; saving twice keeps one row per key.
  EXPECT_NE(text("SELECT name FROM book_series"), "La Saga");
  // The second save finds its rows already there: a plain insert would fail or double them,
  // whereas two characters and an unchanged upload are expected.
  EXPECT_EQ(store.ok("sync_save_series", data(s)), "true");
  EXPECT_EQ(count("SELECT COUNT(*) FROM series_characters"), 2);
  EXPECT_EQ(upload(), s);
  // Notes sit in a table that books use too, so their title is checked separately from the series'
  // name.
  EXPECT_NE(text("SELECT title FROM notes WHERE note_id = 'sn1'"), "Chronologie");
  // A series not stored here: every array empty.
  EXPECT_EQ(store.ok("upload_series_to_server", R"({"seriesId":"nope"})"),
            R"({"series":[],"seriesBooks":[],"seriesCharacters":[],"seriesCharacterAttributes":[],)"
            R"("seriesWorlds":[],"seriesWorldElements":[],"seriesLocations":[],)"
            R"("seriesLocationElements":[],"seriesLocationSubElements":[],"seriesSpells":[],)"
            R"("seriesSpellTags":[],"notes":[],"noteTags":[]})");
}

TEST_F(SeriesSyncCommands, ReceivedChangesAreAppliedAndUploadedBack) {
  ASSERT_EQ(store.ok("sync_save_series", data(series_record())), "true");
  // s2 is the record as another device would send it, with edits to stored rows, some new rows and
  // values the store must refuse to take over.
  json s2 = series_record();
  // A null received for an optional text clears the stored one rather than leaving it as it was.
  s2["series"][0]["description"] = nullptr;
  s2["series"][0]["name"] = "La Saga II";
  // A negative age is kept as sent and comes back as -3.
  s2["seriesCharacters"][0]["age"] = -3;
  s2["seriesCharacters"][1]["seriesId"] = "elsewhere";  // a stored row keeps its series
  s2["seriesWorlds"][0]["name"] = "Ostaria Nova";
  s2["seriesWorlds"][0]["hashedName"] = "h-ost-nova";
  s2["seriesWorldElements"][0]["elementType"] = 9;  // a stored element keeps its type
  s2["seriesSpellTags"][1]["color"] = "#00f";
  // A copy of sp2 under a new id goes in as a new row, though it shares sp2's name and name
  // digest.
  json extra = s2["seriesSpells"][1];
  extra["spellId"] = "sp3";
  s2["seriesSpells"].push_back(extra);
  // An unknown key at the top of the record is ignored, not an error; it is taken out of the
  // expected record below.
  s2["seriesUnknownKey"] = 1;
  // A stored note takes the received texts; a new one that names no owner is the series'.
  s2["notes"][0]["title"] = "Chronologie complète";
  // Copied after the title was changed, so the new note carries the new title as well.
  json loose = s2["notes"][0];
  loose["note_id"] = "sn2";
  // With book_id null too, this note names no owner at all. Its null content must come back as
  // null.
  loose["series_id"] = nullptr;
  loose["content"] = nullptr;
  s2["notes"].push_back(loose);
  s2["noteTags"][0]["color"] = nullptr;
  EXPECT_EQ(store.ok("sync_series_to_client", data(s2)), "true");

  // The expectation starts from what was sent and puts back only what the store decides by itself:
  // c2 stays in s1, we1 keeps type 2, and the ownerless note gets s1.
  json expected = s2;
  expected.erase("seriesUnknownKey");
  expected["seriesCharacters"][1]["seriesId"] = "s1";
  expected["seriesWorldElements"][0]["elementType"] = 2;
  expected["notes"][0]["series_id"] = "s1";
  expected["notes"][1]["series_id"] = "s1";
  EXPECT_EQ(upload("sync_series_to_server"), expected);
  // The rename carried its digest along: duplicate-name checks see the new name.
  EXPECT_EQ(text("SELECT hashed_name FROM series_worlds"), "h-ost-nova");
}

TEST_F(SeriesSyncCommands, AFailurePartWayLeavesNothingAndTheRetryWorks) {
  json s = series_record();
  // No such character is stored, so the third attribute can't be inserted.
  s["seriesCharacterAttributes"][2]["characterId"] = "nobody";
  // The second command runs on the store the first one left, so it also depends on that failure
  // having left nothing behind.
  for (const char* cmd : {"sync_save_series", "sync_series_to_client"}) {
    EXPECT_EQ(store.err(cmd, data(s)), q("Impossible d'insérer l'attribut pour sync.")) << cmd;
    // Counts can't be negative, so a sum of 0 proves each of the five tables empty. That holds
    // only if the whole save is undone, including the rows that were valid.
    EXPECT_EQ(count("SELECT COUNT(*) FROM book_series") + count("SELECT COUNT(*) FROM series_books") +
                  count("SELECT COUNT(*) FROM series_characters_attributes") +
                  count("SELECT COUNT(*) FROM notes") + count("SELECT COUNT(*) FROM note_tags"),
              0);
  }
  // A link to a book not stored here is skipped; the rest is written.
  s = series_record();
  // One of four links is lost, which leaves the 3 counted below. This save is also the retry on
  // the store where both commands failed.
  s["seriesBooks"][3]["bookId"] = "not-here";
  EXPECT_EQ(store.ok("sync_series_to_client", data(s)), "true");
  EXPECT_EQ(count("SELECT COUNT(*) FROM series_books"), 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM series_characters_attributes"), 3);
  // A record that is not a CompleteSeries never reaches the store.
  EXPECT_EQ(store.err("sync_save_series", R"({"data":{"series":[]}})").substr(0, 14),
            "\"invalid args ");
}

TEST_F(SeriesSyncCommands, StoredAgeTextsAndEmptyTextsOnUpload) {
  ASSERT_EQ(store.ok("sync_save_series", data(series_record())), "true");
  // Uses the store's own key, so that texts written here by SQL can be decrypted by the commands.
  helpers::FieldCipher k(store.key());
  // stored is the readable age before encryption, age the JSON value the upload should give for
  // it.
  struct Case {
    std::string stored;
    json age;
  };
  // The whole text must be an integer with an optional sign: "+7" and "007" both give 7. A blank
  // before or after, a lone sign, letters or no text give null, and so does a number of twenty
  // nines, which is beyond a 64-bit integer (at most 9223372036854775807).
  const Case cases[] = {{"42", 42},      {"-3", -3},       {"+7", 7},      {"007", 7},
                        {" 4", nullptr}, {"4 ", nullptr},  {"x", nullptr}, {"-", nullptr},
                        {"", nullptr},   {"99999999999999999999", nullptr}};
  for (const auto& c : cases) {
    // The encrypted text is passed as a bound parameter, which is why this doesn't go through
    // exec.
    ASSERT_TRUE(db::execute(store.conn(), "UPDATE series_characters SET age = ?1 WHERE character_id = 'c1'",
                            k.encrypt(c.stored).value()));
    // An unreadable age becomes null in its own field and doesn't stop the rest of the upload.
    EXPECT_EQ(upload()["seriesCharacters"][0]["age"], c.age) << c.stored;
  }
  // A stored empty text is never decrypted: it reads as "" (required) or null (optional).
  exec("UPDATE series_characters SET nickname = '', category = '' WHERE character_id = 'c1'");
  // These are bare empty strings in the column, unlike an empty text saved from a record, which
  // comes back as "" even in an optional field.
  exec("UPDATE series_spells SET description = '', notes = '' WHERE spell_id = 'sp1'");
  auto up = upload();
  EXPECT_EQ(up["seriesCharacters"][0]["nickname"], nullptr);
  EXPECT_EQ(up["seriesCharacters"][0]["category"], "");
  EXPECT_EQ(up["seriesSpells"][0]["description"], "");
  EXPECT_EQ(up["seriesSpells"][0]["notes"], nullptr);
  // A text that is not in the encrypted form fails the whole upload.
  exec("UPDATE series_spell_tags SET name = 'clear' WHERE tag_id = 't2'");
  // One bad tag name is enough to refuse the answer. The sync-state tree is more lenient: there a
  // series name that does not decrypt reads as "".
  EXPECT_EQ(store.err("upload_series_to_server", R"({"seriesId":"s1"})"),
            q("Invalid encrypted data format, expected 'iv:data'"));
}

// The rows of a tree with their digests checked and taken out (each row that merges field by
// field carries one; no base here, where nothing was exchanged).
json undigested(json rows) {
  // Rows are taken by value, so the caller's tree stays whole. An array is handled element by
  // element and then leaves by the next check, as it is not an object.
  if (rows.is_array())
    for (auto& r : rows) r = undigested(std::move(r));
  if (!rows.is_object()) return rows;
  // Indexing a missing key adds it as null, so a row without a digest fails here, while a base
  // that is absent counts the same as a null one.
  EXPECT_TRUE(rows["digest"].is_string()) << rows.dump();
  EXPECT_TRUE(rows["base"].is_null()) << rows.dump();
  rows.erase("digest");
  rows.erase("base");
  // Children are treated in the same way at each depth: a location's elements, then their
  // subElements.
  for (const char* k : {"attributes", "elements", "subElements"})
    if (rows.contains(k)) rows[k] = undigested(std::move(rows[k]));
  return rows;
}

TEST_F(SeriesSyncCommands, TheSyncStateTree) {
  EXPECT_EQ(store.ok("get_synced_series"), "[]");
  // Written before notes travelled with the series: no note keys at all.
  json s = series_record();
  // Both note keys are optional in a received record: the save below must still succeed without
  // them.
  s.erase("notes");
  s.erase("noteTags");
  ASSERT_EQ(store.ok("sync_save_series", data(s)), "true");
  // The name is stored as plain text on purpose, to show what the tree gives for a name that can't
  // be decrypted.
  exec("INSERT INTO book_series (series_id, user_id, name, hashed_name, description, last_update) "
       "VALUES ('s0', 'u1', 'clear', 'h', '', 50)");
  // Only n1 belongs to the series: n2 differs by the capital in its owner type, and n3 is a book's
  // note whose owner id happens to be the same. The owner type and id must therefore both match
  // exactly.
  exec("INSERT INTO notes (note_id, owner_type, owner_id, user_id, title, title_hash, last_update) "
       "VALUES ('n1', 'series', 's1', 'u1', 't', 'h', 7), ('n2', 'Series', 's1', 'u1', 't', 'h', 7), "
       "('n3', 'book', 's1', 'u1', 't', 'h', 7)");
  // One tag for each series, so a tag listed under the wrong one would show.
  exec("INSERT INTO note_tags (tag_id, owner_type, owner_id, user_id, name, name_hash, last_update) "
       "VALUES ('nt1', 'series', 's1', 'u1', 'n', 'h', 8), ('nt2', 'series', 's0', 'u1', 'n', 'h', 9)");
  auto tree = json::parse(store.ok("get_synced_series"));
  ASSERT_EQ(tree.size(), 2u);
  const auto& t = tree[0];
  EXPECT_EQ(t["id"], "s1");
  EXPECT_EQ(t["name"], "La Saga");
  EXPECT_EQ(t["description"], "Une longue histoire");
  // The link made for i = 4: order 4 and time 100 + 4.
  EXPECT_EQ(t["books"][3], json({{"bookId", "b4"}, {"order", 4}, {"lastUpdate", 104}}));
  // Only c1's two attributes appear, a3 being c2's. The tree lists their names and times but not
  // their values.
  EXPECT_EQ(undigested(t["characters"][0]["attributes"]),
            json::parse(R"([{"id":"a1","name":"qualities","lastUpdate":210,"changed":null},)"
                        R"({"id":"a2","name":"weaknesses","lastUpdate":210,"changed":null}])"));
  EXPECT_EQ(t["worlds"][0]["elements"].size(), 2u);
  // Compared in full to fix the nesting: le2 has no sub-elements and must show an empty list, not
  // a missing key.
  EXPECT_EQ(undigested(t["locations"]),
            json::parse(R"([{"id":"l1","name":"Nord","lastUpdate":400,"elements":[{"id":"le1",)"
                        R"("name":"Cité","lastUpdate":410,"subElements":[{"id":"ls1","name":"Tour",)"
                        R"("lastUpdate":420,"changed":null}],"changed":null}],"changed":null},)"
                        R"({"id":"l2","name":"Sud","lastUpdate":401,)"
                        R"("elements":[{"id":"le2","name":"Port","lastUpdate":411,"subElements":[],)"
                        R"("changed":null}],"changed":null}])"));
  EXPECT_EQ(undigested(t["spellTags"][1]),
            json({{"id", "t2"}, {"name", "ombre"}, {"lastUpdate", 511}, {"changed", nullptr}}));
  // A series' notes carry their digest and base, as a book's do.
  ASSERT_EQ(t["notes"].size(), 1u);
  EXPECT_EQ(t["notes"][0]["id"], "n1");
  EXPECT_EQ(t["notes"][0]["lastUpdate"], 7);
  EXPECT_TRUE(t["notes"][0]["digest"].is_string());
  EXPECT_TRUE(t["notes"][0]["base"].is_null());
  // Note tags are listed with id and time alone, so they are compared directly, without taking out
  // a digest.
  EXPECT_EQ(t["noteTags"], json::parse(R"([{"id":"nt1","lastUpdate":8}])"));
  // A name that does not decrypt reads "", an empty description null; the series has its own tags.
  EXPECT_EQ(tree[1], json::parse(R"({"id":"s0","name":"","description":null,"lastUpdate":50,"books":[],"characters":[],)"
            R"("worlds":[],"locations":[],"spells":[],"spellTags":[],"notes":[],)"
            R"("noteTags":[{"id":"nt2","lastUpdate":9}]})"));
}

// Adds book elements linked to the saved series, with names written in plain text and linked
// characters in two different books.
class FieldPush : public SeriesSyncCommands {
 protected:
  void SetUp() override {
    // The base set-up comes first because the rows added here belong to its user and books.
    SeriesSyncCommands::SetUp();
    // The series has to be stored before the book rows that refer to its elements.
    ASSERT_EQ(store.ok("sync_save_series", data(series_record())), "true");
    // bc1 and bc2 are linked to c1 and bc3 to nothing. Their time of 1 serves as a mark: a row
    // that still has it was not touched by a push.
    exec("INSERT INTO book_characters (character_id, book_id, user_id, first_name, category, "
         "series_character_id, last_update) VALUES ('bc1', 'b1', 'u1', 'x', 'x', 'c1', 1), "
         "('bc2', 'b2', 'u1', 'x', 'x', 'c1', 1), ('bc3', 'b3', 'u1', 'x', 'x', NULL, 1)");
    exec("INSERT INTO book_spells (spell_id, book_id, user_id, name, name_hash, series_spell_id) "
         "VALUES ('bs1', 'b1', 'u1', 'x', 'h', 'sp1')");
    exec("INSERT INTO book_location (loc_id, book_id, user_id, loc_name, loc_original_name, "
         "series_location_id) VALUES ('bl1', 'b1', 'u1', 'x', 'h', 'l1')");
    exec("INSERT INTO book_world (world_id, name, hashed_name, author_id, book_id, series_world_id) "
         "VALUES ('bw1', 'x', 'h', 'u1', 'b1', 'w1')");
  }
  // Returns the raw answer whether the command succeeded or failed, since the tests compare both
  // kinds.
  std::string push(const std::string& type, const std::string& id, const std::string& field,
                   const std::string& value = "v") {
    return store.call("series_sync_upload",
                      data({{"syncType", type}, {"bookElementId", id}, {"field", field}, {"value", value}}))
        .json;
  }
  // Decrypts a stored column with the store's key; a column still holding plain text such as 'x'
  // can't be read this way.
  std::string clear(const std::string& sql) {
    return helpers::FieldCipher(store.key()).decrypt(text(sql)).value();
  }
};

TEST_F(FieldPush, AFieldReachesTheSeriesElementAndEveryLinkedBookElement) {
  // The count is of book rows: bc1, where the push starts, and bc2. The series row is updated as
  // well but not counted.
  EXPECT_EQ(push("character", "bc1", "firstName", "Aëlis"), R"({"success":true,"updatedCount":2})");
  EXPECT_EQ(clear("SELECT first_name FROM series_characters WHERE character_id = 'c1'"), "Aëlis");
  // One encrypted text and one time for all the rows; the unlinked character is untouched.
  EXPECT_EQ(count("SELECT COUNT(DISTINCT first_name || last_update) FROM (SELECT first_name, "
                  "last_update FROM series_characters WHERE character_id = 'c1' UNION ALL SELECT "
                  "first_name, last_update FROM book_characters WHERE series_character_id = 'c1')"),
            1);
  EXPECT_EQ(text("SELECT first_name FROM book_characters WHERE character_id = 'bc3'"), "x");

  EXPECT_EQ(push("spell", "bs1", "powerLevel", "9"), R"({"success":true,"updatedCount":1})");
  EXPECT_EQ(clear("SELECT power_level FROM book_spells"), "9");
  // Both field names lead to the same column. The value pushed is the field name itself, so the
  // second pass can't succeed on what the first one wrote.
  for (const char* f : {"locName", "name"}) {
    EXPECT_EQ(push("location", "bl1", f, f), R"({"success":true,"updatedCount":1})");
    EXPECT_EQ(clear("SELECT loc_name FROM series_locations WHERE loc_id = 'l1'"), f);
    EXPECT_EQ(clear("SELECT loc_name FROM book_location"), f);
  }
  // An empty value is a change like another: it is written and decrypts back to "".
  EXPECT_EQ(push("world", "bw1", "economy", ""), R"({"success":true,"updatedCount":1})");
  EXPECT_EQ(clear("SELECT economy FROM book_world"), "");
  // The digest columns keep their values.
  EXPECT_EQ(text("SELECT loc_original_name FROM series_locations WHERE loc_id = 'l1'"), "h-n");
}

TEST_F(FieldPush, TheWhitelistRefusesEverythingElse) {
  // answer is the exact text expected: a quoted message for a refused field, or an object with
  // success false where no link is found.
  struct Case {
    const char* type;
    const char* id;
    const char* field;
    const char* answer;
  };
  // The allowed fields depend on the type: "name" is refused for a character although spells and
  // worlds have it, and case counts, as "NAME" shows. A field must match a listed name as a whole,
  // because a longer text containing SQL must not become part of a statement. An element without a
  // link is answered before its field is looked at.
  const Case cases[] = {
      {"spell", "bs1", "tags", R"("Champ non autorisé: tags")"},
      {"character", "bc1", "name", R"("Champ non autorisé: name")"},
      {"character", "bc1", "first_name = 'x', last_name",
       R"("Champ non autorisé: first_name = 'x', last_name")"},
      {"character", "bc1", "notes = ?1; DROP TABLE series_characters; --",
       R"("Champ non autorisé: notes = ?1; DROP TABLE series_characters; --")"},
      {"world", "bw1", "author_id", R"("Champ non autorisé: author_id")"},
      {"spell", "bs1", "NAME", R"("Champ non autorisé: NAME")"},
      // Unlinked, unknown or another kind: no error, nothing written, whatever the field.
      {"character", "bc3", "'; DROP TABLE x; --", R"({"success":false,"updatedCount":0})"},
      {"character", "nope", "firstName", R"({"success":false,"updatedCount":0})"},
      {"Spell", "bs1", "name", R"({"success":false,"updatedCount":0})"},
      {"spells", "bs1", "name", R"({"success":false,"updatedCount":0})"},
      {"world", "bc1", "name", R"({"success":false,"updatedCount":0})"},
  };
  for (const auto& c : cases) EXPECT_EQ(push(c.type, c.id, c.field), c.answer) << c.field;
  // The table is still there with both its rows after the fields that contain SQL.
  EXPECT_EQ(count("SELECT COUNT(*) FROM series_characters"), 2);
  // All three characters keep the time of 1 from the set-up, so no refused push wrote to them.
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_characters WHERE last_update = 1"), 3);
  // The same refusal follows the chosen language; only the message changes.
  store.set_english(true);
  EXPECT_EQ(push("spell", "bs1", "tags"), R"("Field not allowed: tags")");
  // The record requires syncType; `type` is not read.
  auto r = store.call("series_sync_upload",
                      R"({"data":{"type":"spell","bookElementId":"bs1","field":"name","value":"v"}})");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.json.find("syncType"), std::string::npos) << r.json;
}

TEST_F(FieldPush, AFailingBookStatementLeavesTheSeriesRowAsItWas) {
  // Joins the encrypted name and the time as stored, so a rewrite of either column would show.
  std::string before = text("SELECT first_name || last_update FROM series_characters WHERE character_id = 'c1'");
  // Makes any update of book_characters abort, which stands for a failure on the book side of the
  // push.
  exec("CREATE TRIGGER no_update BEFORE UPDATE ON book_characters BEGIN SELECT RAISE(ABORT, 'x'); END");
  EXPECT_EQ(push("character", "bc1", "firstName"), q("Impossible de mettre à jour les personnages liés."));
  // Holds only if the series row and the linked rows are changed together or not at all.
  EXPECT_EQ(text("SELECT first_name || last_update FROM series_characters WHERE character_id = 'c1'"),
            before);
}

}  // namespace
}  // namespace pennox::testing
