// The commands as the user meets them: with the system's secret service (run inside
// scripts/with-test-keyring: a private bus with gnome-keyring) beside the in-memory store, in one
// run. Each iteration makes a block of calls with the in-memory store, then the same block with
// the secret service; the store is switched between blocks (one untimed call after each switch
// lets the new store's key be read, as the first command of a session does). The counter
// x_memory is the secret service's time over the in-memory store's (the target is 1.1 or below).
//
// Library: one book of 30 chapters with a 4,000-word version 2 each, 100 characters.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "db/sqlite/sqlite.h"
#include "helpers/credentials.h"
#include "helpers/crypto.h"
#include "helpers/field_cipher.h"
#include "frame/app_state.h"
#include "lib/dispatch.h"
#include "platform/credential_store.h"
#include "platform/memory_credential_store.h"

namespace {

using namespace pennox;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

constexpr int kChapters = 30;
constexpr int kCharacters = 100;
// Blocks of 20 over 30 chapters: the first iteration uses chapters 0 to 19, the second 20 to 29
// and then 0 to 9.
constexpr int kBlock = 20;
const std::string kUser = "keyring-bench-user";
const std::string kBook = "book-1";

// Written in paragraphs of 100 words, rounding up: 4,000 words make 40 paragraphs, and 4,050 would
// make 41.
Json document(int words) {
  Json content = Json::array();
  for (int done = 0; done < words; done += 100) {
    std::string text;
    for (int i = 0; i < 100; ++i) text += i ? " mot" : "Mot";
    content.push_back({{"type", "paragraph"},
                       {"content", Json::array({Json{{"type", "text"}, {"text", text}}})}});
  }
  return {{"type", "doc"}, {"content", std::move(content)}};
}

// Gives the value or ends the program with the error's message. The void case is split off because
// there is no value to move out.
template <class T>
T must(Result<T> r) {
  if (!r) {
    std::fprintf(stderr, "%s\n", r.error().message().c_str());
    std::abort();
  }
  if constexpr (!std::is_void_v<T>) return std::move(*r);
}

struct Library {
  std::filesystem::path dir;
  std::unique_ptr<frame::AppState> state;
  std::unique_ptr<platform::CredentialStore> memory;  // while the secret service is installed
  // Tells whether the key could be stored in the secret service; when false, compare() skips the
  // benchmarks and the destructor has no entry to remove.
  bool keyring = false;
  Json doc = document(4000);

  Library() {
    char tmpl[] = "/tmp/pennox-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    // Set before application_data_dir() is asked below, so that the data lands in the temporary
    // folder and not in the user's own.
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
    state = std::make_unique<frame::AppState>(frame::application_data_dir());
    const std::string key = helpers::generate_user_key(kUser);
    // The secret service when there is one; the key goes to both stores.
    platform::set_credential_store(nullptr);
    keyring = helpers::store_user_encryption_key(kUser, key).has_value();
    auto mem = std::make_unique<platform::MemoryCredentialStore>();
    // The same key under the same entry in both stores: after a switch the data written earlier
    // can still be decrypted.
    must(mem->write(helpers::encryption_key_entry(kUser), key));
    memory = std::move(mem);
    // From here the library is built with the in-memory store; the key is already in it when the
    // first command runs.
    use_memory();
    call("db_initialize", {{"userId", kUser}, {"encryptionKey", key}});
    call("init_user", {{"data", {{"userId", kUser}}}});
    fill();
  }
  ~Library() {
    // The state goes first, so that its database is released before the folder is deleted.
    state.reset();
    if (keyring) {
      // The in-memory store is normally the installed one here, so without this switch the removal
      // below would miss the secret service, whose entry can outlast this process.
      use_keyring();
      (void)platform::credential_store().remove(helpers::encryption_key_entry(kUser));
    }
    platform::set_credential_store(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  void use_memory() {
    // An empty pointer means the in-memory store is already installed; passing it on would put the
    // default store back instead.
    if (memory) platform::set_credential_store(std::move(memory));
  }
  void use_keyring() {
    // Installing nullptr hands back the store in use, which is kept here with its key for the next
    // use_memory(). A second call in a row does nothing, or it would overwrite that store.
    if (!memory) memory = platform::set_credential_store(nullptr);
  }

  std::string call(std::string_view cmd, Json args) {
    // The invocation points at args, which is a by-value parameter so that it lives until the
    // command has returned.
    lib::Invocation inv{cmd, &args, false};
    lib::Answer ans;
    if (!lib::dispatch_command(*state, inv, ans) || !ans.ok) {
      std::fprintf(stderr, "%.*s failed: %s\n", int(cmd.size()), cmd.data(), ans.json.c_str());
      std::abort();
    }
    return std::move(ans.json);
  }

  // The lock lasts to the end of this statement, while callers go on using the reference; it must
  // not be used once state is reset.
  db::Connection& conn() { return must(state->db.lock()->get_connection(kUser)).get(); }

  void fill() {
    db::Connection& c = conn();
    // These rows are inserted by SQL, past the commands, so their texts are encrypted here with
    // the user's cipher for the commands to read back.
    auto k = must(helpers::FieldCipher::for_user(kUser));
    auto enc = [&](const std::string& s) { return must(k.encrypt(s)); };
    must(db::execute(c,
                     "INSERT INTO zorv_books (book_id, author_id, title, hashed_title) "
                     "VALUES (?1, ?2, ?3, 'h')",
                     kBook, kUser, enc("Le livre")));
    for (int i = 0; i < kChapters; ++i)
      must(db::execute(c,
                       "INSERT INTO book_chapters (chapter_id, book_id, author_id, title, "
                       "words_count, chapter_order) VALUES (?1, ?2, ?3, ?4, 4000, ?5)",
                       chapter(i), kBook, kUser, enc("Chapitre " + std::to_string(i)), i + 1));
    for (int i = 0; i < kCharacters; ++i)
      must(db::execute(c,
                       "INSERT INTO book_characters (character_id, book_id, user_id, first_name, "
                       "last_name, category, role, biography) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
                       "?8)",
                       "c" + std::to_string(i), kBook, kUser, enc("Aube"), enc("Varn"),
                       enc("principal"), enc("Elle tient le port."),
                       enc("Née au port, elle apprend la mer avant de savoir lire.")));
    // Content goes through the real command, once the chapter rows above exist.
    for (int i = 0; i < kChapters; ++i) save(i);
  }

  static std::string chapter(int i) { return "ch-" + std::to_string(i); }
  // The arguments copy the 4,000-word document on each call, a cost that is the same with both
  // stores and so draws x_memory slightly towards 1.
  void save(int i) {
    call("save_chapter_content", {{"data",
                                   {{"chapterId", chapter(i)},
                                    {"version", 2},
                                    {"content", doc},
                                    {"totalWordCount", 4000}}}});
  }
};

Library& library() {
  static Library lib;
  return lib;
}

template <class Call>
void compare(benchmark::State& state, Call&& one) {
  // The first benchmark to get here builds the library, before its timed loop; the others share
  // it.
  Library& lib = library();
  if (!lib.keyring) {
    state.SkipWithError("no secret service: run inside scripts/with-test-keyring");
    return;
  }
  double mem = 0, ring = 0;
  int n = 0;
  auto block = [&](double& sum) {
    one(lib, n);  // the first call after a switch reads the key
    auto t0 = Clock::now();
    for (int i = 0; i < kBlock; ++i) one(lib, n + i);
    sum += std::chrono::duration<double>(Clock::now() - t0).count();
  };
  for (auto _ : state) {
    lib.use_memory();
    block(mem);
    lib.use_keyring();
    block(ring);
    // Moves on after both blocks, so the two stores are timed on the same chapters.
    n += kBlock;
  }
  // Leaves the in-memory store installed, the state the next benchmark starts from.
  lib.use_memory();
  // Ten iterations make 200 timed calls per store: totals of 0.030 s and 0.033 s give 150 µs, 165
  // µs and a ratio of 1.1.
  const double calls = double(state.iterations()) * kBlock;
  state.counters["memory_us"] = mem / calls * 1e6;
  state.counters["keyring_us"] = ring / calls * 1e6;
  state.counters["x_memory"] = ring / mem;
}

void GetBooks(benchmark::State& s) {
  compare(s, [](Library& l, int) { benchmark::DoNotOptimize(l.call("get_books", Json::object())); });
}
void GetWholeChapter(benchmark::State& s) {
  compare(s, [](Library& l, int n) {
    benchmark::DoNotOptimize(l.call(
        "get_whole_chapter",
        {{"data", {{"id", Library::chapter(n % kChapters)}, {"version", 2}, {"bookId", kBook}}}}));
  });
}
void SaveChapterContent(benchmark::State& s) {
  compare(s, [](Library& l, int n) { l.save(n % kChapters); });
}
void GetCharacterList(benchmark::State& s) {
  compare(s, [](Library& l, int) {
    benchmark::DoNotOptimize(l.call("get_character_list", {{"data", {{"bookId", kBook}}}}));
  });
}

// The library's own time column covers both blocks, the switches and the untimed calls; the cost
// of one call is in the counters.
BENCHMARK(GetBooks)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK(GetWholeChapter)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK(SaveChapterContent)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK(GetCharacterList)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

}  // namespace
