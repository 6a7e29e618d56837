// Book synchronisation as the author feels it: uploading a long novel (upload_book_to_server),
// downloading it into an empty store (sync_save_book, one commit) and reading the sync state of
// a 100-book library (get_synced_books). Each is called through dispatch_command and set beside
// raw SQLite doing the same reads or writes in one transaction with the same decryptions or
// encryptions (prepared statements, step, column reads; no JSON). x_raw = ours / raw.
//
// Novel: 100 chapters x 5 versions x 5,000 words, 200 characters with 36 attribute entries each,
// 300 world-building rows (100 location elements, 100 sub-elements, 100 world elements).
// Library: 100 books of 20 chapters x 2 versions x 200 words, 10 characters, 6 world rows each.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "helpers/crypto.h"
#include "helpers/field_cipher.h"
#include "helpers/record.h"
#include "support/bench_store.h"
#include "support/long_novel.h"

namespace {

using namespace pennox;
using Clock = std::chrono::steady_clock;

// Names are pasted into the SQL, since a table name cannot be bound. The order counts for the raw
// write, which inserts table by table with foreign_keys on: books stand before chapters, and
// chapters before their contents and infos.
constexpr const char* kTables[] = {
    "zorv_books",       "book_chapters",       "book_incidents",       "book_plot_points",
    "book_chapter_content", "book_chapter_infos", "book_characters", "book_characters_attributes",
    "book_location",    "location_element",    "location_sub_element", "book_world",
    "book_world_elements", "book_act_summaries", "book_ai_guide_line", "book_guide_line",
    "book_issues",      "book_tools",          "book_spell_tags",      "book_spells",
    "note_tags",        "notes"};

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The novel with its world-building rows.
exchange::CompleteBook novel(const bench::NovelShape& shape, size_t world_rows,
                             const std::string& id) {
  // Gives the generated novel the identity `id`. Other ids get `id` put in front, so that a
  // hundred books made from one shape can lie in the same store without sharing a chapter or
  // character id.
  exchange::CompleteBook b = bench::long_novel(shape);
  // A copy, not a reference: the first rebook() call overwrites the book's own id, and the later
  // rows still have to be compared with the old one.
  const std::string old_id = b.zorv_books[0].book_id;
  auto rebook = [&](std::string& v) {
    if (v == old_id) v = id;
  };
  rebook(b.zorv_books[0].book_id);
  // A chapter id X becomes "book7X" here, and the contents and infos below put the same prefix on
  // their chapter_id, so the rows still point at each other.
  for (auto& r : b.chapters) { rebook(r.book_id); r.chapter_id = id + r.chapter_id; }
  for (auto& r : b.chapter_contents) { r.content_id = id + r.content_id; r.chapter_id = id + r.chapter_id; }
  for (auto& r : b.chapter_infos) { rebook(r.book_id); r.chapter_info_id = id + r.chapter_info_id; r.chapter_id = id + r.chapter_id; }
  for (auto& r : b.characters) { rebook(r.book_id); r.character_id = id + r.character_id; }
  // The prefix on character_id has to match the one given to the characters just above, or the
  // attributes would lose their owner.
  for (auto& r : b.character_attributes) { r.attr_id = id + r.attr_id; r.character_id = id + r.character_id; }
  for (auto& r : b.act_summaries) { rebook(r.book_id); r.act_sum_id = id + r.act_sum_id; }
  for (auto& r : b.book_tools) rebook(r.book_id);
  const std::string u = b.zorv_books[0].author_id;
  // 300 rows give 100 of each kind, 6 give 2. The division drops a remainder, so 7 also gives 2 of
  // each. The one location and the one world added below come on top of this number.
  const size_t third = world_rows / 3;
  b.locations.push_back({id + "-loc", id, u, "Le port de Saint-Malo", std::string(64, 'l'), 1});
  b.worlds.push_back({id + "-world", "Armorique", std::string(64, 'w'), u, id, "Longue histoire",
                      {}, {}, {}, {}, 1});
  // Sub-element i hangs from element i of the same round: "book3-lse1" names "book3-le1" as its
  // parent, which in turn names "book3-loc".
  for (size_t i = 0; i < third; ++i) {
    const std::string n = std::to_string(i);
    b.location_elements.push_back({id + "-le" + n, id + "-loc", u, "Quai " + n,
                                   std::string(64, 'e'), "Un quai battu par le vent, n° " + n, 1});
    b.location_sub_elements.push_back({id + "-lse" + n, id + "-le" + n, u, "Bitte " + n,
                                       std::string(64, 's'), "Rouillée", 1});
    // The value runs through 0 to 11 and starts again, so i = 13 gives 1. The cast is needed
    // because a size_t may not be narrowed to int64_t inside braces.
    b.world_elements.push_back({id + "-we" + n, id + "-world", u, static_cast<int64_t>(i % 12),
                                "Coutume " + n, std::string(64, 'c'), "Une coutume ancienne", 1});
  }
  return b;
}

// Goes through the record's own text form and parses it back into the argument object the command
// takes. The benchmarks do this before their clocks start.
nlohmann::json as_json(const exchange::CompleteBook& b) {
  return nlohmann::json::parse(rec::to_json(b));
}

// Turns a refused call into an exception that carries the answer's text. Without it a call that
// failed early would be counted as a very fast one.
void must(const lib::Answer& a, const char* what) {
  if (!a.ok) throw std::runtime_error(std::string(what) + ": " + a.json);
}

// Every row of the book tables, as stored, for the raw write.
struct StoredRows {
  // One table's content with the statement that puts it back. `rows` and `integer` run in
  // parallel: integer[r][i] tells whether rows[r][i] must be bound as a number. An empty optional
  // stands for NULL, which keeps it apart from an empty text.
  struct Table {
    std::string insert;
    int columns = 0;
    std::vector<std::vector<std::optional<std::string>>> rows;  // texts; integers kept as text
    std::vector<std::vector<bool>> integer;
  };
  std::vector<Table> tables;
};

// Copies the tables in the order of kTables. SELECT * and an INSERT without column names agree
// only while both databases have the same columns in the same order, which is why open_raw() takes
// its schema from the same database.
StoredRows snapshot(sqlite3* db) {
  StoredRows out;
  for (const char* t : kTables) {
    StoredRows::Table tab;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, (std::string("SELECT * FROM ") + t).c_str(), -1, &st, nullptr);
    tab.columns = sqlite3_column_count(st);
    tab.insert = std::string("INSERT INTO ") + t + " VALUES (";
    // Three columns give "VALUES (?,?,?)": the first mark has no comma before it.
    for (int i = 0; i < tab.columns; ++i) tab.insert += i ? ",?" : "?";
    tab.insert += ")";
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::vector<std::optional<std::string>> row;
      std::vector<bool> ints;
      for (int i = 0; i < tab.columns; ++i) {
        // The type is asked before the text is fetched, because sqlite3_column_text may convert
        // the value, after which the reported type no longer counts.
        int ty = sqlite3_column_type(st, i);
        ints.push_back(ty == SQLITE_INTEGER);
        if (ty == SQLITE_NULL) row.emplace_back();
        else row.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
      }
      tab.rows.push_back(std::move(row));
      tab.integer.push_back(std::move(ints));
    }
    sqlite3_finalize(st);
    out.tables.push_back(std::move(tab));
  }
  return out;
}

// A stored text in the encrypted form ("iv:data", 32 hexadecimal digits before the colon).
bool encrypted(const std::string& v) {
  // The length test comes first, so that v[32] exists and at least one character follows the
  // colon. The test looks at the form alone: a bare hash of 64 hexadecimal digits has a digit at
  // position 32 and counts as plain text.
  return v.size() > 33 && v[32] == ':' &&
         v.find_first_not_of("0123456789abcdef:") == std::string::npos;
}

// Builds an empty database with the schema of `schema_from`, removing a file left at that path
// beforehand. The caller owns the handle and closes it.
sqlite3* open_raw(const std::filesystem::path& path, sqlite3* schema_from) {
  std::filesystem::remove(path);
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  // Descending type order puts "table" before "index", so an index finds its table already made.
  // Automatic indexes have no SQL text, and names beginning with sqlite_ are reserved, so both are
  // left out.
  sqlite3_prepare_v2(schema_from,
                     "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE "
                     "'sqlite_%' ORDER BY type DESC",
                     -1, &st, nullptr);
  // The text pointer is valid until the next step on `st`, so the statement is run on the other
  // database at once and nothing is kept.
  while (sqlite3_step(st) == SQLITE_ROW)
    sqlite3_exec(db, reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), nullptr, nullptr,
                 nullptr);
  sqlite3_finalize(st);
  return db;
}

void clear_book_tables(sqlite3* db) {
  sqlite3_exec(db, "PRAGMA foreign_keys=OFF; BEGIN", nullptr, nullptr, nullptr);
  for (const char* t : kTables)
    sqlite3_exec(db, (std::string("DELETE FROM ") + t).c_str(), nullptr, nullptr, nullptr);
  sqlite3_exec(db, "COMMIT; PRAGMA foreign_keys=ON;", nullptr, nullptr, nullptr);
}

// Raw: read every row of the tables and decrypt every encrypted column.
double raw_read_all(sqlite3* db, const helpers::FieldCipher& k) {
  // Preparing the statements falls inside the measured time. The cipher has to hold the key of the
  // store whose rows are read.
  auto t0 = Clock::now();
  size_t bytes = 0;
  for (const char* t : kTables) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, (std::string("SELECT * FROM ") + t).c_str(), -1, &st, nullptr);
    int n = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW)
      for (int i = 0; i < n; ++i) {
        // Encrypted values are stored as text, so integers and NULLs are passed over.
        if (sqlite3_column_type(st, i) != SQLITE_TEXT) continue;
        std::string v(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                      sqlite3_column_bytes(st, i));
        if (encrypted(v)) bytes += k.decrypt(v)->size();
        else bytes += v.size();
      }
    sqlite3_finalize(st);
  }
  // The byte count has no other use. Handing it to DoNotOptimize keeps the compiler from dropping
  // the reads and decryptions that produced it.
  benchmark::DoNotOptimize(bytes);
  return seconds(Clock::now() - t0);
}

// A store together with the novel as a ready command argument. The constructor does not save the
// novel: each benchmark does that itself. The empty braces take the default NovelShape, and
// book_id ends up as "novel".
struct Novel {
  bench::BenchStore store;
  nlohmann::json book;
  std::string book_id;
  Novel() {
    auto b = novel({}, 300, "novel");
    book_id = b.zorv_books[0].book_id;
    book = as_json(b);
  }
};

// Saves the novel once, then alternates between the command and the raw read of the same file
// through a second connection. Both only have something to read because the save was committed
// before the loop.
void BM_UploadBookToServer(benchmark::State& state) {
  Novel n;
  must(n.store.call("sync_save_book", {{"data", n.book}}), "sync_save_book");
  helpers::FieldCipher k(n.store.key());
  sqlite3* raw = nullptr;
  sqlite3_open(n.store.database_path().c_str(), &raw);
  double ours = 0, base = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    auto a = n.store.call("upload_book_to_server", {{"bookId", n.book_id}});
    // The elapsed time is taken before must() looks at the answer, so the check is not counted.
    ours += seconds(Clock::now() - t0);
    must(a, "upload_book_to_server");
    base += raw_read_all(raw, k);
    // Manual timing requires this call in each round. It spans the command and the raw read
    // together, so the reported time is their sum, while ours_ms and raw_ms give the two shares.
    state.SetIterationTime(seconds(Clock::now() - t0));
  }
  sqlite3_close(raw);
  // Total seconds over rounds, then to milliseconds: 0.6 s over 5 rounds gives 120 ms. The ratio
  // x_raw needs no division, as both sums cover the same rounds.
  state.counters["ours_ms"] = ours / state.iterations() * 1e3;
  state.counters["raw_ms"] = base / state.iterations() * 1e3;
  state.counters["x_raw"] = ours / base;
}

