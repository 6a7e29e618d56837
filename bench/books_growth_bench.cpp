// How the library listing grows with the library: get_books over 10, 100 and 1,000 books that came
// from synchronisation (written by sync_save_book, each with a cover image as the service sends
// it, a 24 kB base64 text). Each iteration makes the call as the harness does (dispatch_command,
// then its answer line written out) and then the raw SQLite read of the same rows (statement
// prepared once, step, column copies, no decryption). Counters: x_raw is our time over raw; at
// 1,000 books, x_from_100 is our time over ours at 100 books, beside raw_x_from_100 for raw
// (target: 12 or below).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "helpers/field_cipher.h"
#include "lib/dispatch.h"
#include "lib/ipc_line.h"
#include "support/bench_store.h"

namespace {

using namespace pennox;
using Clock = std::chrono::steady_clock;

// A multiple of four, so the text has a valid base64 length without padding and stands for 18,000
// bytes.
constexpr size_t kCoverBytes = 24000;

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

template <class T>
T must(Result<T> r) {
  // Prints the error and ends the process, so a broken setup gives no figures at all.
  if (!r) {
    std::fprintf(stderr, "%s\n", r.error().message().c_str());
    std::abort();
  }
  return std::move(*r);
}

std::string cover_text(int seed) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string s(kCoverBytes, 'A');
  // The state must not be zero, because the shifts below would then give zero for ever. Adding the
  // seed gives each book another cover, and the same one on every run.
  uint32_t x = 2463534242u + static_cast<uint32_t>(seed);
  for (auto& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // The remainder stays within 0 to 63, so the zero that ends the alphabet string is never
    // picked.
    c = kAlphabet[x % 64];
  }
  return s;
}

// One store per size, its books received from the service one by one.
struct Library {
  bench::BenchStore store;
  // The size is part of the store's name, which keeps the stores of different sizes apart.
  explicit Library(int books) : store("growth-" + std::to_string(books)) {
    auto cipher = must(helpers::FieldCipher::for_user(store.user_id()));
    for (int b = 0; b < books; ++b) {
      char id[40];
      // The multiplication wraps at 32 bits and scatters the ids: books 0, 1 and 2 begin with
      // 00000000, 9e3779b1 and 3c6ef362, so the order of ids is not the order of insertion. The
      // last group is the book's number and keeps them unique. The text has 36 characters and fits
      // the buffer.
      std::snprintf(id, sizeof id, "%08x-0000-4000-8000-%012d", (b * 2654435761u) & 0xffffffffu, b);
      const std::string title = "Les Chroniques du quai " + std::to_string(b);
      nlohmann::json row = {{"book_id", id},
                            {"author_id", store.user_id()},
                            {"title", must(cipher.encrypt(title))},
                            {"hashed_title", "h" + std::to_string(b)},
                            {"sub_title", must(cipher.encrypt("Tome " + std::to_string(b)))},
                            {"hashed_sub_title", "s" + std::to_string(b)},
                            {"summary", must(cipher.encrypt("Une ville au bord de l'eau."))},
                            {"serie_id", 0},
                            {"desired_release_date", "2030-06-01"},
                            {"desired_word_count", 90000},
                            {"words_count", 41250},
                            {"last_update", 1700000000 + b},
                            {"cover_image", cover_text(b)}};
      nlohmann::json whole = nlohmann::json::object();
      // The other lists are present but empty, so the stores differ in their number of books and
      // in nothing else.
      for (const char* key : {"actSummaries",
                              "aiGuideLine",
                              "chapters",
                              "chapterContents",
                              "chapterInfos",
                              "characters",
                              "characterAttributes",
                              "guideLine",
                              "incidents",
                              "issues",
                              "locations",
                              "plotPoints",
                              "worlds",
                              "worldElements",
                              "locationElements",
                              "locationSubElements",
                              "bookTools",
                              "spells",
                              "spellTags",
                              "notes",
                              "noteTags"})
        whole[key] = nlohmann::json::array();
      // array() is spelt out so that the braces make a list of one row and cannot be taken for the
      // row itself.
      whole["zorvBooks"] = nlohmann::json::array({row});
      lib::Answer a = store.call("sync_save_book", {{"data", std::move(whole)}});
      if (!a.ok) {
        std::fprintf(stderr, "sync_save_book: %s\n", a.json.c_str());
        std::abort();
      }
    }
  }
};

