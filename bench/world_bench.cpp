// The world-building listings of a large book, through dispatch_command, beside the raw SQLite
// read of the same rows in the same run (prepared statements, step, column reads, no
// decryption). Each iteration times both; the counters give both times and ours_over_raw.
//   get_all_locations: 50 sections x 20 elements x 10 sub-elements
//   get_worlds:        20 worlds x 12 kinds x 20 elements
//   get_spell_list:    1,000 spells, 20 tags
//   get_book_tags:     all of them
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "helpers/crypto.h"
#include "helpers/field_cipher.h"
#include "support/bench_store.h"

namespace {

using namespace pennox;
using Clock = std::chrono::steady_clock;

// Multiplied out: 1,000 elements and 10,000 sub-elements, hence 10,000 rows from the joined
// location queries.
constexpr int kSections = 50, kElements = 20, kSubElements = 10;
// 20 x 12 x 20 = 4,800 world elements, one joined row for each.
constexpr int kWorlds = 20, kKinds = 12, kWorldElements = 20;
constexpr int kSpells = 1000, kSpellTags = 20;

// Stops the process, because timings over a partly built library would still look plausible.
void must(const Status& s, const char* what) {
  if (!s) {
    std::fprintf(stderr, "%s: %s\n", what, s.error().message().c_str());
    std::abort();
  }
}
template <class T>
void must(const Result<T>& r, const char* what) {
  if (!r) {
    std::fprintf(stderr, "%s: %s\n", what, r.error().message().c_str());
    std::abort();
  }
}

std::string text(const char* prefix, int i) {
  return prefix + std::to_string(i);
}

// A description of about 120 characters, so that each decryption does some work.
std::string words(int i) {
  return "A place of note number " + std::to_string(i) +
         ", where travellers stop to rest, trade their goods and tell the stories of the road "
         "behind them.";
}

// Writes the rows straight through the store's connection instead of through commands, encrypting
// with the store's own key so that the back end can read them. Parents go in before the rows that
// refer to them. The single savepoint spans all 16,892 inserts, which avoids a commit for each and
// leaves no partial library if one fails.
void build(bench::BenchStore& store) {
  auto& c = store.conn();
  helpers::FieldCipher cipher(store.key());
  auto enc = [&](const std::string& s) { return cipher.encrypt(s).value(); };
  const std::string& u = store.user_id();
  must(db::in_savepoint(
           c,
           [&]() -> Status {
             TRY(db::execute(c,
                             "INSERT INTO zorv_books (book_id, author_id, title, hashed_title) "
                             "VALUES ('b1', ?1, 't', 'h')",
                             u));
             // The listings' raw counterparts each start by reading this row. The three tools
             // measured here are switched on.
             TRY(db::execute(
                 c,
                 "INSERT INTO book_tools (book_id, user_id, locations_enabled, worlds_enabled, "
                 "spells_enabled) VALUES ('b1', ?1, 1, 1, 1)",
                 u));
             for (int s = 0; s < kSections; ++s) {
               std::string sid = text("s", s);
               TRY(db::execute(c,
                               "INSERT INTO book_location (loc_id, book_id, user_id, loc_name, "
                               "loc_original_name, "
                               "last_update) VALUES (?1, 'b1', ?2, ?3, ?4, 1)",
                               sid, u, enc(text("Section ", s)),
                               helpers::hash_name(text("Section ", s))));
               for (int e = 0; e < kElements; ++e) {
                 // Ids nest, which keeps them unique across the table: sub-element 5 of element 4
                 // in section 3 is s3e4x5.
                 std::string eid = sid + "e" + std::to_string(e);
                 TRY(db::execute(
                     c,
                     "INSERT INTO location_element (element_id, location, user_id, element_name, "
                     "original_name, element_description, last_update) VALUES (?1, ?2, ?3, ?4, "
                     "'h', ?5, 1)",
                     eid, sid, u, enc("Element " + eid), enc(words(e))));
                 for (int x = 0; x < kSubElements; ++x) {
                   std::string xid = eid + "x" + std::to_string(x);
                   TRY(db::execute(
                       c,
                       "INSERT INTO location_sub_element (sub_element_id, element_id, user_id, "
                       "sub_elem_name, original_name, sub_elem_description, last_update) "
                       "VALUES (?1, ?2, ?3, ?4, 'h', ?5, 1)",
                       xid, eid, u, enc("Sub-element " + xid), enc(words(x))));
                 }
               }
             }
             for (int w = 0; w < kWorlds; ++w) {
               std::string wid = text("w", w);
               // ?4 is bound once and used for five columns, so a world's history, politics,
               // economy, religion and languages hold the same ciphertext.
               TRY(db::execute(c,
                               "INSERT INTO book_world (world_id, name, hashed_name, author_id, "
                               "book_id, history, "
                               "politics, economy, religion, languages, last_update) "
                               "VALUES (?1, ?2, 'h', ?3, 'b1', ?4, ?4, ?4, ?4, ?4, 1)",
                               wid, enc(text("World ", w)), u, enc(words(w))));
               // Kinds count from 1, so element_type runs from 1 to 12.
               for (int k = 1; k <= kKinds; ++k)
                 for (int e = 0; e < kWorldElements; ++e) {
                   std::string eid = wid + "k" + std::to_string(k) + "e" + std::to_string(e);
                   TRY(db::execute(c,
                                   "INSERT INTO book_world_elements (element_id, world_id, "
                                   "user_id, element_type, "
                                   "name, original_name, description, last_update) VALUES (?1, ?2, "
                                   "?3, ?4, ?5, 'h', ?6, 1)",
                                   eid, wid, u, static_cast<int64_t>(k), enc("Element " + eid),
                                   enc(words(e))));
                 }
             }
             for (int t = 0; t < kSpellTags; ++t)
               TRY(db::execute(
                   c,
                   "INSERT INTO book_spell_tags (tag_id, book_id, user_id, name, name_hash, color, "
                   "last_update) VALUES (?1, 'b1', ?2, ?3, 'h', '#aa0000', 1)",
                   text("t", t), u, enc(text("Tag ", t))));
             for (int s = 0; s < kSpells; ++s) {
               // The tags column holds a JSON array of tag ids, encrypted as one text. Spell 15
               // gets t15, t2 and t8: the offsets 0, 7 and 13 stay distinct modulo 20, so no spell
               // names a tag twice, and every id is one of the tags inserted above.
               std::string tags = "[\"t" + std::to_string(s % kSpellTags) + "\",\"t" +
                                  std::to_string((s + 7) % kSpellTags) + "\",\"t" +
                                  std::to_string((s + 13) % kSpellTags) + "\"]";
               // The description joins two texts, so it is about twice as long as the appearance.
               // ?7 fills four columns with one ciphertext.
               TRY(db::execute(
                   c,
                   "INSERT INTO book_spells (spell_id, book_id, user_id, name, name_hash, "
                   "description, "
                   "appearance, tags, power_level, components, limitations, notes, last_update) "
                   "VALUES (?1, 'b1', ?2, ?3, 'h', ?4, ?5, ?6, ?7, ?7, ?7, ?7, 1)",
                   text("sp", s), u, enc(text("Spell ", s)), enc(words(s) + " " + words(s + 1)),
                   enc(words(s)), enc(tags), enc("high")));
             }
             return {};
           }),
       "building the library");
}

// Builds the library on first use and shares it between all the benchmarks, so its cost falls
// outside their timed spans. The object is never deleted and therefore outlasts the static
// RawReader that has its file open.
bench::BenchStore& store() {
  static bench::BenchStore* s = [] {
    auto* st = new bench::BenchStore("u1");
    build(*st);
    return st;
  }();
  return *s;
}

// A second connection on the same file, for the raw reads.
class RawReader {
 public:
  RawReader() {
    // Calling store() here makes sure that the file exists and is filled before it is opened. The
    // connection is read-only, so the raw side cannot alter what the other side lists.
    if (sqlite3_open_v2(store().database_path().c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
      std::fprintf(stderr, "raw open failed\n");
      std::abort();
    }
  }
  // Statements go first: sqlite3_close refuses to close a connection that still has unfinalised
  // ones.
  ~RawReader() {
    for (auto* s : stmts_) sqlite3_finalize(s);
    sqlite3_close(db_);
  }
  // A statement prepared once; every ?N is bound to the texts in order.
  struct Query {
    // Borrowed: the reader that prepared the statement finalises it, so a Query must not be run
    // after its reader is gone.
    sqlite3_stmt* stmt;
    std::vector<std::string> binds;
  };
  // Records the statement for the destructor and hands back a copy of the pointer. SQL that does
  // not compile aborts the run.
  Query query(const char* sql, std::vector<std::string> binds) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "raw prepare failed: %s\n", sqlite3_errmsg(db_));
      std::abort();
    }
    stmts_.push_back(s);
    return {s, std::move(binds)};
  }
  // Steps through every row and reads every column; returns the bytes and integers seen.
  static int64_t run(const Query& q) {
    // A statement must be reset before it can be bound again, and each iteration runs the same one
    // anew.
    sqlite3_reset(q.stmt);
    // SQLite numbers parameters from 1, so binds[0] goes to ?1. SQLITE_STATIC means that SQLite
    // keeps the pointer without copying the text, so the Query's strings must stay in place while
    // the rows are stepped; the benchmarks hold them in static vectors.
    for (size_t i = 0; i < q.binds.size(); ++i)
      sqlite3_bind_text(q.stmt, static_cast<int>(i + 1), q.binds[i].data(),
                        static_cast<int>(q.binds[i].size()), SQLITE_STATIC);
    int64_t seen = 0;
    const int cols = sqlite3_column_count(q.stmt);
    while (sqlite3_step(q.stmt) == SQLITE_ROW) {
      for (int i = 0; i < cols; ++i) {
        switch (sqlite3_column_type(q.stmt, i)) {
          case SQLITE_TEXT:
            // Reading the first byte as well as the length makes the text itself be fetched. An
            // empty text adds 0, its first byte being the terminator. NULLs, such as the unset
            // series ids, take the default branch and add nothing.
            seen += sqlite3_column_text(q.stmt, i)[0] + sqlite3_column_bytes(q.stmt, i);
            break;
          case SQLITE_INTEGER:
            seen += sqlite3_column_int64(q.stmt, i);
            break;
          default:
            break;
        }
      }
    }
    return seen;
  }

 private:
  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> stmts_;
};

