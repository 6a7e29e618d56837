// What an author feels in the editor of a large library: listing a book's chapters, opening a
// chapter at one of its versions, saving a long chapter. Each command goes through
// dispatch_command (argument reading, session, lock, decryption or encryption, JSON answer) and
// is set beside plain SQLite doing the same statements on the same rows in the same run: the
// ratio is the user counter "x_raw".
//
// Library: 100 books x 60 chapters x 5 versions of a 4,000-word editor document, encrypted as the
// services store them, in a temporary data folder with an in-memory credential store.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "db/sqlite/sqlite.h"
#include "helpers/crypto.h"
#include "helpers/field_cipher.h"
#include "helpers/json_writer.h"
#include "frame/app_state.h"
#include "lib/dispatch.h"
#include "platform/credential_store.h"
#include "platform/memory_credential_store.h"

namespace {

using namespace pennox;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

// The ids, the spread in nth_chapter and the row check in BM_RawGetChapters all derive from these
// sizes: 100 x 60 gives 6,000 chapters and, with five versions each, 30,000 content rows.
constexpr int kBooks = 100;
constexpr int kChaptersPerBook = 60;
// Both save benchmarks write version 6, which is the last one filled (kVersions + 1). With a
// smaller count the raw UPDATE would match no row and abort.
constexpr int kVersions = 5;  // versions 2 to 6
constexpr int kWords = 4000;
const std::string kUser = "bench-user";

// Xorshift generator with a fixed seed, so the documents come out the same in every run and sizes
// stay comparable. The state must never be zero: shifts and xors of zero stay zero.
struct Rng {
  uint64_t s = 0x9e3779b97f4a7c15ULL;
  uint64_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
};

constexpr const char* kVocabulary[] = {"le",     "feu",  "brûlait", "encore",  "sous",     "la",
                                       "pluie",  "fine", "Élise",   "regarda", "l'eau",    "noire",
                                       "du",     "quai", "où",      "dormait", "un",       "secret",
                                       "ancien", "«",    "jamais",  "»",       "dit-elle", "déjà"};

// An editor document of n words in paragraphs of 100, some with an italic run.
Json document(Rng& rng, int n) {
  Json content = Json::array();
  // Whole paragraphs only, so n is rounded up to the next hundred: 4,000 gives 40 paragraphs,
  // 4,050 would give 41.
  for (int done = 0; done < n; done += 100) {
    std::string text;
    for (int i = 0; i < 100; ++i) {
      if (i) text.push_back(' ');
      text += kVocabulary[rng.next() % std::size(kVocabulary)];
    }
    Json runs = Json::array({Json{{"type", "text"}, {"text", text}}});
    // About one paragraph in four gets a second run with a mark, so that the JSON isn't uniform.
    // Its word comes on top of the hundred and isn't counted in kWords.
    if (rng.next() % 4 == 0)
      runs.push_back(
          {{"type", "text"}, {"marks", Json::array({{{"type", "italic"}}})}, {"text", "vite"}});
    content.push_back({{"type", "paragraph"},
                       {"attrs", {{"textAlign", "justify"}, {"indent", 0}}},
                       {"content", std::move(runs)}});
  }
  return {{"type", "doc"}, {"content", std::move(content)}};
}

std::string book_id(int b) {
  return "book-" + std::to_string(b);
}
// Both numbers start at zero, while chapter_order starts at one: chapter_id(3, 7) is "ch-3-7" and
// has order 8. Its content rows add the version, as in "ch-3-7-v2".
std::string chapter_id(int b, int c) {
  return "ch-" + std::to_string(b) + "-" + std::to_string(c);
}

template <class T>
void must(const Result<T>& r, const char* what) {
  // A half-filled library would still give plausible timings, so the first failed statement ends
  // the process.
  if (!r) {
    std::fprintf(stderr, "%s: %s\n", what, r.error().message().c_str());
    std::abort();
  }
}

// The signed-in back end over the library, built once per process.
struct Library {
  std::filesystem::path dir;
  std::unique_ptr<frame::AppState> state;
  Json sample_doc;            // a 4,000-word document, for the save
  std::string sample_cipher;  // its stored form, for the raw write

  Library() {
    char tmpl[] = "/tmp/pennox-chapters-bench-XXXXXX";
    // mkdtemp replaces the X's in place, hence the writable array instead of a pointer to a
    // literal.
    dir = mkdtemp(tmpl);
    // The variable must be set before application_data_dir() is called below, and the credential
    // store must be in place before the first command runs.
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
    platform::set_credential_store(std::make_unique<platform::MemoryCredentialStore>());
    state = std::make_unique<frame::AppState>(frame::application_data_dir());
    // One key serves both sides: db_initialize receives it for the commands, and fill() encrypts
    // with it directly. With two different keys the commands couldn't decrypt the rows that fill()
    // inserts.
    std::string key = helpers::generate_user_key(kUser);
    call("db_initialize", Json{{"userId", kUser}, {"encryptionKey", key}});
    call("init_user", Json{{"data", {{"userId", kUser}}}});
    fill(key);
  }
  ~Library() {
    // The state goes first so that the database is closed before its folder is deleted. The
    // error_code overload keeps remove_all from throwing out of a destructor.
    state.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // Runs one command and returns its JSON. Any failure aborts, since an error answer would
  // otherwise be timed as a very quick success. The invocation only points to args, which lives in
  // this frame until the dispatch has returned.
  std::string call(std::string_view cmd, Json args) {
    lib::Invocation inv{cmd, &args, false};
    lib::Answer ans;
    if (!lib::dispatch_command(*state, inv, ans) || !ans.ok) {
      std::fprintf(stderr, "%.*s failed: %s\n", int(cmd.size()), cmd.data(), ans.json.c_str());
      std::abort();
    }
    // A member of a local isn't moved implicitly; without std::move the whole answer would be
    // copied inside the measured time.
    return std::move(ans.json);
  }

  // The raw baselines prepare their statements on this connection too. A second connection would
  // have its own page cache and settings, and the ratio would then compare more than the code
  // paths.
  db::Connection& conn() {
    auto g = state->db.lock();
    return g->get_connection(kUser).value().get();
  }

  void fill(const std::string& key) {
    auto t0 = Clock::now();
    helpers::FieldCipher cipher(key);
    Rng rng;
    std::vector<std::string> docs;
    // One text per version, shared by all the chapters but encrypted again for each row.
    for (int v = 0; v < kVersions; ++v) docs.push_back(json::dump(document(rng, kWords)));
    // Drawn after the five stored texts from the same generator, so the save brings different
    // words from those fill() stored.
    sample_doc = document(rng, kWords);
    sample_cipher = cipher.encrypt(json::dump(sample_doc)).value();

    db::Connection& c = conn();
    // One transaction for the whole library. Otherwise each of the 36,200 inserts (100 books,
    // 6,000 chapters, 30,000 contents, 100 last-opened rows) would be a commit of its own.
    must(c.execute_batch("BEGIN"), "begin");
    for (int b = 0; b < kBooks; ++b) {
      std::string title = "Livre " + std::to_string(b);
      must(db::execute(c,
                       "INSERT INTO zorv_books (book_id, author_id, title, hashed_title) VALUES "
                       "(?1, ?2, ?3, ?4)",
                       book_id(b), kUser, cipher.encrypt(title).value(), helpers::hash_name(title)),
           "book");
      for (int ch = 0; ch < kChaptersPerBook; ++ch) {
        std::string t = "Chapitre " + std::to_string(ch + 1) + " — l'orage";
        must(db::execute(
                 c,
                 "INSERT INTO book_chapters (chapter_id, author_id, book_id, title, hashed_title, "
                 "words_count, chapter_order, last_update) VALUES (?1,?2,?3,?4,?5,?6,?7,?8)",
                 chapter_id(b, ch), kUser, book_id(b), cipher.encrypt(t).value(),
                 helpers::hash_name(t), int64_t{kWords}, int64_t{ch + 1}, int64_t{1}),
             "chapter");
        for (int v = 0; v < kVersions; ++v) {
          must(db::execute(
                   c,
                   "INSERT INTO book_chapter_content (content_id, chapter_id, author_id, version, "
                   "content, words_count, last_update) VALUES (?1,?2,?3,?4,?5,?6,?7)",
                   chapter_id(b, ch) + "-v" + std::to_string(v + 2), chapter_id(b, ch), kUser,
                   int64_t{v + 2}, cipher.encrypt(docs[v]).value(), int64_t{kWords}, int64_t{1}),
               "content");
        }
      }
      // Each book has been opened once, so reopening updates its last-opened row.
      must(db::execute(c,
                       "INSERT INTO user_last_chapter (user_id, book_id, chapter_id, version) "
                       "VALUES (?1,?2,?3,2)",
                       kUser, book_id(b), chapter_id(b, 0)),
           "last chapter");
    }
    must(c.execute_batch("COMMIT"), "commit");
    std::fprintf(
        stderr,
        "library: %d books, %d chapters, %d versions of %zu bytes stored as %zu, built in %.1f s\n",
        kBooks, kBooks * kChaptersPerBook, kBooks * kChaptersPerBook * kVersions, docs[0].size(),
        sample_cipher.size(), std::chrono::duration<double>(Clock::now() - t0).count());
  }
};

// Built at the first call, which the benchmarks make before their loop, so the filling is never
// part of a measured time.
Library& library() {
  static Library lib;
  return lib;
}

// Mean seconds per call: wall time, and the thread's CPU time (which leaves out the time spent
// waiting for the disk to confirm a commit, the noisiest part of a write).
struct Mean {
  double wall = 0;
  double cpu = 0;
};

// Counts the calling thread alone: work that a command handed to another thread would show in the
// wall time but not here.
double thread_cpu_seconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Measures one call: its wall time becomes the iteration's time.
struct CallTimer {
  Clock::time_point wall0 = Clock::now();
  double cpu0 = thread_cpu_seconds();
  void stop(benchmark::State& s, Mean& sum) {
    double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    sum.cpu += thread_cpu_seconds() - cpu0;
    sum.wall += wall;
    // The benchmarks here are registered with UseManualTime, so this value is what the library
    // reports and uses to decide how many iterations to run.
    s.SetIterationTime(wall);
  }
};

// A loop that made no call gives zeros instead of a division by zero.
Mean average(Mean sum, int64_t n) {
  return n ? Mean{sum.wall / double(n), sum.cpu / double(n)} : Mean{};
}

// Per-call times of each raw baseline, for the command benchmarks that follow it.
std::map<std::string, Mean>& raw_times() {
  // Filled by the raw benchmarks and read by report_ratio and BM_GetWholeChapter. The library may
  // run a benchmark function several times while it looks for an iteration count; each run
  // overwrites the entry, so the last one stands.
  static std::map<std::string, Mean> m;
  return m;
}

template <class Fn>
Mean timed_loop(benchmark::State& s, Fn&& fn) {
  // Calls fn with 0, 1, 2 and so on, and times everything fn does, including building ids and
  // arguments. A benchmark that must leave its preparation out needs its own loop, as
  // BM_SaveChapterContent has.
  Mean sum;
  int64_t n = 0;
  for (auto _ : s) {
    CallTimer t;
    fn(n);
    t.stop(s, sum);
    ++n;
  }
  return average(sum, n);
}

// x_raw: wall time over the baseline's; x_raw_cpu: the same for CPU time.
void report_ratio(benchmark::State& s, const std::string& raw, Mean mean) {
  auto it = raw_times().find(raw);
  // When the baseline was filtered out on the command line there is nothing to divide by, and the
  // counters are left out.
  if (it == raw_times().end() || it->second.wall <= 0) return;
  s.counters["raw_us"] = it->second.wall * 1e6;
  // A command at 150 us over a baseline at 50 us gives 3.
  s.counters["x_raw"] = mean.wall / it->second.wall;
  if (it->second.cpu > 0) s.counters["x_raw_cpu"] = mean.cpu / it->second.cpu;
}

// Row reads as the repositories do them: texts copied out, integers read.
std::string text_col(sqlite3_stmt* st, int i) {
  // The text is fetched before its byte count, the order SQLite asks for, since fetching may
  // convert the value. The pointer dies at the next step or reset, hence the copy; NULL becomes an
  // empty string.
  auto p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
  return p ? std::string(p, size_t(sqlite3_column_bytes(st, i))) : std::string();
}

// Owns a prepared statement and finalizes it once. Pass it by reference: a copy would finalize the
// same handle again.
struct RawStatement {
  sqlite3_stmt* st = nullptr;
  RawStatement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "prepare: %s\n", sqlite3_errmsg(db));
      std::abort();
    }
  }
  ~RawStatement() { sqlite3_finalize(st); }
  void bind(int i, const std::string& v) {
    // SQLITE_STATIC means SQLite keeps the pointer and copies nothing, so the string must stay
    // alive and unchanged until done(). This is why callers keep their ids in named variables.
    sqlite3_bind_text(st, i, v.data(), int(v.size()), SQLITE_STATIC);
  }
  void bind(int i, int64_t v) { sqlite3_bind_int64(st, i, v); }
  void done() {
    // Without the reset the next bind would be refused, as a statement can't be rebound while it
    // is being stepped. Clearing then drops the pointers to the caller's strings.
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
  }
};