Library& library(int books) {
  static std::map<int, std::unique_ptr<Library>> made;
  // The first request for a size inserts an empty pointer, which the next line fills. The stores
  // stay until the process ends, so repeated runs of one size do not write their books again.
  auto& l = made[books];
  if (!l) l = std::make_unique<Library>(books);
  return *l;
}

size_t raw_read(sqlite3* db, sqlite3_stmt* st, const std::string& user) {
  // Makes the statement ready for another run; the binding that follows would fail on one still
  // active.
  sqlite3_reset(st);
  sqlite3_bind_text(st, 1, user.data(), static_cast<int>(user.size()), SQLITE_STATIC);
  size_t rows = 0;
  const int cols = sqlite3_column_count(st);
  while (sqlite3_step(st) == SQLITE_ROW) {
    ++rows;
    for (int c = 0; c < cols; ++c) {
      // Integers are fetched as text too, and NULL becomes an empty string, so each column costs
      // one copy.
      const unsigned char* t = sqlite3_column_text(st, c);
      std::string v(t ? reinterpret_cast<const char*>(t) : "",
                    static_cast<size_t>(sqlite3_column_bytes(st, c)));
      benchmark::DoNotOptimize(v.data());
    }
  }
  (void)db;
  return rows;
}

// Kept outside the benchmark because the run at 1,000 books needs the figures of the run at 100.
std::map<int, std::pair<double, double>> per_size;  // books -> (ours, raw) per call

void GetBooksGrowth(benchmark::State& state) {
  const int books = static_cast<int>(state.range(0));
  Library& lib = library(books);
  // The raw read goes through the store's own connection.
  sqlite3* db = lib.store.conn().raw();
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db,
                         "SELECT book_id, author_id, title, sub_title, summary, serie_id, "
                         "desired_release_date, desired_word_count, words_count, cover_image "
                         "FROM zorv_books WHERE author_id = ?1 ORDER BY book_id DESC",
                         -1, &st, nullptr) != SQLITE_OK)
    std::abort();
  // Writing to /dev/null counts the work of producing the line without the speed of a disk or
  // terminal.
  std::ofstream sink("/dev/null", std::ios::binary);
  nlohmann::json none = nlohmann::json::object();
  lib::Answer ans;
  // One call first: the harness keeps its answer's room from call to call.
  {
    lib::Invocation inv{"get_books", &none, false};
    if (!lib::dispatch_command(lib.store.state(), inv, ans) || !ans.ok) std::abort();
    // The raw side gets an untimed read as well, so neither side pays for a first pass over the
    // pages inside the loop.
    raw_read(db, st, lib.store.user_id());
  }
  double ours = 0, raw = 0;
  size_t listed = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    lib::Invocation inv{"get_books", &none, false};
    if (!lib::dispatch_command(lib.store.state(), inv, ans) || !ans.ok) std::abort();
    // Inside our share of the time, since the harness writes its answer line for each call.
    lib::write_answer_line(sink, ans);
    auto t1 = Clock::now();
    listed = raw_read(db, st, lib.store.user_id());
    auto t2 = Clock::now();
    ours += seconds(t1 - t0);
    raw += seconds(t2 - t1);
  }
  sqlite3_finalize(st);
  if (listed != static_cast<size_t>(books)) state.SkipWithError("wrong number of books");
  const double n = static_cast<double>(state.iterations());
  // The benchmark library may run a size several times with growing counts; the last run
  // overwrites the earlier ones.
  per_size[books] = {ours / n, raw / n};
  state.counters["ours_ms"] = ours / n * 1e3;
  state.counters["raw_ms"] = raw / n * 1e3;
  state.counters["x_raw"] = ours / raw;
  // When a filter leaves out the size 100, count() is 0 and both counters are omitted; indexing
  // the map would insert zeros and divide by them. With 2 ms at 100 books and 20 ms at 1,000 the
  // counter is 10, which is plain linear growth.
  if (books == 1000 && per_size.count(100)) {
    state.counters["x_from_100"] = (ours / n) / per_size[100].first;
    state.counters["raw_x_from_100"] = (raw / n) / per_size[100].second;
  }
}
// The sizes run in this order, and 100 has to come before 1,000 for the comparison to have its
// base.
BENCHMARK(GetBooksGrowth)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace
