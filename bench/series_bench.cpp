// A large library of series: 200 series of 10 books each. The series list and every series'
// detail through dispatch_command (argument reading, session, lock, SQL, decryption, JSON
// writing), beside the raw SQLite read of the same rows in the same run (prepared statement,
// step, column reads into strings, no decryption).
// Counter x_raw = our time / raw time (the target is at most 3).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "helpers/crypto.h"
#include "helpers/field_cipher.h"
#include "frame/app_state.h"
#include "lib/dispatch.h"
#include "platform/credential_store.h"
#include "platform/memory_credential_store.h"

namespace {

using namespace pennox;
using Clock = std::chrono::steady_clock;

// Fills one user's store, then times two reads of it against plain SQLite. Both benchmarks share a
// static Library, built by whichever runs first. Its constructor inserts books by direct SQL and
// creates the series through the create_series command, keeping the returned ids for the detail
// benchmark. Each benchmark prepares its RawQuery objects before the loop, and in every iteration
// runs the command through Library::call, then steps the raw statements and copies columns with
// column(). Three clock readings split the iteration into the two halves, and the raw row totals
// are checked against these constants.
constexpr int kSeries = 200;
constexpr int kBooksPerSeries = 10;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A signed-in user "u1" on a temporary data folder, with the library in place.
class Library {
 public:
  // The folder, the environment variable and the credential store are set up before the AppState
  // is made, and the user's database is initialized before any other command or insert.
  Library() {
    char tmpl[] = "/tmp/pennox-series-bench-XXXXXX";
    dir_ = mkdtemp(tmpl);
    setenv("XDG_DATA_HOME", dir_.c_str(), 1);
    platform::set_credential_store(std::make_unique<platform::MemoryCredentialStore>());
    state_ = std::make_unique<frame::AppState>(frame::application_data_dir());
    // The same key goes to db_initialize and to the cipher below, so that titles encrypted here
    // can be decrypted by the commands.
    std::string key = helpers::generate_user_key("u1");
    call("db_initialize", {{"userId", "u1"}, {"encryptionKey", key}});
    call("init_user", {{"data", {{"userId", "u1"}}}});
    call("sync_user", {{"data", {{"userId", "u1"}, {"username", "A"}, {"email", "a@x"}}}});

    helpers::FieldCipher cipher(key);
    db::Connection& c = conn();
    for (int s = 0; s < kSeries; ++s) {
      // Collects this series' book ids in tome order, to be passed as bookIds.
      nlohmann::json ids = nlohmann::json::array();
      for (int b = 0; b < kBooksPerSeries; ++b) {
        std::string id = "book-" + std::to_string(s) + "-" + std::to_string(b);
        // Ids count from 0 and titles from 1: book-3-0 is "Tome 1 de la saga numéro 3". The title
        // is stored encrypted beside a hash of its plain text.
        std::string title = "Tome " + std::to_string(b + 1) + " de la saga numéro " + std::to_string(s);
        if (!db::execute(c,
                         "INSERT INTO zorv_books (book_id, author_id, title, hashed_title, "
                         "cover_image) VALUES (?1, 'u1', ?2, ?3, ?4)",
                         id, cipher.encrypt(title).value(), helpers::hash_name(title),
                         "covers/" + id + ".png"))
          throw std::runtime_error("book insert failed");
        ids.push_back(id);
      }
      // The series is created after its books, so the ids it lists already exist.
      std::string r = call("create_series",
                           {{"data",
                             {{"name", "La saga numéro " + std::to_string(s)},
                              {"description", "Une longue histoire en dix tomes, la " +
                                                  std::to_string(s) + "e de la bibliothèque."},
                              {"bookIds", ids}}}});
      // The answer is a JSON string, quotes included. Parsing strips them, leaving the bare id
      // that get_series_detail and the raw queries need.
      series_ids_.push_back(nlohmann::json::parse(r).get<std::string>());
    }
  }
  ~Library() {
    // The AppState goes first, while the credential store and the folder it was built on are still
    // there.
    state_.reset();
    platform::set_credential_store(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // The result text of a call that must succeed.
  std::string call(std::string_view cmd, nlohmann::json args) {
    // inv points at args, a by-value parameter that lives until the return. Callers build the JSON
    // inside the timed half, so that cost counts as ours.
    lib::Invocation inv{cmd, &args, false};
    lib::Answer ans;
    if (!lib::dispatch_command(*state_, inv, ans) || !ans.ok)
      throw std::runtime_error(std::string(cmd) + " failed: " + ans.json);
    return std::move(ans.json);
  }

  db::Connection& conn() {
    // The guard is released on return, so the connection is used without the lock and call()
    // doesn't run while it is held.
    auto g = state_->db.lock();
    return g->get_connection("u1").value().get();
  }
  const std::vector<std::string>& series_ids() const { return series_ids_; }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<frame::AppState> state_;
  std::vector<std::string> series_ids_;
};

Library& library() {
  static Library lib;
  return lib;
}

// A raw prepared statement on the same connection.
class RawQuery {
 public:
  RawQuery(sqlite3* db, const char* sql) {
    // On failure SQLite leaves stmt_ null. The throw means the destructor won't run, and there is
    // nothing to finalize.
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db));
  }
  ~RawQuery() { sqlite3_finalize(stmt_); }
  // Makes the statement ready and leaves the stepping to the caller. A null b skips the second
  // binding, for queries with just ?1. Neither text is copied, so both must stay alive until the
  // caller has finished stepping.
  sqlite3_stmt* start(const std::string& a, const char* b = nullptr) {
    sqlite3_reset(stmt_);
    sqlite3_bind_text(stmt_, 1, a.data(), static_cast<int>(a.size()), SQLITE_STATIC);
    if (b) sqlite3_bind_text(stmt_, 2, b, -1, SQLITE_STATIC);
    return stmt_;
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

std::string column(sqlite3_stmt* s, int i) {
  // The text call comes before the byte count, so the length matches the UTF-8 form. The bytes are
  // copied because SQLite may free them at the next step; NULL becomes an empty string.
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
  return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(s, i))) : std::string();
}

void BM_GetSeriesList(benchmark::State& state) {
  Library& lib = library();
  // Grouping folds each series' book links into one row with a count and a comma-separated id
  // list, so 200 rows come back rather than 2,000. The LEFT JOIN would keep a series without
  // books.
  RawQuery raw(lib.conn().raw(),
               "SELECT series.series_id, series.name, series.description, series.cover_image, "
               "COUNT(series_books.book_id) AS book_count, GROUP_CONCAT(series_books.book_id) AS "
               "book_ids FROM book_series series LEFT JOIN series_books ON series.series_id = "
               "series_books.series_id WHERE series.user_id = ?1 GROUP BY series.series_id, "
               "series.last_update ORDER BY series.last_update DESC");
  // A named string, because start() binds its bytes without copying. A literal passed directly
  // would make a temporary that is gone before the first step.
  const std::string user = "u1";
  double ours = 0, base = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    std::string out = lib.call("get_series_list", nlohmann::json::object());
    benchmark::DoNotOptimize(out);
    auto t1 = Clock::now();
    sqlite3_stmt* s = raw.start(user);
    size_t rows = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
      // Indexes follow the SELECT order: 4 is the book count, read as an integer, and 5 the joined
      // ids.
      std::string id = column(s, 0), name = column(s, 1), desc = column(s, 2), cover = column(s, 3);
      int64_t count = sqlite3_column_int64(s, 4);
      std::string ids = column(s, 5);
      benchmark::DoNotOptimize(id);
      benchmark::DoNotOptimize(name);
      benchmark::DoNotOptimize(desc);
      benchmark::DoNotOptimize(cover);
      benchmark::DoNotOptimize(count);
      benchmark::DoNotOptimize(ids);
      ++rows;
    }
    auto t2 = Clock::now();
    if (rows != kSeries) state.SkipWithError("raw read missed rows");
    ours += seconds(t1 - t0);
    base += seconds(t2 - t1);
  }
  state.counters["ours_ms"] = ours / static_cast<double>(state.iterations()) * 1e3;
  state.counters["raw_ms"] = base / static_cast<double>(state.iterations()) * 1e3;
  state.counters["x_raw"] = ours / base;
}
BENCHMARK(BM_GetSeriesList)->Unit(benchmark::kMillisecond);

// Every series' detail, one call each.
void BM_GetSeriesDetailOfEverySeries(benchmark::State& state) {
  Library& lib = library();
  sqlite3* db = lib.conn().raw();
  // Two statements per series: this one for the series row, the next for its books in order.
  RawQuery series_q(db,
                    "SELECT series_id, user_id, name, hashed_name, description, cover_image, "
                    "last_update FROM book_series WHERE series_id = ?1 AND user_id = ?2");
  RawQuery books_q(db,
                   "SELECT sb.series_id, sb.book_id, sb.book_order, b.title, b.cover_image FROM "
                   "series_books sb INNER JOIN zorv_books b ON sb.book_id = b.book_id WHERE "
                   "sb.series_id = ?1 AND b.author_id = ?2 ORDER BY sb.book_order");
  double ours = 0, base = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (const auto& id : lib.series_ids()) {
      std::string out = lib.call("get_series_detail", {{"data", {{"seriesId", id}}}});
      benchmark::DoNotOptimize(out);
    }
    auto t1 = Clock::now();
    size_t books = 0;
    for (const auto& id : lib.series_ids()) {
      // One step reads the single row wanted. The statement is left on that row until the next
      // start() resets it.
      sqlite3_stmt* s = series_q.start(id, "u1");
      if (sqlite3_step(s) != SQLITE_ROW) state.SkipWithError("raw read missed a series");
      // Columns 1, 3 and 6 (user_id, hashed_name, last_update) are selected but not copied.
      std::string sid = column(s, 0), name = column(s, 2), desc = column(s, 4), cover = column(s, 5);
      benchmark::DoNotOptimize(sid);
      benchmark::DoNotOptimize(name);
      benchmark::DoNotOptimize(desc);
      benchmark::DoNotOptimize(cover);
      // A separate statement, so running it doesn't disturb series_q.
      sqlite3_stmt* b = books_q.start(id, "u1");
      while (sqlite3_step(b) == SQLITE_ROW) {
        std::string book = column(b, 1), title = column(b, 3), bcover = column(b, 4);
        int64_t order = sqlite3_column_int64(b, 2);
        benchmark::DoNotOptimize(book);
        benchmark::DoNotOptimize(title);
        benchmark::DoNotOptimize(bcover);
        benchmark::DoNotOptimize(order);
        ++books;
      }
    }
    auto t2 = Clock::now();
    // The count runs over the whole pass: 200 * 10 = 2,000 books.
    if (books != kSeries * kBooksPerSeries) state.SkipWithError("raw read missed books");
    ours += seconds(t1 - t0);
    base += seconds(t2 - t1);
  }
  // One iteration covers 200 detail calls, so 40 ms here would mean 0.2 ms per call.
  state.counters["ours_ms"] = ours / static_cast<double>(state.iterations()) * 1e3;
  state.counters["raw_ms"] = base / static_cast<double>(state.iterations()) * 1e3;
  state.counters["x_raw"] = ours / base;
}
BENCHMARK(BM_GetSeriesDetailOfEverySeries)->Unit(benchmark::kMillisecond);

}  // namespace