// ---- get_chapters ----------------------------------------------------------------------------

void BM_RawGetChapters(benchmark::State& s) {
  Library& l = library();
  RawStatement q(l.conn().raw(),
                 "SELECT chapter_id, title, chapter_order FROM book_chapters WHERE book_id=?1 AND "
                 "author_id=?2 ORDER BY chapter_order");
  Mean mean = timed_loop(s, [&](int64_t n) {
    std::string book = book_id(int(n % kBooks));
    q.bind(1, book);
    q.bind(2, kUser);
    size_t rows = 0;
    while (sqlite3_step(q.st) == SQLITE_ROW) {
      std::string id = text_col(q.st, 0), title = text_col(q.st, 1);
      int64_t order = sqlite3_column_int64(q.st, 2);
      benchmark::DoNotOptimize(order);
      benchmark::DoNotOptimize(id);
      benchmark::DoNotOptimize(title);
      ++rows;
    }
    q.done();
    // Proves that the query found the filled book; an empty result would make a very fast and
    // meaningless baseline.
    if (rows != kChaptersPerBook) std::abort();
  });
  raw_times()["get_chapters"] = mean;
}

void BM_GetChapters(benchmark::State& s) {
  Library& l = library();
  Mean mean = timed_loop(s, [&](int64_t n) {
    Json args{{"bookId", book_id(int(n % kBooks))}};
    std::string out = l.call("get_chapters", std::move(args));
    benchmark::DoNotOptimize(out);
  });
  report_ratio(s, "get_chapters", mean);
}

// ---- get_whole_chapter -----------------------------------------------------------------------

// The n-th opening: a chapter and version spread over the whole library.
std::pair<int, int> nth_chapter(int64_t n) {
  // 7919 is prime and doesn't divide 6,000, so 6,000 successive n reach every chapter once, in
  // scattered order. For n = 1, k is 1,919: book 31, chapter 59. The raw and command loops both
  // count from zero and thus open the same sequence.
  int64_t k = (n * 7919) % (kBooks * kChaptersPerBook);
  return {int(k / kChaptersPerBook), int(k % kChaptersPerBook)};
}

constexpr const char* kWholeSql =
    "SELECT chapter.chapter_id as chapter_id, chapter.title as title, chapter.chapter_order, "
    "chapter.words_count, content.content AS content, content.version as version FROM "
    "book_chapters AS chapter LEFT JOIN book_chapter_content AS content ON content.chapter_id = "
    "chapter.chapter_id AND content.version = ?1 WHERE chapter.chapter_id = ?2 AND "
    "chapter.author_id = ?3";

// The caller's id may be a temporary: the statement is reset and its bindings cleared before this
// returns.
void raw_whole_read(RawStatement& q, const std::string& id, int64_t version) {
  q.bind(1, version);
  q.bind(2, id);
  q.bind(3, kUser);
  if (sqlite3_step(q.st) != SQLITE_ROW) std::abort();
  std::string cid = text_col(q.st, 0), title = text_col(q.st, 1), content = text_col(q.st, 4);
  int64_t order = sqlite3_column_int64(q.st, 2), words = sqlite3_column_int64(q.st, 3),
          v = sqlite3_column_int64(q.st, 5);
  benchmark::DoNotOptimize(cid);
  benchmark::DoNotOptimize(title);
  benchmark::DoNotOptimize(content);
  benchmark::DoNotOptimize(order + words + v);
  // The LEFT JOIN returns a chapter even when it lacks the asked version, with NULL content read
  // as empty. The size check catches that case.
  if (content.size() < 1000) std::abort();
  q.done();
}

void BM_RawGetWholeChapterRead(benchmark::State& s) {
  Library& l = library();
  RawStatement q(l.conn().raw(), kWholeSql);
  Mean mean = timed_loop(s, [&](int64_t n) {
    auto [b, c] = nth_chapter(n);
    raw_whole_read(q, chapter_id(b, c), 2 + n % kVersions);
  });
  raw_times()["get_whole_chapter read"] = mean;
}

// The command also remembers the opened chapter: the same read plus the same UPDATE, committed.
void BM_RawGetWholeChapterReadAndRemember(benchmark::State& s) {
  Library& l = library();
  sqlite3* db = l.conn().raw();
  RawStatement q(db, kWholeSql);
  RawStatement u(
      db, "UPDATE user_last_chapter SET chapter_id=?1, version=?2 WHERE user_id=?3 AND book_id=?4");
  Mean mean = timed_loop(s, [&](int64_t n) {
    auto [b, c] = nth_chapter(n);
    std::string id = chapter_id(b, c), book = book_id(b);
    int64_t version = 2 + n % kVersions;
    raw_whole_read(q, id, version);
    u.bind(1, id);
    u.bind(2, version);
    u.bind(3, kUser);
    u.bind(4, book);
    // There is no BEGIN, so SQLite commits this UPDATE by itself and every iteration pays for a
    // commit.
    if (sqlite3_step(u.st) != SQLITE_DONE) std::abort();
    u.done();
  });
  raw_times()["get_whole_chapter"] = mean;
}

void BM_GetWholeChapter(benchmark::State& s) {
  Library& l = library();
  Mean mean = timed_loop(s, [&](int64_t n) {
    auto [b, c] = nth_chapter(n);
    Json args{{"data",
               {{"id", chapter_id(b, c)}, {"version", 2 + n % kVersions}, {"bookId", book_id(b)}}}};
    std::string out = l.call("get_whole_chapter", std::move(args));
    benchmark::DoNotOptimize(out);
  });
  report_ratio(s, "get_whole_chapter", mean);
  // Second ratio, against the read alone: it shows what an opening costs beside a baseline that
  // neither updates nor commits.
  auto read = raw_times().find("get_whole_chapter read");
  if (read != raw_times().end()) s.counters["x_raw_read_only"] = mean.wall / read->second.wall;
}

// ---- save_chapter_content --------------------------------------------------------------------

// The same bytes written to the same row, in one transaction.
void BM_RawSaveChapterContent(benchmark::State& s) {
  Library& l = library();
  sqlite3* db = l.conn().raw();
  RawStatement u(db,
                 "UPDATE book_chapter_content SET content=?1, words_count=?2, last_update=?3 "
                 "WHERE chapter_id=?4 AND author_id=?5 AND version=?6");
  Mean mean = timed_loop(s, [&](int64_t n) {
    auto [b, c] = nth_chapter(n);
    std::string id = chapter_id(b, c);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    u.bind(1, l.sample_cipher);
    u.bind(2, int64_t{kWords});
    u.bind(3, int64_t{2});
    u.bind(4, id);
    u.bind(5, kUser);
    u.bind(6, int64_t{6});
    // Exactly one row must change; an UPDATE that matches nothing also ends with SQLITE_DONE.
    if (sqlite3_step(u.st) != SQLITE_DONE || sqlite3_changes(db) != 1) std::abort();
    u.done();
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
  });
  raw_times()["save_chapter_content"] = mean;
}

void BM_SaveChapterContent(benchmark::State& s) {
  Library& l = library();
  Mean sum;
  int64_t n = 0;
  for (auto _ : s) {
    auto [b, c] = nth_chapter(n);
    // The shell hands the arguments over parsed; building them is not the command's work.
    Json args{{"data",
               {{"chapterId", chapter_id(b, c)},
                {"version", 6},
                {"content", l.sample_doc},
                {"totalWordCount", kWords}}}};
    // Started after the arguments are built, because copying the 4,000-word document into them
    // would otherwise count as part of the save.
    CallTimer t;
    std::string out = l.call("save_chapter_content", std::move(args));
    t.stop(s, sum);
    benchmark::DoNotOptimize(out);
    ++n;
  }
  report_ratio(s, "save_chapter_content", average(sum, n));
}

}  // namespace

// Keep each raw benchmark above its command. They run in the order of registration, and
// report_ratio finds only baselines that have already finished.
BENCHMARK(BM_RawGetChapters)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetChapters)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawGetWholeChapterRead)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawGetWholeChapterReadAndRemember)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetWholeChapter)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawSaveChapterContent)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveChapterContent)->UseManualTime()->Unit(benchmark::kMicrosecond);