void BM_SyncSaveBook(benchmark::State& state) {
  Novel n;
  // The rows as our save stores them: the raw write inserts the same rows in one transaction,
  // encrypting the same clear texts.
  must(n.store.call("sync_save_book", {{"data", n.book}}), "sync_save_book");
  helpers::FieldCipher k(n.store.key());
  sqlite3* ours_db = nullptr;
  sqlite3_open(n.store.database_path().c_str(), &ours_db);
  // Must come after the save and before clear_book_tables(), which empties the tables it copies.
  StoredRows rows = snapshot(ours_db);
  // Decrypts ahead of the clock. A stored "iv:data" of the text Quai 3 becomes the byte 0x01
  // followed by Quai 3; the timed loop cuts off that byte and encrypts the rest again. Plain texts
  // stay as they are.
  for (auto& tab : rows.tables)
    for (auto& row : tab.rows)
      for (auto& v : row)
        if (v && encrypted(*v)) v = "\x01" + *k.decrypt(*v);  // marked: encrypt in the timing
  // The raw file lies in the same folder as the store's database, so both writes go to the same
  // file system.
  auto raw_path = n.store.database_path().parent_path() / "raw-baseline.db";
  sqlite3* raw = open_raw(raw_path, ours_db);
  // Makes the first timed save meet the same empty tables as the later ones, which are cleared at
  // the end of each round.
  clear_book_tables(ours_db);
  double ours = 0, base = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    auto a = n.store.call("sync_save_book", {{"data", n.book}});
    ours += seconds(Clock::now() - t0);
    must(a, "sync_save_book");

    auto t1 = Clock::now();
    // One transaction around all the tables. Without it each INSERT would be a commit of its own,
    // and the raw side would mostly measure commits.
    sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
    for (const auto& tab : rows.tables) {
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(raw, tab.insert.c_str(), -1, &st, nullptr);
      for (size_t r = 0; r < tab.rows.size(); ++r) {
        for (int i = 0; i < tab.columns; ++i) {
          const auto& v = tab.rows[r][i];
          // Parameters are numbered from 1 and columns from 0, hence i + 1.
          if (!v) sqlite3_bind_null(st, i + 1);
          else if (tab.integer[r][i]) sqlite3_bind_int64(st, i + 1, std::stoll(*v));
          else if (!v->empty() && (*v)[0] == '\x01') {
            // `e` is gone before the statement is stepped, so SQLite has to take its own copy
            // (SQLITE_TRANSIENT).
            std::string e = *k.encrypt(std::string_view(*v).substr(1));
            sqlite3_bind_text(st, i + 1, e.data(), static_cast<int>(e.size()), SQLITE_TRANSIENT);
          } else {
            // This text belongs to `rows`, which outlives the step, so SQLITE_STATIC saves the
            // copy.
            sqlite3_bind_text(st, i + 1, v->data(), static_cast<int>(v->size()), SQLITE_STATIC);
          }
        }
        // A refused row ends the benchmark; otherwise the raw side would be timed for fewer rows
        // than ours.
        if (sqlite3_step(st) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(raw));
        // Reset keeps the old bindings, but the loop above binds each column anew, NULLs included,
        // so nothing is carried over from the row before.
        sqlite3_reset(st);
      }
      sqlite3_finalize(st);
    }
    sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
    base += seconds(Clock::now() - t1);
    state.SetIterationTime(seconds(Clock::now() - t0));

    // Done after the iteration's time has been set, so the deletions appear in no figure. The next
    // round inserts the same ids again and needs both databases empty.
    clear_book_tables(ours_db);
    clear_book_tables(raw);
  }
  sqlite3_close(raw);
  sqlite3_close(ours_db);
  state.counters["ours_ms"] = ours / state.iterations() * 1e3;
  state.counters["raw_ms"] = base / state.iterations() * 1e3;
  state.counters["x_raw"] = ours / base;
}

// The sync-state listings, with the names they decrypt.
struct Listing {
  // Takes the user's id as ?1.
  const char* sql;
  int name_col;  // -1: no name
};
// name_col counts from 0 within the statement's own columns: title is column 1 for books, after
// book_id, and column 2 for chapters, after chapter_id and book_id. Changing a column list means
// checking its number too.
constexpr Listing kListings[] = {
    {"SELECT book_id, title, sub_title, last_update FROM zorv_books WHERE author_id=?1", 1},
    {"SELECT chapter_id, book_id, title, last_update FROM book_chapters WHERE author_id=?1", 2},
    {"SELECT content_id, chapter_id, last_update FROM book_chapter_content WHERE author_id=?1", -1},
    {"SELECT chapter_info_id, chapter_id, book_id, last_update FROM book_chapter_infos WHERE author_id=?1", -1},
    {"SELECT character_id, book_id, first_name, last_update FROM book_characters WHERE user_id=?1", 2},
    {"SELECT attr_id, character_id, attribute_name, last_update FROM book_characters_attributes WHERE user_id=?1", 2},
    {"SELECT loc_id, book_id, loc_name, last_update FROM book_location WHERE user_id=?1", 2},
    {"SELECT element_id, location, element_name, last_update FROM location_element WHERE user_id=?1", 2},
    {"SELECT sub_element_id, element_id, sub_elem_name, last_update FROM location_sub_element WHERE user_id=?1", 2},
    {"SELECT world_id, book_id, name, last_update FROM book_world WHERE author_id=?1", 2},
    {"SELECT element_id, world_id, name, last_update FROM book_world_elements WHERE user_id=?1", 2},
    {"SELECT incident_id, book_id, title, last_update FROM book_incidents WHERE author_id=?1", 2},
    {"SELECT plot_point_id, book_id, title, last_update FROM book_plot_points WHERE author_id=?1", 2},
    {"SELECT issue_id, book_id, name, last_update FROM book_issues WHERE author_id=?1", 2},
    {"SELECT act_sum_id, book_id, last_update FROM book_act_summaries WHERE user_id=?1", -1},
    {"SELECT book_id, last_update FROM book_guide_line WHERE user_id=?1", -1},
    {"SELECT book_id, last_update FROM book_ai_guide_line WHERE user_id=?1", -1},
    {"SELECT spell_id, book_id, name, last_update FROM book_spells WHERE user_id=?1", 2},
    {"SELECT tag_id, book_id, name, last_update FROM book_spell_tags WHERE user_id=?1", 2},
    {"SELECT note_id, owner_type, owner_id, last_update FROM notes WHERE user_id=?1", -1},
    {"SELECT tag_id, owner_type, owner_id, last_update FROM note_tags WHERE user_id=?1", -1},
    {"SELECT last_update, characters_enabled FROM book_tools WHERE user_id=?1", -1},
};

// The library of the summaries' benchmarks: 100 books of 20 chapters x 2 versions of `words`
// words, 10 characters and 6 world rows each.
void fill_library(bench::BenchStore& store, size_t words) {
  // The books are named book0 to book99, and novel() puts that name into their ids. Six world rows
  // make two location elements, two sub-elements and two world elements.
  bench::NovelShape shape;
  shape.chapters = 20;
  shape.versions = 2;
  shape.words_per_version = words;
  shape.characters = 10;
  shape.attribute_lists = 3;
  for (int i = 0; i < 100; ++i)
    must(store.call("sync_save_book",
                    {{"data", as_json(novel(shape, 6, "book" + std::to_string(i)))}}),
         "sync_save_book");
}

void BM_GetSyncedBooks(benchmark::State& state) {
  bench::BenchStore store;
  fill_library(store, 200);
  helpers::FieldCipher k(store.key());
  sqlite3* raw = nullptr;
  sqlite3_open(store.database_path().c_str(), &raw);
  // The novel's author id is the one its rows carry; the session user stores them as its own.
  const std::string user = store.user_id();
  double ours = 0, base = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    auto a = store.call("get_synced_books", nlohmann::json::object());
    ours += seconds(Clock::now() - t0);
    must(a, "get_synced_books");
    auto t1 = Clock::now();
    // Adds up rows and decrypted lengths, merely to have a result that depends on all the work; it
    // is reported nowhere.
    size_t n = 0;
    // Holds one read transaction over the listings, so they see the same state of the database and
    // the locks are not taken anew for each statement.
    sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
    for (const auto& l : kListings) {
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(raw, l.sql, -1, &st, nullptr);
      sqlite3_bind_text(st, 1, user.data(), static_cast<int>(user.size()), SQLITE_STATIC);
      while (sqlite3_step(st) == SQLITE_ROW) {
        ++n;
        if (l.name_col >= 0)
          n += k.decrypt(reinterpret_cast<const char*>(sqlite3_column_text(st, l.name_col)))
                   ->size();
      }
      sqlite3_finalize(st);
    }
    sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(n);
    base += seconds(Clock::now() - t1);
    state.SetIterationTime(seconds(Clock::now() - t0));
  }
  sqlite3_close(raw);
  state.counters["ours_ms"] = ours / state.iterations() * 1e3;
  state.counters["raw_ms"] = base / state.iterations() * 1e3;
  state.counters["x_raw"] = ours / base;
}

// Anonymous resident memory of this process, MB (the store's file, mapped, is not counted: its
// pages go back to the system whenever it wants them).
double resident_mb() {
  // Stays 0 when the file cannot be opened or has no RssAnon line. The kernel gives the figure in
  // kB, so 51200 becomes 50 MB.
  double kb = 0;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "RssAnon: %lf", &kb) == 1) break;
    std::fclose(f);
  }
  return kb / 1024.0;
}

// Two libraries alike in rows but for the length of their chapters (200 against 5,000 words a
// version), one after the other in this process: a summary should cost what the rows cost. The
// first listing of each is apart (it digests every text once); x_long = long ÷ short over the
// listings after it, and the resident memory each library's listings left behind.
void BM_GetSyncedBooksLongTexts(benchmark::State& state) {
  // Milliseconds and megabytes for one library: the first listing by itself, then the mean of the
  // later ones. Memory is given as growth since the library was filled.
  struct Figures {
    double first_ms = 0, ms = 0, first_rss_mb = 0, rss_mb = 0;
  };
  auto measure = [](size_t words, int rounds) {
    Figures f;
    {
      // The store lives in an inner block, so it is destroyed before the figures are returned and
      // the two libraries never exist side by side.
      bench::BenchStore store;
      fill_library(store, words);
      // Taken after filling and before the first listing, so memory the filling left in use is not
      // charged to the listings.
      const double filled = resident_mb();
      auto list = [&] {
        auto t0 = Clock::now();
        must(store.call("get_synced_books", nlohmann::json::object()), "get_synced_books");
        return seconds(Clock::now() - t0);
      };
      f.first_ms = list() * 1e3;
      f.first_rss_mb = resident_mb() - filled;
      // Adds a share of each round, which leaves the mean: ten rounds of 20 ms add 2 ms each and
      // end at 20.
      for (int i = 0; i < rounds; ++i) f.ms += list() * 1e3 / rounds;
      f.rss_mb = resident_mb() - filled;
    }
    return f;
  };
  Figures shorter, longer;
  for (auto _ : state) {
    auto t0 = Clock::now();
    shorter = measure(200, 10);
    longer = measure(5000, 10);
    // Covers the filling of both libraries as well; the figures to read are the counters.
    state.SetIterationTime(seconds(Clock::now() - t0));
  }
  state.counters["short_ms"] = shorter.ms;
  state.counters["long_ms"] = longer.ms;
  // The long texts have 25 times the words (5,000 against 200) in the same number of rows. A value
  // near 1 means the length does not matter, one near 25 that the cost follows the words.
  state.counters["x_long"] = longer.ms / shorter.ms;
  state.counters["first_short_ms"] = shorter.first_ms;
  state.counters["first_long_ms"] = longer.first_ms;
  state.counters["short_rss_mb"] = shorter.rss_mb;
  state.counters["long_rss_mb"] = longer.rss_mb;
  state.counters["first_short_rss_mb"] = shorter.first_rss_mb;
  state.counters["first_long_rss_mb"] = longer.first_rss_mb;
}

}  // namespace

// A fixed count makes the library run the body once. Left to find the count itself, it would call
// the function several times and rebuild the store on each call.
BENCHMARK(BM_UploadBookToServer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SyncSaveBook)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GetSyncedBooks)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
// One round is enough, since measure() already repeats the listing ten times for each library.
BENCHMARK(BM_GetSyncedBooksLongTexts)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
