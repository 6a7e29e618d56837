// Series synchronisation of a large series (10 books, 500 characters with 2 attributes each, 300
// location rows in a three-level tree, 5 worlds of 20 elements, 200 spells with 20 tags), through
// dispatch_command, each beside the raw cost of the same work in the same run:
//   upload_series_to_server  vs the same eleven SELECTs stepped on a raw sqlite3 connection, plus
//                               the same decryptions (FieldCipher);
//   sync_save_series (empty) vs the same INSERTs, prepared once, in one raw transaction, plus the
//                               same encryptions;
//   apply_series_tombstones  vs the same DELETEs and deletion-record INSERTs in one raw
//                               transaction (1,000 records).
// Counters: ours_ms, raw_ms, ours_over_raw (the target is at most 2).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "helpers/field_cipher.h"
#include "support/bench_store.h"

namespace {

using namespace pennox;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Builds one JSON series and one list of deletion records, then keeps both in a single Fixture
// shared by the three benchmarks, next to the command store and a second SQLite connection on the
// same database file. Each benchmark brings the store to a known state with clear() and, where
// rows are needed, save(). It then times the command, checks the answer once the time is taken,
// and times the hand-written counterpart. Only the command's time is handed to the benchmark
// library; the raw time appears in the counters alone.
constexpr int kBooks = 10, kCharacters = 500, kLocations = 100, kWorlds = 5, kWorldElements = 20,
              kSpells = 200, kTags = 20;

// The number makes texts differ from row to row, and lets one row hold two different texts, as
// with words(c) and words(c + 1) for a character's biography and history.
std::string words(int i) {
  return "Une phrase de description numéro " + std::to_string(i) +
         ", assez longue pour que le chiffrement travaille un peu.";
}
// The std::string operand makes this a concatenation, not pointer arithmetic: id("c", 12) gives
// "c12". The ids are rebuilt from the same prefixes wherever a row is referred to again, so a
// prefix changed in one place breaks the links.
std::string id(const char* p, int i) { return p + std::to_string(i); }

// The result serves twice: whole, as the argument of sync_save_series, and row by row in raw_save,
// which looks its columns up by these same key names. A key renamed here must be renamed in the
// tables there too. Every row that carries a userId takes it from u, while the raw statements bind
// the literal "u1", so the two have to agree.
json big_series(const std::string& u) {
  json s;
  s["series"] = json::array({{{"seriesId", "s1"}, {"userId", u}, {"name", "La grande saga"},
                              {"hashedName", "h"}, {"description", words(0)},
                              {"coverImage", nullptr}, {"lastUpdate", 1}}});
  s["seriesBooks"] = json::array();
  // The book ids b0 to b9 are the ones the Fixture constructor inserts into zorv_books; a series
  // book pointing elsewhere would fail the existence lookup that raw_save repeats.
  for (int b = 0; b < kBooks; ++b)
    s["seriesBooks"].push_back({{"seriesId", "s1"}, {"bookId", id("b", b)}, {"bookOrder", b},
                                {"lastUpdate", 1}});
  s["seriesCharacters"] = json::array();
  s["seriesCharacterAttributes"] = json::array();
  for (int c = 0; c < kCharacters; ++c) {
    s["seriesCharacters"].push_back(
        {{"characterId", id("c", c)}, {"seriesId", "s1"}, {"userId", u},
         {"firstName", id("Prénom ", c)}, {"lastName", "Nom"}, {"nickname", nullptr},
         {"age", 30 + c % 50}, {"gender", "f"}, {"species", "humaine"}, {"nationality", nullptr},
         {"status", "vivante"}, {"title", nullptr}, {"category", "secondary"}, {"image", nullptr},
         {"role", "alliée"}, {"biography", words(c)}, {"history", words(c + 1)},
         {"speechPattern", nullptr}, {"catchphrase", nullptr}, {"residence", "Nord"},
         {"notes", nullptr}, {"color", "#336699"}, {"lastUpdate", 1}});
    // The attribute id joins the character's id and the attribute's index, so the second attribute
    // of character 12 is "c12a1". tombstones() composes the same strings to name the rows it
    // deletes.
    for (int a = 0; a < 2; ++a)
      s["seriesCharacterAttributes"].push_back(
          {{"attrId", id("c", c) + "a" + std::to_string(a)}, {"characterId", id("c", c)},
           {"userId", u}, {"attributeName", "qualities"}, {"attributeValue", words(a)},
           {"lastUpdate", 1}});
  }
  s["seriesWorlds"] = json::array();
  s["seriesWorldElements"] = json::array();
  for (int w = 0; w < kWorlds; ++w) {
    s["seriesWorlds"].push_back({{"worldId", id("w", w)}, {"seriesId", "s1"}, {"userId", u},
                                 {"name", id("Monde ", w)}, {"hashedName", "h"},
                                 {"history", words(w)}, {"politics", words(w)},
                                 {"economy", nullptr}, {"religion", nullptr},
                                 {"languages", nullptr}, {"lastUpdate", 1}});
    // Twenty elements over e % 12 give the types 0 to 11 once, then 0 to 7 a second time, so every
    // world holds all twelve types.
    for (int e = 0; e < kWorldElements; ++e)
      s["seriesWorldElements"].push_back(
          {{"elementId", id("w", w) + "e" + std::to_string(e)}, {"worldId", id("w", w)},
           {"userId", u}, {"elementType", e % 12}, {"name", id("Élément ", e)},
           {"originalName", "h"}, {"description", words(e)}, {"lastUpdate", 1}});
  }
  s["seriesLocations"] = json::array();
  s["seriesLocationElements"] = json::array();
  s["seriesLocationSubElements"] = json::array();
  for (int l = 0; l < kLocations; ++l) {
    s["seriesLocations"].push_back({{"locId", id("l", l)}, {"seriesId", "s1"}, {"userId", u},
                                    {"locName", id("Lieu ", l)}, {"locOriginalName", "h"},
                                    {"lastUpdate", 1}});
    // Each location has exactly one element and each element one sub-element, linked by index:
    // "lx7" belongs to "le7", which belongs to "l7". That makes 3 x 100 rows, and the depth
    // matters more here than the fan-out.
    s["seriesLocationElements"].push_back(
        {{"elementId", id("le", l)}, {"locationId", id("l", l)}, {"userId", u},
         {"elementName", id("Quartier ", l)}, {"originalName", "h"},
         {"elementDescription", words(l)}, {"lastUpdate", 1}});
    s["seriesLocationSubElements"].push_back(
        {{"subElementId", id("lx", l)}, {"elementId", id("le", l)}, {"userId", u},
         {"subElemName", id("Rue ", l)}, {"originalName", "h"},
         {"subElemDescription", words(l)}, {"lastUpdate", 1}});
  }
  s["seriesSpells"] = json::array();
  // The tags text is itself a JSON array kept in a string, naming the ids t1 and t2 that the tag
  // loop below creates. raw_save therefore encrypts it like any other text.
  for (int p = 0; p < kSpells; ++p)
    s["seriesSpells"].push_back(
        {{"spellId", id("sp", p)}, {"seriesId", "s1"}, {"userId", u}, {"name", id("Sort ", p)},
         {"nameHash", "h"}, {"description", words(p)}, {"appearance", words(p + 1)},
         {"tags", "[\"t1\",\"t2\"]"}, {"powerLevel", "3"}, {"components", nullptr},
         {"limitations", words(p)}, {"notes", nullptr}, {"lastUpdate", 1}});
  s["seriesSpellTags"] = json::array();
  for (int t = 0; t < kTags; ++t)
    s["seriesSpellTags"].push_back({{"tagId", id("t", t)}, {"seriesId", "s1"}, {"userId", u},
                                    {"name", id("Tag ", t)}, {"hashedName", "h"},
                                    {"color", "#f00"}, {"lastUpdate", 1}});
  return s;
}

// 1,000 deletion records: every attribute, the spells and the location tree, leaves first.
json tombstones() {
  json t = json::array();
  auto add = [&](const char* table, const std::string& e) {
    t.push_back({{"table_name", table}, {"entity_id", e}, {"book_id", nullptr}, {"deleted_at", 9}});
  };
  // The size test caps this group at 500 records, which the attributes of characters c0 to c249
  // fill; later characters add nothing. With 200 spells and 3 x 100 location rows the total comes
  // to 1,000, so changing one of these constants also changes the load the benchmark is named
  // after.
  for (int c = 0; c < kCharacters; ++c)
    for (int a = 0; a < 2; ++a)
      if (t.size() < 500) add("series_characters_attributes", id("c", c) + "a" + std::to_string(a));
  for (int p = 0; p < kSpells; ++p) add("series_spells", id("sp", p));
  // Sub-elements go before elements and elements before locations, so each record meets a row
  // whose parent still exists. In the opposite order, a cascading foreign key would already have
  // removed the children and their deletes would match nothing.
  for (int l = 0; l < kLocations; ++l) add("series_location_sub_elements", id("lx", l));
  for (int l = 0; l < kLocations; ++l) add("series_location_elements", id("le", l));
  for (int l = 0; l < kLocations; ++l) add("series_locations", id("l", l));
  return t;
}

// Aborts instead of returning, so a refused command can't leave a short, flattering time in the
// results. The callers take the elapsed time first and check afterwards, which keeps the check out
// of the figure.
void must(const lib::Answer& a, const char* what) {
  if (!a.ok) {
    std::fprintf(stderr, "%s: %s\n", what, a.json.c_str());
    std::abort();
  }
}

// The store with its books, and a raw connection on the same file.
struct Fixture {
  // Members are built in the order they are declared, and cipher takes its key from store, so
  // store has to stay above it. Both sides then encrypt and decrypt with the same key.
  bench::BenchStore store{"u1"};
  sqlite3* raw = nullptr;
  json series = big_series("u1");
  json deletions = tombstones();
  helpers::FieldCipher cipher{store.key()};

  Fixture() {
    auto& c = store.conn();
    if (!db::execute(c, "INSERT OR IGNORE INTO zorv_users (user_id, username, email, origin_email, "
                        "origin_username) VALUES ('u1', 'x', 'x', 'x', 'x')"))
      std::abort();
    // The books are inserted once, for the life of the process: clear() doesn't touch zorv_books,
    // so series books can be stored again after each clearing.
    for (int b = 0; b < kBooks; ++b)
      if (!db::execute(c, "INSERT INTO zorv_books (book_id, author_id, title, hashed_title) "
                          "VALUES (?1, 'u1', 't', 'h')", id("b", b)))
        std::abort();
    // A second connection to the same file lets the raw work skip the command layer while reading
    // and writing the very same rows. SQLite allows one writer at a time, so a transaction opened
    // on one connection must be finished before the other writes.
    if (sqlite3_open(store.database_path().c_str(), &raw) != SQLITE_OK) std::abort();
    // SQLite keeps this setting per connection, and it is usually off by default. The store's own
    // connection doesn't pass it on, and without it foreign-key actions would not run for deletes
    // made through raw.
    sqlite3_exec(raw, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
  }
  ~Fixture() { sqlite3_close(raw); }

  // Takes several statements in one string; sqlite3_exec runs them in turn and stops at the first
  // failure, which ends the process here. It is meant for SQL without parameters.
  void exec(const char* sql) {
    if (sqlite3_exec(raw, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "raw: %s\n", sqlite3_errmsg(raw));
      std::abort();
    }
  }
  // Names only the series table and the deletion records. Rows in the tables below the series can
  // go only through foreign-key actions, which is why this runs on the connection where the
  // constructor switched them on. The user and the books stay.
  void clear() {
    exec("DELETE FROM book_series; DELETE FROM removed_items;");
  }
  // Fills the store through the command itself, so the upload and deletion benchmarks start from
  // rows written the way the application writes them. Callers keep it outside their timed
  // sections.
  void save() { must(store.call("sync_save_series", {{"data", series}}), "sync_save_series"); }

  // One prepared statement run once per row, texts and integers bound by position.
  struct Stmt {
    sqlite3_stmt* s = nullptr;
    Stmt(sqlite3* db, const char* sql) {
      if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "raw prepare: %s\n", sqlite3_errmsg(db));
        std::abort();
      }
    }
    ~Stmt() { sqlite3_finalize(s); }
    // Position i in the vector binds parameter i + 1. The values may be null, numbers or strings;
    // another JSON type, such as a boolean, makes get_ref throw.
    void run(const std::vector<json>& values) {
      // A statement that has been stepped must be reset before SQLite accepts new bindings. The
      // reset does not clear the old ones, so each run has to supply every parameter.
      sqlite3_reset(s);
      for (size_t i = 0; i < values.size(); ++i) {
        const json& v = values[i];
        int at = static_cast<int>(i + 1);
        // Null is bound explicitly because bindings survive a reset: if it were skipped, a
        // character without a nickname would receive the value bound for the row before it.
        if (v.is_null()) sqlite3_bind_null(s, at);
        else if (v.is_number()) sqlite3_bind_int64(s, at, v.get<int64_t>());
        else {
          const auto& t = v.get_ref<const std::string&>();
          sqlite3_bind_text(s, at, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
        }
      }
      while (sqlite3_step(s) == SQLITE_ROW) {
      }
    }
    // Steps every row, reading every column; returns what it saw.
    // Steps every row, reading every column and decrypting every encrypted text (an "iv:data"
    // value) when a cipher is given; returns what it saw.
    int64_t read(const std::string& a, const std::string& b,
                 const helpers::FieldCipher* k = nullptr) {
      sqlite3_reset(s);
      // SQLITE_STATIC makes SQLite keep the pointers without copying. That holds because a and b
      // outlive the stepping below, and the next call binds new texts before it steps again.
      sqlite3_bind_text(s, 1, a.data(), static_cast<int>(a.size()), SQLITE_STATIC);
      // The query on series_books has a single parameter, and binding a second one there would be
      // out of range. The others take the series and the user.
      if (sqlite3_bind_parameter_count(s) > 1)
        sqlite3_bind_text(s, 2, b.data(), static_cast<int>(b.size()), SQLITE_STATIC);
      // The sum of column sizes and decrypted lengths has no meaning of its own; it gives the
      // caller a result that depends on every value read, so the reads can't be dropped as unused.
      int64_t seen = 0;
      while (sqlite3_step(s) == SQLITE_ROW)
        for (int i = 0; i < sqlite3_column_count(s); ++i) {
          seen += sqlite3_column_bytes(s, i);
          if (!k || sqlite3_column_type(s, i) != SQLITE_TEXT) continue;
          std::string_view v(reinterpret_cast<const char*>(sqlite3_column_text(s, i)),
                             static_cast<size_t>(sqlite3_column_bytes(s, i)));
          // A text is taken as encrypted when its 33rd byte is a colon and at least one byte
          // follows it. Short plain values such as "c12a1" or "h" fail the length test first, so
          // v[32] is read only when it exists.
          if (v.size() > 33 && v[32] == ':') seen += k->decrypt(v).value().size();
        }
      return seen;
    }
  };

  // Null stays null, so an absent text costs no encryption. Anything else must already be a
  // string, since get<std::string>() throws on a number.
  json enc(const json& v) { return v.is_null() ? v : json(cipher.encrypt(v.get<std::string>()).value()); }

  // The rows of sync_save_series as raw INSERTs with the same encryptions, in one transaction.
  void raw_save() {
    exec("BEGIN");
    struct Table {
      const char* array;
      const char* sql;
      std::vector<std::string> keys;
      std::vector<std::string> encrypted;
    };
    // Parents stand before their children: characters before attributes, worlds before their
    // elements, and locations before elements before sub-elements. The order matters on a
    // connection that enforces foreign keys. In each entry keys follows the column list, so
    // keys[2] of "series", "name", goes to ?3; encrypted names the subset that passes through
    // enc() first.
    const std::vector<Table> tables = {
        {"series", "INSERT INTO book_series (series_id, user_id, name, hashed_name, description, cover_image, last_update) VALUES (?1,?2,?3,?4,?5,?6,?7) ON CONFLICT(series_id) DO UPDATE SET name = excluded.name",
         {"seriesId", "userId", "name", "hashedName", "description", "coverImage", "lastUpdate"}, {"name", "description", "coverImage"}},
        {"seriesBooks", "INSERT INTO series_books (series_id, book_id, book_order, last_update) VALUES (?1,?2,?3,?4) ON CONFLICT(series_id, book_id) DO UPDATE SET book_order = excluded.book_order",
         {"seriesId", "bookId", "bookOrder", "lastUpdate"}, {}},
        {"seriesCharacters", "INSERT INTO series_characters (character_id, series_id, user_id, first_name, last_name, nickname, age, gender, species, nationality, status, title, category, image, role, biography, history, speech_pattern, catchphrase, residence, notes, color, last_update) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18,?19,?20,?21,?22,?23) ON CONFLICT(character_id) DO UPDATE SET first_name = excluded.first_name",
         {"characterId", "seriesId", "userId", "firstName", "lastName", "nickname", "age", "gender", "species", "nationality", "status", "title", "category", "image", "role", "biography", "history", "speechPattern", "catchphrase", "residence", "notes", "color", "lastUpdate"},
         {"firstName", "lastName", "nickname", "age", "gender", "species", "nationality", "status", "title", "category", "image", "role", "biography", "history", "speechPattern", "catchphrase", "residence", "notes", "color"}},
        {"seriesCharacterAttributes", "INSERT INTO series_characters_attributes (attr_id, character_id, user_id, attribute_name, attribute_value, last_update) VALUES (?1,?2,?3,?4,?5,?6) ON CONFLICT(attr_id) DO UPDATE SET attribute_name = excluded.attribute_name",
         {"attrId", "characterId", "userId", "attributeName", "attributeValue", "lastUpdate"}, {"attributeName", "attributeValue"}},
        {"seriesWorlds", "INSERT INTO series_worlds (world_id, series_id, user_id, name, hashed_name, history, politics, economy, religion, languages, last_update) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11) ON CONFLICT(world_id) DO UPDATE SET name = excluded.name",
         {"worldId", "seriesId", "userId", "name", "hashedName", "history", "politics", "economy", "religion", "languages", "lastUpdate"}, {"name", "history", "politics", "economy", "religion", "languages"}},
        {"seriesWorldElements", "INSERT INTO series_world_elements (element_id, world_id, user_id, element_type, name, original_name, description, last_update) VALUES (?1,?2,?3,?4,?5,?6,?7,?8) ON CONFLICT(element_id) DO UPDATE SET name = excluded.name",
         {"elementId", "worldId", "userId", "elementType", "name", "originalName", "description", "lastUpdate"}, {"name", "description"}},
        {"seriesLocations", "INSERT INTO series_locations (loc_id, series_id, user_id, loc_name, loc_original_name, last_update) VALUES (?1,?2,?3,?4,?5,?6) ON CONFLICT(loc_id) DO UPDATE SET loc_name = excluded.loc_name",
         {"locId", "seriesId", "userId", "locName", "locOriginalName", "lastUpdate"}, {"locName"}},
        {"seriesLocationElements", "INSERT INTO series_location_elements (element_id, location_id, user_id, element_name, original_name, element_description, last_update) VALUES (?1,?2,?3,?4,?5,?6,?7) ON CONFLICT(element_id) DO UPDATE SET element_name = excluded.element_name",
         {"elementId", "locationId", "userId", "elementName", "originalName", "elementDescription", "lastUpdate"}, {"elementName", "elementDescription"}},
        {"seriesLocationSubElements", "INSERT INTO series_location_sub_elements (sub_element_id, element_id, user_id, sub_elem_name, original_name, sub_elem_description, last_update) VALUES (?1,?2,?3,?4,?5,?6,?7) ON CONFLICT(sub_element_id) DO UPDATE SET sub_elem_name = excluded.sub_elem_name",
         {"subElementId", "elementId", "userId", "subElemName", "originalName", "subElemDescription", "lastUpdate"}, {"subElemName", "subElemDescription"}},
        {"seriesSpells", "INSERT INTO series_spells (spell_id, series_id, user_id, name, name_hash, description, appearance, tags, power_level, components, limitations, notes, last_update) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13) ON CONFLICT(spell_id) DO UPDATE SET name = excluded.name",
         {"spellId", "seriesId", "userId", "name", "nameHash", "description", "appearance", "tags", "powerLevel", "components", "limitations", "notes", "lastUpdate"},
         {"name", "description", "appearance", "tags", "powerLevel", "components", "limitations", "notes"}},
        {"seriesSpellTags", "INSERT INTO series_spell_tags (tag_id, series_id, user_id, name, hashed_name, color, last_update) VALUES (?1,?2,?3,?4,?5,?6,?7) ON CONFLICT(tag_id) DO UPDATE SET name = excluded.name",
         {"tagId", "seriesId", "userId", "name", "hashedName", "color", "lastUpdate"}, {"name"}},
    };
    // One lookup per series book, kept as part of the raw work. Its result is only shielded from
    // the optimiser and decides nothing: the row is inserted either way.
    Stmt book_exists(raw, "SELECT 1 FROM zorv_books WHERE author_id = ?1 AND book_id = ?2 LIMIT 1");
    for (const auto& t : tables) {
      // One prepare per table, then one run per row; the prepares fall inside the timed raw work.
      Stmt st(raw, t.sql);
      // The row is copied on purpose, because its texts are encrypted in place. With a reference
      // the first pass would leave ciphertext in series, and the following iterations and commands
      // would encrypt it again.
      for (json row : series[t.array]) {
        if (std::string(t.array) == "seriesBooks")
          benchmark::DoNotOptimize(book_exists.read("u1", row["bookId"].get<std::string>()));
        for (const auto& k : t.encrypted) {
          json& v = row[k];
          // The age is a JSON number but is stored encrypted, so it becomes text first: character
          // 0 has 30, which turns into "30" before enc() sees it. Numbers outside the encrypted
          // list, such as lastUpdate, stay integers.
          if (v.is_number()) v = std::to_string(v.get<int64_t>());
          v = enc(v);
        }
        std::vector<json> values;
        // On a non-const JSON object, operator[] creates a missing key with a null value. A
        // misspelt name in keys would therefore bind NULL quietly instead of raising an error.
        for (const auto& k : t.keys) values.push_back(row[k]);
        st.run(values);
      }
    }
    exec("COMMIT");
  }

  // The reads of upload_series_to_server on the raw connection, with the same decryptions.
  void raw_upload() {
    // The joined queries filter on the parent's series and user, because the child rows carry no
    // series id; sub-elements need two joins to reach it. Column order doesn't matter to read(),
    // which handles every column alike.
    const char* reads[] = {
        "SELECT series_id, user_id, name, hashed_name, description, cover_image, last_update FROM book_series WHERE series_id = ?1 AND user_id = ?2",
        "SELECT series_id, book_id, book_order, last_update FROM series_books WHERE series_id = ?1 ORDER BY book_order",
        "SELECT character_id, series_id, user_id, first_name, last_name, nickname, age, gender, species, nationality, status, title, category, image, role, biography, history, speech_pattern, catchphrase, residence, notes, color, last_update FROM series_characters WHERE series_id = ?1 AND user_id = ?2",
        "SELECT sca.attr_id, sca.character_id, sca.user_id, sca.attribute_name, sca.attribute_value, sca.last_update FROM series_characters_attributes sca INNER JOIN series_characters sc ON sca.character_id = sc.character_id WHERE sc.series_id = ?1 AND sc.user_id = ?2",
        "SELECT world_id, series_id, user_id, name, hashed_name, history, politics, economy, religion, languages, last_update FROM series_worlds WHERE series_id = ?1 AND user_id = ?2",
        "SELECT swe.element_id, swe.world_id, swe.user_id, swe.element_type, swe.name, swe.original_name, swe.description, swe.last_update FROM series_world_elements swe INNER JOIN series_worlds sw ON swe.world_id = sw.world_id WHERE sw.series_id = ?1 AND sw.user_id = ?2",
        "SELECT loc_id, series_id, user_id, loc_name, loc_original_name, last_update FROM series_locations WHERE series_id = ?1 AND user_id = ?2",
        "SELECT e.element_id, e.location_id, e.user_id, e.element_name, e.original_name, e.element_description, e.last_update FROM series_location_elements e INNER JOIN series_locations l ON e.location_id = l.loc_id WHERE l.series_id = ?1 AND l.user_id = ?2",
        "SELECT s.sub_element_id, s.element_id, s.user_id, s.sub_elem_name, s.original_name, s.sub_elem_description, s.last_update FROM series_location_sub_elements s INNER JOIN series_location_elements e ON s.element_id = e.element_id INNER JOIN series_locations l ON e.location_id = l.loc_id WHERE l.series_id = ?1 AND l.user_id = ?2",
        "SELECT spell_id, series_id, user_id, name, name_hash, description, appearance, tags, power_level, components, limitations, notes, last_update FROM series_spells WHERE series_id = ?1 AND user_id = ?2",
        "SELECT tag_id, series_id, user_id, name, hashed_name, color, last_update FROM series_spell_tags WHERE series_id = ?1 AND user_id = ?2",
    };
    int64_t seen = 0;
    for (const char* sql : reads) {
      // Every statement is prepared and finalized within the pass, so the raw time includes
      // compiling the eleven queries.
      Stmt st(raw, sql);
      seen += st.read("s1", "u1", &cipher);
    }
    benchmark::DoNotOptimize(seen);
  }

  // The deletes and records of the 1,000 deletion records, in one raw transaction.
  void raw_apply() {
    exec("BEGIN");
    // This insert is prepared once for all records. The counter n restarts on each call, giving
    // the ids r0 to r999. A table and entity pair that is already recorded only has its deleted_at
    // updated.
    Stmt rec(raw, "INSERT INTO removed_items (removal_id, table_name, entity_id, book_id, user_id, deleted_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(table_name, entity_id) DO UPDATE SET deleted_at = excluded.deleted_at");
    // Maps a table name to its delete. The last return is the fallback for any other name, which
    // fits because series_locations is the only remaining table tombstones() produces; a new table
    // there needs its own branch here.
    auto del = [&](const std::string& table) -> std::string {
      if (table == "series_characters_attributes") return "DELETE FROM series_characters_attributes WHERE attr_id = ?1 AND user_id = ?2";
      if (table == "series_spells") return "DELETE FROM series_spells WHERE spell_id=?1 AND user_id=?2";
      if (table == "series_location_sub_elements") return "DELETE FROM series_location_sub_elements WHERE sub_element_id = ?1 AND user_id = ?2";
      if (table == "series_location_elements") return "DELETE FROM series_location_elements WHERE element_id = ?1 AND user_id = ?2";
      return "DELETE FROM series_locations WHERE loc_id = ?1 AND user_id = ?2";
    };
    int n = 0;
    for (const auto& t : deletions) {
      std::string table = t["table_name"];
      // The delete is prepared anew for each record, since the table may change from one to the
      // next. Its row goes before the record is written, all within the one transaction.
      Stmt d(raw, del(table).c_str());
      d.run({t["entity_id"], "u1"});
      rec.run({"r" + std::to_string(n++), table, t["entity_id"], nullptr, "u1", 9});
    }
    exec("COMMIT");
  }
};

// Built on the first call and shared by all the benchmarks. It is held by a pointer that nothing
// deletes, so ~Fixture does not run at exit and the connections last as long as the process.
Fixture& fixture() {
  static Fixture* f = new Fixture();
  return *f;
}

// Takes sums in seconds over all iterations: 0.5 s over 10 iterations gives 50 ms. The ratio needs
// no division by n, since it would cancel out.
void report(benchmark::State& state, double ours, double raw) {
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours / n * 1000;
  state.counters["raw_ms"] = raw / n * 1000;
  state.counters["ours_over_raw"] = ours / raw;
}

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// raw_upload only selects, so the series saved before the loop serves every iteration without
// being stored again.
void BM_UploadSeries(benchmark::State& state) {
  auto& f = fixture();
  f.clear();
  f.save();
  double ours = 0, raw = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    auto a = f.store.call("upload_series_to_server", {{"seriesId", "s1"}});
    double t = since(t0);
    must(a, "upload_series_to_server");
    auto t1 = Clock::now();
    f.raw_upload();
    raw += since(t1);
    ours += t;
    // Under manual timing this is the only duration the library sees; raw_upload and the check are
    // left out of its reported time.
    state.SetIterationTime(t);
  }
  report(state, ours, raw);
}

void BM_SyncSaveSeriesIntoEmptyStore(benchmark::State& state) {
  auto& f = fixture();
  double ours = 0, raw = 0;
  for (auto _ : state) {
    // Cleared before each of the two saves, so both insert into empty series tables. Without the
    // second clear() the raw inserts would meet the command's rows and take their ON CONFLICT
    // branch.
    f.clear();
    auto t0 = Clock::now();
    // The argument copies the whole series after the clock has started, so that copy counts as the
    // command's time. raw_save likewise copies each row within its own timed section.
    auto a = f.store.call("sync_save_series", {{"data", f.series}});
    double t = since(t0);
    must(a, "sync_save_series");
    f.clear();
    auto t1 = Clock::now();
    f.raw_save();
    raw += since(t1);
    ours += t;
    state.SetIterationTime(t);
  }
  report(state, ours, raw);
}

void BM_ApplyThousandDeletionRecords(benchmark::State& state) {
  auto& f = fixture();
  double ours = 0, raw = 0;
  for (auto _ : state) {
    // Both halves need the full series in place, because each deletes part of it. The state is
    // therefore rebuilt before the command and again before raw_apply, outside the timed sections.
    f.clear();
    f.save();
    auto t0 = Clock::now();
    auto a = f.store.call("apply_series_tombstones", {{"tombstones", f.deletions}});
    double t = since(t0);
    must(a, "apply_series_tombstones");
    f.clear();
    f.save();
    auto t1 = Clock::now();
    f.raw_apply();
    raw += since(t1);
    ours += t;
    state.SetIterationTime(t);
  }
  report(state, ours, raw);
}

// Fixed iteration counts keep the library from repeating the loop until a minimum time is reached,
// which would be slow here because the clearing, saving and raw work are not part of the manual
// time.
BENCHMARK(BM_UploadSeries)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SyncSaveSeriesIntoEmptyStore)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ApplyThousandDeletionRecords)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