RawReader& raw() {
  static RawReader r;
  return r;
}

// The order of the bound texts follows each statement's own ?1 and ?2: user then book here, but
// book then user in kLocationTags and kCharacters. Swapped texts would match no rows and make the
// raw side look too fast.
const char* kTools =
    "SELECT book_id, user_id, characters_enabled, worlds_enabled, locations_enabled, "
    "spells_enabled, notes_enabled, "
    "last_update FROM book_tools WHERE user_id=?1 AND book_id=?2";
// One row per sub-element, with the section's and element's texts repeated on each. The left joins
// would also keep a section or element that has no children.
const char* kLocationTree =
    "SELECT loc_id, loc_name, element.element_id AS element_id, element.element_name, "
    "element.element_description, "
    "sub_elem.sub_element_id AS sub_element_id, sub_elem.sub_elem_name, "
    "sub_elem.sub_elem_description, "
    "location.series_location_id FROM book_location AS location LEFT JOIN location_element AS "
    "element ON "
    "location.loc_id = element.location LEFT JOIN location_sub_element AS sub_elem ON "
    "element.element_id = "
    "sub_elem.element_id WHERE location.user_id = ?1 AND location.book_id = ?2";
// The right join keeps elements without sub-elements; the condition on lo then drops any element
// whose section is not in this book.
const char* kLocationTags =
    "SELECT se.sub_element_id AS sub_element_id, se.sub_elem_name, se.sub_elem_description, "
    "el.element_id AS "
    "element_id, el.element_name, el.element_description FROM location_sub_element AS se RIGHT "
    "JOIN "
    "location_element AS el ON se.element_id = el.element_id LEFT JOIN book_location AS lo ON "
    "el.location = "
    "lo.loc_id WHERE lo.book_id = ?1 AND lo.user_id = ?2";
// Each of a world's 240 elements repeats that world's name and five long texts, so this reads far
// more bytes than the tables hold.
const char* kWorldTree =
    "SELECT world.world_id AS world_id, world.name AS world_name, world.history, world.politics, "
    "world.economy, "
    "world.religion, world.languages, element.element_id AS element_id, element.name AS "
    "element_name, "
    "element.description AS element_description, element.element_type, world.series_world_id FROM "
    "book_world AS "
    "world LEFT JOIN book_world_elements AS element ON world.world_id=element.world_id WHERE "
    "world.author_id=?1 "
    "AND world.book_id=?2";
const char* kSpellTagList =
    "SELECT tag_id, book_id, name, color FROM book_spell_tags WHERE user_id=?1 AND book_id=?2";
const char* kSpellList =
    "SELECT spell_id, book_id, name, description, appearance, tags, power_level, components, "
    "limitations, notes, "
    "series_spell_id FROM book_spells WHERE user_id=?1 AND book_id=?2";
// build() inserts no characters, so this measures little more than the lookup.
const char* kCharacters =
    "SELECT character_id, first_name FROM book_characters WHERE book_id=?1 AND user_id=?2";

// Times the command and then the raw queries in the same iteration, so that both sides meet
// similar machine conditions. The totals are kept here and become per-iteration counters after the
// loop.
void run_pair(benchmark::State& state, const char* cmd, const nlohmann::json& args,
              const std::vector<RawReader::Query>& queries) {
  double ours = 0, base = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    // call() consumes its arguments, so each iteration copies them before the clock starts.
    nlohmann::json a = args;
    auto t0 = Clock::now();
    lib::Answer ans = store().call(cmd, std::move(a));
    auto t1 = Clock::now();
    int64_t seen = 0;
    for (const auto& q : queries) seen += RawReader::run(q);
    auto t2 = Clock::now();
    // Ends the benchmark with the answer's own text as its error, so a failed call never counts as
    // a fast one.
    if (!ans.ok) {
      state.SkipWithError(ans.json.c_str());
      return;
    }
    // Keeps the compiler from discarding the raw reads, whose sum is otherwise unused.
    benchmark::DoNotOptimize(seen);
    bytes = ans.json.size();
    double t = std::chrono::duration<double>(t1 - t0).count();
    ours += t;
    base += std::chrono::duration<double>(t2 - t1).count();
    // Hands over the command's time alone; the raw reads appear in the counters and not in the
    // reported time.
    state.SetIterationTime(t);
  }
  const double n = static_cast<double>(state.iterations());
  // Totals are in seconds: 0.5 s over 10 iterations gives 50 ms.
  state.counters["ours_ms"] = ours / n * 1000;
  state.counters["raw_ms"] = base / n * 1000;
  // A ratio of totals, so long iterations weigh more than in a mean of per-iteration ratios.
  state.counters["ours_over_raw"] = ours / base;
  state.counters["answer_kB"] = static_cast<double>(bytes) / 1000;
}

nlohmann::json data_book() {
  return {{"data", {{"bookId", "b1"}}}};
}

void BM_GetAllLocations(benchmark::State& state) {
  // Taken before the loop, so the first benchmark to run builds the library and opens the reader
  // outside its timing.
  auto& r = raw();
  // Static because the benchmark library may call this function several times while it settles the
  // iteration count; the statements are prepared on the first call and reused.
  static const std::vector<RawReader::Query> q = {r.query(kTools, {"u1", "b1"}),
                                                  r.query(kLocationTree, {"u1", "b1"})};
  run_pair(state, "get_all_locations", data_book(), q);
}

void BM_GetWorlds(benchmark::State& state) {
  auto& r = raw();
  // Two statements: the tools row, then the 4,800 joined rows.
  static const std::vector<RawReader::Query> q = {r.query(kTools, {"u1", "b1"}),
                                                  r.query(kWorldTree, {"u1", "b1"})};
  run_pair(state, "get_worlds", data_book(), q);
}

void BM_GetSpellList(benchmark::State& state) {
  auto& r = raw();
  // The tag list is read apart from the spells, since their tag ids sit inside an encrypted column
  // that SQL cannot join on.
  static const std::vector<RawReader::Query> q = {r.query(kTools, {"u1", "b1"}),
                                                  r.query(kSpellTagList, {"u1", "b1"}),
                                                  r.query(kSpellList, {"u1", "b1"})};
  run_pair(state, "get_spell_list", data_book(), q);
}

// The statements the tag assembly runs, in its order.
void BM_GetBookTags(benchmark::State& state) {
  auto& r = raw();
  // The tools row is read three times, before the characters and locations, before the spells and
  // before the worlds, so the raw side pays for the repeats too.
  static const std::vector<RawReader::Query> q = {
      r.query(kTools, {"u1", "b1"}),        r.query(kCharacters, {"b1", "u1"}),
      r.query(kLocationTags, {"b1", "u1"}), r.query(kTools, {"u1", "b1"}),
      r.query(kSpellTagList, {"u1", "b1"}), r.query(kSpellList, {"u1", "b1"}),
      r.query(kTools, {"u1", "b1"}),        r.query(kWorldTree, {"u1", "b1"})};
  // This command takes bookId at the top level, unlike the three listings, which expect it inside
  // "data".
  run_pair(state, "get_book_tags", {{"bookId", "b1"}}, q);
}

// UseManualTime makes the library use the times given to SetIterationTime, both for its report and
// for choosing how many iterations to run.
BENCHMARK(BM_GetAllLocations)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetWorlds)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetSpellList)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetBookTags)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
