// A large series' characters: 500 series characters with every text filled and 18 attribute
// kinds x 5 values each (45,000 attribute rows). Each iteration makes the call as the front end
// does, through dispatch_command, and then the raw SQLite read of the same rows with the same
// statement (prepared once, step, column reads) and the same decryptions; the counter x_raw is our
// time over raw.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "domains/character/kinds.h"
#include "domains/series_character/service.h"
#include "helpers/field_cipher.h"
#include "support/bench_store.h"

namespace {

using namespace pennox;
using Clock = std::chrono::steady_clock;

constexpr int kCharacters = 500;
constexpr int kValuesPerKind = 5;

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

template <class T>
T must(Result<T> r) {
  if (!r) throw std::runtime_error(r.error().message());
  return std::move(*r);
}

std::string call(bench::BenchStore& store, std::string_view cmd, nlohmann::json args) {
  lib::Answer ans = store.call(cmd, std::move(args));
  if (!ans.ok) throw std::runtime_error(std::string(cmd) + " failed: " + ans.json);
  return std::move(ans.json);
}

// The signed-in user "u1" with one series of fully described characters, stored through the
// service.
struct Library {
  bench::BenchStore store;
  std::string first_character;

  Library() {
    namespace sc = domains::series_character;
    db::Connection& c = store.conn();
    must(db::execute(c,
                     "INSERT OR IGNORE INTO zorv_users (user_id, username, email, origin_email, "
                     "origin_username) VALUES ('u1', 'n', 'e', 'e', 'n')"));
    must(db::execute(c,
                     "INSERT INTO book_series (series_id, user_id, name, hashed_name) "
                     "VALUES ('s1', 'u1', 'n', 'h')"));
    must(db::execute(c, "BEGIN"));
    for (int i = 0; i < kCharacters; ++i) {
      std::string n = std::to_string(i);
      sc::SeriesCharacterPropsPost p;
      p.name = "Aube " + n;
      p.last_name = "Varn-Ostrel";
      p.nickname = "la Grise";
      p.age = 20 + i % 60;
      p.gender = "femme";
      p.species = "humaine";
      p.nationality = "Ostranienne";
      p.status = "vivante";
      p.category = i % 3 == 0 ? "main" : "secondary";
      p.title = "Capitaine de la garde";
      p.image = "characters/aube-" + n + ".png";
      p.role = "Elle tient le port quand tout le monde l'a quitté.";
      p.biography =
          "Née au port d'Ostrane, elle a appris la mer avant de savoir lire; "
          "la guerre l'a faite capitaine à dix-neuf ans.";
      p.history = "Trois campagnes, deux naufrages, une trahison qu'elle ne pardonne pas.";
      p.speech_pattern = "Phrases courtes, jamais de question.";
      p.catchphrase = "On tient.";
      p.residence = "La tour du phare";
      p.notes = "Revoir son arc au tome trois.";
      p.color = "#3a6ea5";
      for (auto* list :
           {&p.physical, &p.psychological, &p.relations, &p.skills, &p.weaknesses, &p.strengths,
            &p.goals, &p.motivations, &p.arc, &p.secrets, &p.fears, &p.flaws, &p.beliefs,
            &p.conflicts, &p.quotes, &p.distinguishing_marks, &p.items, &p.affiliations})
        for (int v = 0; v < kValuesPerKind; ++v)
          list->push_back({"Une ligne de description, numéro " + std::to_string(v) + "."});
      auto id = must(sc::SeriesCharacterService::add_series_character(c, "u1", p, "s1", false));
      if (i == 0) first_character = id;
    }
    must(db::execute(c, "COMMIT"));
  }
};

Library& library() {
  static Library lib;
  return lib;
}

// A statement prepared once for the raw reads; the columns [first, first + count) are decrypted as
// the command decrypts them.
class Raw {
 public:
  Raw(db::Connection& c, const char* sql, int first, int count)
      : cipher_(must(helpers::FieldCipher::for_user("u1"))), first_(first), count_(count) {
    if (sqlite3_prepare_v2(c.raw(), sql, -1, &s_, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(c.raw()));
  }
  ~Raw() { sqlite3_finalize(s_); }
  Raw(const Raw&) = delete;
  Raw& operator=(const Raw&) = delete;

  // Binds the texts, steps through every row and copies each column; answers the rows read.
  size_t read(std::initializer_list<const char*> params) {
    sqlite3_reset(s_);
    int i = 0;
    for (const char* p : params) sqlite3_bind_text(s_, ++i, p, -1, SQLITE_STATIC);
    size_t rows = 0;
    int cols = sqlite3_column_count(s_);
    while (sqlite3_step(s_) == SQLITE_ROW) {
      ++rows;
      for (int col = 0; col < cols; ++col) {
        const unsigned char* t = sqlite3_column_text(s_, col);
        std::string v(t ? reinterpret_cast<const char*>(t) : "",
                      static_cast<size_t>(sqlite3_column_bytes(s_, col)));
        if (col >= first_ && col < first_ + count_) {
          if (!cipher_.decrypt_or_empty_into(std::string_view(v), plain_)) std::abort();
          benchmark::DoNotOptimize(plain_.data());
        }
        benchmark::DoNotOptimize(v.data());
      }
    }
    return rows;
  }

 private:
  sqlite3_stmt* s_ = nullptr;
  helpers::FieldCipher cipher_;
  int first_, count_;
  std::string plain_;
};

void report(benchmark::State& state, double ours, double raw) {
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours / n * 1e3;
  state.counters["raw_ms"] = raw / n * 1e3;
  state.counters["x_raw"] = ours / raw;
}

// get_series_character_list of the series: 500 characters, 19 texts each decrypted.
void GetSeriesCharacterList(benchmark::State& state) {
  Library& lib = library();
  Raw list(lib.store.conn(),
           "SELECT character_id, first_name, last_name, nickname, age, gender, species, "
           "nationality, status, title, category, image, role, biography, history, "
           "speech_pattern, catchphrase, residence, notes, color FROM series_characters "
           "WHERE series_id = ?1 AND +user_id = ?2",
           1, 19);
  double ours = 0, raw = 0;
  size_t listed = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    std::string out =
        call(lib.store, "get_series_character_list", {{"data", {{"seriesId", "s1"}}}});
    auto t1 = Clock::now();
    benchmark::DoNotOptimize(out.data());
    listed = list.read({"s1", "u1"});
    auto t2 = Clock::now();
    ours += seconds(t1 - t0);
    raw += seconds(t2 - t1);
  }
  if (listed != kCharacters) state.SkipWithError("wrong number of characters");
  report(state, ours, raw);
}
BENCHMARK(GetSeriesCharacterList)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// get_series_character_attributes of one character: 90 values among 45,000 rows, each value
// decrypted.
void GetSeriesCharacterAttributes(benchmark::State& state) {
  Library& lib = library();
  // The command's own statement: its index is the character's, not the user's.
  Raw attrs(lib.store.conn(),
            "SELECT attr_id, attribute_name, attribute_value FROM series_characters_attributes "
            "WHERE character_id = ?1 AND +user_id = ?2",
            2, 1);
  const std::string id = lib.first_character;
  double ours = 0, raw = 0;
  size_t listed = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    std::string out =
        call(lib.store, "get_series_character_attributes", {{"data", {{"characterId", id}}}});
    auto t1 = Clock::now();
    benchmark::DoNotOptimize(out.data());
    listed = attrs.read({id.c_str(), "u1"});
    auto t2 = Clock::now();
    ours += seconds(t1 - t0);
    raw += seconds(t2 - t1);
  }
  if (listed != domains::character::kAttributeKinds.size() * kValuesPerKind)
    state.SkipWithError("wrong number of attributes");
  report(state, ours, raw);
}
BENCHMARK(GetSeriesCharacterAttributes)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace
