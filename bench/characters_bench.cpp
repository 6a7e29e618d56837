// A book of 500 characters, each with 18 attribute kinds of 5 entries: the character list and one
// character's form (its grouped attributes) through dispatch_command, beside the raw SQLite read
// of the same rows (prepared statement, step, column reads) with the same decryptions, in the same
// iteration. The counter x_raw is our time over the raw read's (the target is 3 or below).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "db/sqlite/sqlite.h"
#include "domains/character/kinds.h"
#include "helpers/crypto.h"
#include "helpers/field_cipher.h"
#include "frame/app_state.h"
#include "lib/dispatch.h"
#include "platform/credential_store.h"
#include "platform/memory_credential_store.h"

namespace {

using namespace pennox;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr int kCharacters = 500;
// With the 18 kinds this makes 90 attribute rows per character, the number CharacterForm reads,
// and 45,000 in the whole book.
constexpr int kEntriesPerKind = 5;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A signed-in user "u1" whose book "b1" holds the characters, in a temporary data folder.
class Library {
 public:
  Library() {
    char tmpl[] = "/tmp/pennox-bench-XXXXXX";
    dir_ = mkdtemp(tmpl);
    setenv("XDG_DATA_HOME", dir_.c_str(), 1);
    platform::set_credential_store(std::make_unique<platform::MemoryCredentialStore>());
    state_ = std::make_unique<frame::AppState>(frame::application_data_dir());
    call("db_initialize", {{"userId", "u1"}, {"encryptionKey", helpers::generate_user_key("u1")}});
    call("init_user", {{"data", {{"userId", "u1"}}}});
    // Inserted directly, with a title and hash in clear: the two raw SELECTs below never touch
    // this table, and the characters only need a book to belong to.
    db::execute(conn(),
                "INSERT INTO zorv_books (book_id, author_id, title, hashed_title) "
                "VALUES ('b1', 'u1', 't', 'h')")
        .value();
    // The characters go through the real command, so their rows are encrypted and stored exactly
    // as the application does it. This setup is slow but lies outside the measured loops.
    for (int i = 0; i < kCharacters; ++i) call("create_character", create_args(i));
  }
  ~Library() {
    // The state is destroyed while the credential store is still installed, and before the folder
    // with its database is removed.
    state_.reset();
    platform::set_credential_store(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  lib::Answer call(std::string_view cmd, Json args) {
    lib::Invocation inv{cmd, &args, false};
    lib::Answer ans;
    lib::dispatch_command(*state_, inv, ans);
    if (!ans.ok) {
      std::fprintf(stderr, "%.*s failed: %s\n", static_cast<int>(cmd.size()), cmd.data(), ans.json.c_str());
      std::abort();
    }
    return ans;
  }

  db::Connection& conn() { return state_->db.lock()->get_connection("u1").value().get(); }

 private:
  static Json create_args(int i) {
    std::string n = std::to_string(i);
    // The remainders vary the rows while keeping them the same in every run. Character 250 is 30
    // years old (20 + 250 % 60), "secondaire", and has an empty status; only every seventh
    // character has one filled in, so empty fields are measured too.
    Json f = {{"name", "Personnage " + n},
              {"lastName", "de la Tour-" + n},
              {"nickname", "Surnom " + n},
              {"age", 20 + i % 60},
              {"gender", "femme"},
              {"species", "humaine"},
              {"nationality", "valoisienne"},
              {"status", i % 7 ? "" : "morte"},
              {"category", i % 3 ? "secondaire" : "principal"},
              {"title", "Capitaine"},
              {"image", "https://example.org/portraits/" + n + ".png"},
              {"role", "Elle mène l'expédition vers le nord et doute de chacun."},
              {"biography", "Née au port de Valois, elle apprend la mer avant de savoir lire. " + n},
              {"history", "Trois naufrages, une mutinerie, un traité signé à contrecœur."},
              {"speechPattern", "phrases courtes, jurons de marin"},
              {"catchphrase", "« Tant que le vent tient. »"},
              {"residence", "Valois, quartier des quais"},
              {"notes", "revoir son arc au tome deux"},
              {"color", "#7a3e9d"}};
    for (auto kind : domains::character::kAttributeKinds) {
      Json list = Json::array();
      for (int e = 0; e < kEntriesPerKind; ++e)
        list.push_back({{"name", std::string(kind) + " : une entrée de quelques mots " + std::to_string(e)}});
      f[std::string(kind)] = std::move(list);
    }
    return {{"data", {{"character", f}, {"bookId", "b1"}, {"id", "c" + n}}}};
  }

  std::filesystem::path dir_;
  std::unique_ptr<frame::AppState> state_;
};

Library& library() {
  static Library lib;
  return lib;
}

// The raw read: the same SELECT on the same connection, every column copied out, the columns
// from `first_encrypted` up to `columns` decrypted as the command decrypts them (empty or NULL read
// as empty), nothing written as JSON.
size_t raw_read(sqlite3_stmt* st, const std::string& param, const std::string& user, int columns,
                const helpers::FieldCipher& cipher, int first_encrypted, int encrypted) {
  // The strings are bound without a copy, so the caller must keep param and user alive for as long
  // as the statement may be stepped.
  sqlite3_bind_text(st, 1, param.data(), static_cast<int>(param.size()), SQLITE_STATIC);
  sqlite3_bind_text(st, 2, user.data(), static_cast<int>(user.size()), SQLITE_STATIC);
  size_t bytes = 0;
  // Kept outside the loops so that the decryptions can reuse one buffer instead of allocating for
  // each column.
  std::string plain;
  while (sqlite3_step(st) == SQLITE_ROW) {
    for (int c = 0; c < columns; ++c) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
      std::string v = text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(st, c))) : std::string();
      // The encrypted columns form one block. For the list, first_encrypted 1 and encrypted 19
      // mean columns 1 to 19; the ids in columns 0 and 20 are only copied.
      if (c >= first_encrypted && c < first_encrypted + encrypted) {
        if (!cipher.decrypt_or_empty_into(std::string_view(v), plain)) std::abort();
        bytes += plain.size();
        benchmark::DoNotOptimize(plain.data());
      }
      bytes += v.size();
      benchmark::DoNotOptimize(v.data());
    }
  }
  // Makes the statement ready for the binds of the next iteration, which replace the old values.
  sqlite3_reset(st);
  return bytes;
}

// Times the command and the raw read one after the other within each iteration, so that a slow
// moment of the machine tends to weigh on both. The column numbers must follow the SELECT in sql.
void compare(benchmark::State& state, std::string_view cmd, const Json& args, const char* sql,
             const std::string& param, int columns, int first_encrypted, int encrypted) {
  Library& lib = library();
  // Fetched once, before the loop: the raw side pays for decrypting but not for finding the key.
  auto cipher = helpers::FieldCipher::for_user("u1");
  if (!cipher) std::abort();
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(lib.conn().raw(), sql, -1, &st, nullptr) != SQLITE_OK) std::abort();
  const std::string user = "u1";
  double ours = 0, raw = 0;
  size_t answer_bytes = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    // The call takes its arguments by value, so copying this small JSON is part of our time.
    lib::Answer ans = lib.call(cmd, args);
    auto t1 = Clock::now();
    benchmark::DoNotOptimize(ans.json.data());
    size_t bytes = raw_read(st, param, user, columns, *cipher, first_encrypted, encrypted);
    // The middle reading closes one span and opens the next. The answer is freed at the end of the
    // iteration, outside both spans.
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(bytes);
    answer_bytes = ans.json.size();
    ours += seconds(t1 - t0);
    raw += seconds(t2 - t1);
  }
  sqlite3_finalize(st);
  const double n = static_cast<double>(state.iterations());
  // Read these counters for the command's cost: the time that the library itself reports for an
  // iteration covers the command and the raw read together.
  state.counters["ours_us"] = ours / n * 1e6;
  state.counters["raw_us"] = raw / n * 1e6;
  state.counters["x_raw"] = ours / raw;
  state.counters["answer_kB"] = static_cast<double>(answer_bytes) / 1e3;
}

// Lists all 500 characters. The statement returns 21 columns, of which the 19 between the two ids
// are encrypted.
void CharacterList(benchmark::State& state) {
  compare(state, "get_character_list", {{"data", {{"bookId", "b1"}}}},
          "SELECT character_id, first_name, last_name, nickname, age, gender, species, nationality, "
          "status, title, category, image, role, biography, history, speech_pattern, catchphrase, "
          "residence, notes, color, series_character_id FROM book_characters WHERE book_id=?1 AND "
          "user_id=?2",
          "b1", 21, 1, 19);
}

// One character from the middle of the book; "c250" exists as long as kCharacters is above 250.
// Column 0 is the id, and the name and value after it are encrypted.
void CharacterForm(benchmark::State& state) {
  compare(state, "get_character_attributes", {{"data", {{"characterId", "c250"}}}},
          "SELECT attr_id, attribute_name, attribute_value FROM book_characters_attributes WHERE "
          "character_id=?1 AND user_id=?2",
          "c250", 3, 1, 2);
}

// The two seconds include the raw reads, so the command itself gets only its share of them.
BENCHMARK(CharacterList)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(CharacterForm)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
