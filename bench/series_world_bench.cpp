// A large series' world-building: 50 locations × 20 elements × 10 sub-elements, 20 worlds × 12
// element kinds × 20 elements, and 1,000 spells with 20 spell tags. Each iteration makes the
// listing call through dispatch_command as the front end does, then the raw SQLite read of the
// same rows (statements prepared once, step, column reads, no decryption); the counter x_raw is
// our time over the raw time.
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

#include "domains/series_location/service.h"
#include "domains/series_spell/service.h"
#include "domains/series_world/service.h"
#include "helpers/crypto.h"
#include "frame/app_state.h"
#include "lib/dispatch.h"
#include "platform/credential_store.h"
#include "platform/memory_credential_store.h"

namespace {

using namespace pennox;
using Clock = std::chrono::steady_clock;

// Fills one temporary store with a large series through the domain services, then compares four
// read commands with plain SQLite reads on the same connection. The Library is created once, by
// the first benchmark that asks for it, and shared by the rest, which only read. Each benchmark
// prepares its Raw statements before the loop, then takes three clock readings per iteration:
// before the command, between the two halves, and after the raw read. The sizes below also give
// the row counts checked after three of the loops, so data and checks change together.
constexpr int kLocations = 50;
constexpr int kElementsPerLocation = 20;
constexpr int kSubElementsPerElement = 10;
constexpr int kWorlds = 20;
constexpr int kKinds = 12;
constexpr int kElementsPerKind = 20;
constexpr int kSpells = 1000;
constexpr int kSpellTags = 20;

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Moves the value out of the result, or turns the error into an exception that carries its
// message.
template <class T>
T must(Result<T> r) {
  if (!r) throw std::runtime_error(r.error().message());
  return std::move(*r);
}
// The overload for operations that report success without a value.
void must(Status r) {
  if (!r) throw std::runtime_error(r.error().message());
}

// The invocation keeps a pointer to args, which is this function's own copy and so lives until the
// dispatch returns. A dispatch that returns false and an answer that isn't ok both end in an
// exception, so a failed command is never timed as a fast one.
std::string call(frame::AppState& st, std::string_view cmd, nlohmann::json args) {
  lib::Invocation inv{cmd, &args, false};
  lib::Answer ans;
  if (!lib::dispatch_command(st, inv, ans) || !ans.ok)
    throw std::runtime_error(std::string(cmd) + " failed: " + ans.json);
  return std::move(ans.json);
}

// A signed-in user "u1" on a temporary data folder with an in-memory credential store, and the
// series "s1" with its world-building stored through the services.
struct Library {
  std::filesystem::path dir;
  std::unique_ptr<frame::AppState> state;
  std::string first_spell;

  Library() {
    // mkdtemp replaces the X characters in place, so the template has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/pennox-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    // Set before application_data_dir() is called below, so that the lookup can already find the
    // temporary folder. The in-memory credential store is likewise installed before the state
    // exists and before any command runs.
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
    platform::set_credential_store(std::make_unique<platform::MemoryCredentialStore>());
    state = std::make_unique<frame::AppState>(frame::application_data_dir());
    // The commands run in this order because fill() needs the connection of "u1", which conn()
    // asks the state's database for.
    call(*state, "db_initialize",
         {{"userId", "u1"}, {"encryptionKey", helpers::generate_user_key("u1")}});
    call(*state, "init_user", {{"data", {{"userId", "u1"}}}});
    fill();
  }
  ~Library() {
    // The state goes first, while its folder and the credential store are still there. remove_all
    // takes an error code, so a file that can't be deleted doesn't throw out of the destructor.
    state.reset();
    platform::set_credential_store(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // The object returned by lock() is a temporary that ends with this statement, while the
  // reference is used long afterwards, in fill() and by the Raw statements.
  db::Connection& conn() { return must(state->db.lock()->get_connection("u1")).get(); }

  void fill() {
    db::Connection& c = conn();
    must(c.execute_batch("PRAGMA foreign_keys=OFF"));  // the series row only: no user row needed
    must(db::execute(c,
                     "INSERT INTO book_series (series_id, user_id, name, hashed_name) "
                     "VALUES ('s1','u1','n','h')"));
    // Switched back on before BEGIN because SQLite ignores a change of foreign_keys inside a
    // transaction. Everything the services insert below is thus checked again.
    must(c.execute_batch("PRAGMA foreign_keys=ON"));
    // One transaction covers the nearly 17,000 rows that follow; otherwise each insert would be
    // committed on its own, which makes the setup far slower.
    must(db::execute(c, "BEGIN"));
    const std::string text =
        "A harbour town of narrow stairs and salt-stained walls, where the bells ring at low tide.";
    namespace SL = domains::series_location::SeriesLocationService;
    for (int l = 0; l < kLocations; ++l) {
      auto loc = must(SL::add_location(c, "u1", "s1", "Location " + std::to_string(l), false));
      for (int e = 0; e < kElementsPerLocation; ++e) {
        auto el = must(SL::add_element(c, "u1", loc, "Element " + std::to_string(e), false, text));
        for (int s = 0; s < kSubElementsPerElement; ++s)
          must(SL::add_sub_element(c, "u1", el, "Sub-element " + std::to_string(s), false, text));
      }
    }
    namespace SW = domains::series_world::SeriesWorldService;
    for (int w = 0; w < kWorlds; ++w) {
      auto world = must(SW::add_world(c, "u1", "s1", "World " + std::to_string(w), false));
      // add_world takes only a name, so the long texts follow in an update. Without them the world
      // listing would have almost no text to carry.
      must(SW::update_world(c, "u1", world,
                            {"World " + std::to_string(w), text, text, text, text, text}, false));
      for (int k = 0; k < kKinds; ++k)
        for (int e = 0; e < kElementsPerKind; ++e)
          must(SW::add_element(c, "u1", world, k, "Element " + std::to_string(e), text, false));
    }
    namespace SS = domains::series_spell::SeriesSpellService;
    std::vector<std::string> tags;
    // The tags come before the spells, which refer to them by id. t % 10 keeps the last digit
    // single, so tag 13 gets "#a0b0c3", a colour of the usual length.
    for (int t = 0; t < kSpellTags; ++t)
      tags.push_back(must(SS::add_series_spell_tag(c, "u1", "s1", "Tag " + std::to_string(t), false,
                                                   "#a0b0c" + std::to_string(t % 10))));
    // Each spell gets two different tags, since indices 7 apart can't meet modulo 20: spell 15
    // takes tags 15 and 2.
    for (int s = 0; s < kSpells; ++s) {
      domains::series_spell::SeriesSpellTexts texts{
          text,
          text,
          std::vector<std::string>{tags[s % kSpellTags], tags[(s + 7) % kSpellTags]},
          "High",
          "Ash and salt",
          std::nullopt,
          "Cast at low tide only."};
      auto id =
          must(SS::add_series_spell(c, "u1", "s1", "Spell " + std::to_string(s), false, texts));
      if (s == 0) first_spell = id;
    }
    must(db::execute(c, "COMMIT"));
  }
};

// The library may call a benchmark function several times while it looks for an iteration count;
// the static keeps the filling to a single time.
Library& library() {
  static Library lib;
  return lib;
}

// A statement prepared once for the raw reads.
class Raw {
 public:
  Raw(db::Connection& c, const char* sql) {
    if (sqlite3_prepare_v2(c.raw(), sql, -1, &s_, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(c.raw()));
  }
  ~Raw() { sqlite3_finalize(s_); }
  // Two copies would finalize the same statement twice.
  Raw(const Raw&) = delete;
  Raw& operator=(const Raw&) = delete;

  // Binds the texts, steps through every row and copies each column; answers the rows read.
  size_t read(std::initializer_list<std::string_view> params) {
    sqlite3_reset(s_);
    int i = 0;
    // The length is passed along because a string_view need not end in a zero byte, and
    // SQLITE_TRANSIENT has SQLite take its own copy.
    for (auto p : params)
      sqlite3_bind_text(s_, ++i, p.data(), static_cast<int>(p.size()), SQLITE_TRANSIENT);
    size_t rows = 0;
    int cols = sqlite3_column_count(s_);
    while (sqlite3_step(s_) == SQLITE_ROW) {
      ++rows;
      for (int col = 0; col < cols; ++col) {
        // Integers such as element_type are fetched as numbers; everything else goes through the
        // text branch and is copied.
        if (sqlite3_column_type(s_, col) == SQLITE_INTEGER) {
          benchmark::DoNotOptimize(sqlite3_column_int64(s_, col));
        } else {
          const unsigned char* t = sqlite3_column_text(s_, col);
          // A NULL column gives a null pointer and a size of 0, so it becomes an empty string. The
          // text is fetched before its size, the order SQLite recommends, as fetching it may
          // convert the value.
          std::string v(t ? reinterpret_cast<const char*>(t) : "",
                        static_cast<size_t>(sqlite3_column_bytes(s_, col)));
          benchmark::DoNotOptimize(v.data());
        }
      }
    }
    return rows;
  }

 private:
  sqlite3_stmt* s_ = nullptr;
};

// The sums are in seconds, so 0.2 s over 4 iterations gives 50 ms. The counters stay in
// milliseconds even where a benchmark's own unit is microseconds.
void report(benchmark::State& state, double ours, double raw) {
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours / n * 1e3;
  state.counters["raw_ms"] = raw / n * 1e3;
  state.counters["x_raw"] = ours / raw;
}

// get_series_location_list: 50 locations, 1,000 elements, 10,000 sub-elements, each level read in
// one query through its parents. (Read one query per location and per element instead, the raw
// read alone takes about 1.6 s here: SQLite takes the user_id index for those and scans all the
// user's rows on every query.)
void GetSeriesLocationList(benchmark::State& state) {
  Library& lib = library();
  db::Connection& c = lib.conn();
  Raw locations(
      c, "SELECT loc_id, loc_name FROM series_locations WHERE user_id = ?1 AND series_id = ?2");
  Raw elements(c,
               "SELECT sle.element_id, sle.location_id, sle.user_id, sle.element_name, "
               "sle.element_description FROM series_location_elements sle INNER JOIN "
               "series_locations sl ON sle.location_id = sl.loc_id WHERE sl.user_id = ?1 AND "
               "sl.series_id = ?2");
  Raw subs(c,
           "SELECT slse.sub_element_id, slse.element_id, slse.user_id, slse.sub_elem_name, "
           "slse.sub_elem_description FROM series_location_sub_elements slse INNER JOIN "
           "series_location_elements sle ON slse.element_id = sle.element_id INNER JOIN "
           "series_locations sl ON sle.location_id = sl.loc_id WHERE sl.user_id = ?1 AND "
           "sl.series_id = ?2");
  double ours = 0, raw = 0;
  size_t rows = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    std::string out =
        call(*lib.state, "get_series_location_list", {{"data", {{"seriesId", "s1"}}}});
    // This reading ends the command's time and starts the raw time. The answer is freed only at
    // the end of the iteration, after t2, so its release counts for neither.
    auto t1 = Clock::now();
    benchmark::DoNotOptimize(out.data());
    rows = locations.read({"u1", "s1"}) + elements.read({"u1", "s1"}) + subs.read({"u1", "s1"});
    auto t2 = Clock::now();
    ours += seconds(t1 - t0);
    raw += seconds(t2 - t1);
  }
  // 50 x (1 + 20 x (1 + 10)) = 11,050, the sum of the three levels. A mismatch means the raw
  // queries no longer cover the stored data, and the run is marked as an error.
  if (rows != kLocations * (1 + kElementsPerLocation * (1 + kSubElementsPerElement)))
    state.SkipWithError("wrong number of location rows");
  report(state, ours, raw);
}
// Without manual timing, the library's own time and the minimum of 2 seconds cover both halves of
// the loop; the split between command and raw read appears only in the counters.
BENCHMARK(GetSeriesLocationList)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// get_series_world_list: 20 worlds with five texts each and 4,800 elements of twelve kinds.
void GetSeriesWorldList(benchmark::State& state) {
  Library& lib = library();
  // The join gives one row per element, so each world's name and five texts come back 240 times
  // and are copied every time. A world without elements would still give one row, with NULLs on
  // the element side.
  Raw rows_of(lib.conn(),
              "SELECT world.world_id AS world_id, world.name AS world_name, world.history, "
              "world.politics, world.economy, world.religion, world.languages, element.element_id "
              "AS element_id, element.name AS element_name, element.description AS "
              "element_description, element.element_type FROM series_worlds AS world LEFT JOIN "
              "series_world_elements AS element ON world.world_id = element.world_id WHERE "
              "world.user_id = ?1 AND world.series_id = ?2");
  double ours = 0, raw = 0;
  size_t rows = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    std::string out = call(*lib.state, "get_series_world_list", {{"data", {{"seriesId", "s1"}}}});
    auto t1 = Clock::now();
    benchmark::DoNotOptimize(out.data());
    rows = rows_of.read({"u1", "s1"});
    auto t2 = Clock::now();
    ours += seconds(t1 - t0);
    raw += seconds(t2 - t1);
  }
  // 20 x 12 x 20 = 4,800 rows. The worlds add none of their own, because each has elements to join
  // with.
  if (rows != kWorlds * kKinds * kElementsPerKind)
    state.SkipWithError("wrong number of world rows");
  report(state, ours, raw);
}
BENCHMARK(GetSeriesWorldList)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// get_series_spell_list: 1,000 spells with their tag lists, and 20 spell tags.
void GetSeriesSpellList(benchmark::State& state) {
  Library& lib = library();
  db::Connection& c = lib.conn();
  Raw spells(c,
             "SELECT spell_id, series_id, name, description, appearance, tags, power_level, "
             "components, limitations, notes FROM series_spells WHERE user_id=?1 AND series_id=?2");
  Raw tags(c,
           "SELECT tag_id, name, color FROM series_spell_tags WHERE user_id=?1 AND series_id=?2");
  double ours = 0, raw = 0;
  size_t rows = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    std::string out = call(*lib.state, "get_series_spell_list", {{"data", {{"seriesId", "s1"}}}});
    auto t1 = Clock::now();
    benchmark::DoNotOptimize(out.data());
    // The two queries together stand for the one command, and their counts add up to 1,000 + 20 =
    // 1,020 in the check below.
    rows = spells.read({"u1", "s1"}) + tags.read({"u1", "s1"});
    auto t2 = Clock::now();
    ours += seconds(t1 - t0);
    raw += seconds(t2 - t1);
  }
  if (rows != kSpells + kSpellTags) state.SkipWithError("wrong number of spell rows");
  report(state, ours, raw);
}
BENCHMARK(GetSeriesSpellList)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// get_series_spell_detail of one spell.
void GetSeriesSpellDetail(benchmark::State& state) {
  Library& lib = library();
  // Looks up a single row, the spell stored first in fill(), so the fixed cost of a call weighs
  // far more here than in the listings.
  Raw detail(lib.conn(),
             "SELECT spell_id, series_id, name, description, appearance, tags, "
             "power_level, components, limitations, notes FROM series_spells WHERE "
             "user_id=?1 AND spell_id=?2");
  double ours = 0, raw = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    std::string out =
        call(*lib.state, "get_series_spell_detail", {{"data", {{"spellId", lib.first_spell}}}});
    auto t1 = Clock::now();
    benchmark::DoNotOptimize(out.data());
    // The texts bind in the order given, user first and spell second, matching ?1 and ?2 in the
    // query.
    detail.read({"u1", lib.first_spell});
    auto t2 = Clock::now();
    ours += seconds(t1 - t0);
    raw += seconds(t2 - t1);
  }
  report(state, ours, raw);
}
BENCHMARK(GetSeriesSpellDetail)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace
