// What an author feels on the home screen and the story plan of a large library: listing the
// books (get_books) and opening one book's story tree (get_book_story). Each iteration makes the
// call through dispatch_command (argument reading, session, lock, decryption, JSON answer) and
// then the raw SQLite read of the same rows with the same statements (prepared once, step,
// column reads, no decryption); the counter x_raw is our time over the raw time.
//
// Library: 100 books x 60 chapters, each chapter linked once to the story (acts 1, 4, 5 directly,
// act 2 through one of 6 incidents, act 3 through one of 6 plot points) and every fifth chapter a
// second time to act 4; 5 issues and 3 act summaries per book. Every text is encrypted as the
// services store it, in a temporary data folder with an in-memory credential store.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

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

constexpr int kBooks = 100;
// Tied to fill(), where 12 chapters make an act, so 60 give exactly acts 1 to 5, and to the 72
// links GetBookStory expects.
constexpr int kChapters = 60;
// One number serves both tables because plot point i is linked to incident i.
constexpr int kElements = 6;  // incidents and plot points per book
constexpr int kIssues = 5;
const std::string kUser = "u1";

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Unwraps a result or throws its error text. The constexpr test lets the same template serve
// Result<void>, which has no value to move out.
template <class T>
T must(Result<T> r) {
  if (!r) throw std::runtime_error(r.error().message());
  if constexpr (!std::is_void_v<T>) return std::move(*r);
}

// Throws both when dispatch_command answers false and when the answer itself is not ok, so a
// failed call cannot pass for a fast one. The text is moved out explicitly because a member of a
// local is not moved by a plain return.
std::string call(frame::AppState& st, std::string_view cmd, nlohmann::json args) {
  lib::Invocation inv{cmd, &args, false};
  lib::Answer ans;
  if (!lib::dispatch_command(st, inv, ans) || !ans.ok)
    throw std::runtime_error(std::string(cmd) + " failed: " + ans.json);
  return std::move(ans.json);
}

std::string n(int i) {
  return std::to_string(i);
}
// Starting at 1000 keeps the ids equally long, book-1000 to book-1099, so their order as text is
// also their order as numbers.
std::string book_id(int b) {
  return "book-" + n(1000 + b);
}

struct Library {
  std::filesystem::path dir;
  std::unique_ptr<frame::AppState> state;

  Library() {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/pennox-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    // Has to be set before application_data_dir() is asked below, so that the data folder lies in
    // the temporary one.
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
    // Installed before db_initialize hands over the key, so that the benchmark does not touch the
    // desktop's own key storage.
    platform::set_credential_store(std::make_unique<platform::MemoryCredentialStore>());
    state = std::make_unique<frame::AppState>(frame::application_data_dir());
    // The order is fixed: the database is opened with its key, then the user is created, and only
    // then can fill() ask for the connection and the user's cipher.
    call(*state, "db_initialize",
         {{"userId", kUser}, {"encryptionKey", helpers::generate_user_key(kUser)}});
    call(*state, "init_user", {{"data", {{"userId", kUser}}}});
    fill();
  }
  ~Library() {
    // The state goes first, so the database is no longer in use when its folder is removed. The
    // error_code form of remove_all reports a failure without throwing, which a destructor must
    // not do.
    state.reset();
    platform::set_credential_store(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // The lock is held only while the connection is looked up, so later commands can take it
  // themselves. The reference stays in use afterwards, which suits the single thread of these
  // benchmarks.
  db::Connection& conn() { return must(state->db.lock()->get_connection(kUser)).get(); }

  void fill() {
    db::Connection& c = conn();
    auto cipher = must(helpers::FieldCipher::for_user(kUser));
    auto enc = [&](const std::string& s) { return must(cipher.encrypt(s)); };
    // One transaction for the whole library: 153 rows a book (1 book, 12 elements, 5 issues, 3
    // summaries, 60 chapters, 72 links), 15,300 in all. Committing them one by one would make the
    // setup very slow.
    must(c.execute_batch("BEGIN"));
    for (int b = 0; b < kBooks; ++b) {
      const std::string id = book_id(b);
      const std::string title = "Les Chroniques du quai " + n(b);
      // The title is stored twice, encrypted for reading and hashed by hash_name(). The subtitle
      // is treated the same way.
      must(db::execute(
          c,
          "INSERT INTO zorv_books (book_id, author_id, title, hashed_title, sub_title, "
          "hashed_sub_title, summary, serie_id, desired_release_date, desired_word_count, "
          "last_update) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 0, '2030-06-01', 90000, 1)",
          id, kUser, enc(title), helpers::hash_name(title), enc("Tome " + n(b)),
          helpers::hash_name("Tome " + n(b)),
          enc("Une ville au bord de l'eau, une lettre jamais envoyée, et ceux qui la cherchent.")));
      for (int i = 0; i < kElements; ++i) {
        // The hashed title is a fixed 'h' here, as in the issues and chapters below; the raw reads
        // do not select that column.
        must(db::execute(
            c,
            "INSERT INTO book_incidents (incident_id, author_id, book_id, title, hashed_title, "
            "summary) VALUES (?1, ?2, ?3, ?4, 'h', ?5)",
            id + "-in" + n(i), kUser, id, enc("Incident " + n(i)),
            enc("Ce que ce tournant change pour l'héroïne.")));
        // Point i names incident i, which was inserted just before it, so the reference has its
        // target.
        must(db::execute(
            c,
            "INSERT INTO book_plot_points (plot_point_id, title, hashed_title, summary, "
            "linked_incident_id, author_id, book_id) VALUES (?1, ?2, 'h', ?3, ?4, ?5, ?6)",
            id + "-pp" + n(i), enc("Point " + n(i)), enc("La révélation au phare."),
            id + "-in" + n(i), kUser, id));
      }
      for (int i = 0; i < kIssues; ++i)
        must(db::execute(
            c,
            "INSERT INTO book_issues (issue_id, author_id, book_id, name, hashed_issue_name) "
            "VALUES (?1, ?2, ?3, ?4, 'h')",
            id + "-is" + n(i), kUser, id, enc("Qui a écrit la lettre " + n(i) + " ?")));
      // Acts 2 and 3 get no summary row, which makes the 3 summaries per book that GetBookStory
      // counts.
      for (int act : {1, 4, 5})
        must(db::execute(
            c,
            "INSERT INTO book_act_summaries (act_sum_id, book_id, user_id, act_index, summary) "
            "VALUES (?1, ?2, ?3, ?4, ?5)",
            id + "-act" + n(act), id, kUser, act, enc("L'acte où tout bascule, " + n(act) + ".")));
      for (int ch = 0; ch < kChapters; ++ch) {
        const std::string cid = id + "-ch" + n(ch);
        must(db::execute(
            c,
            "INSERT INTO book_chapters (chapter_id, book_id, author_id, title, hashed_title, "
            "words_count, chapter_order, last_update) VALUES (?1, ?2, ?3, ?4, 'h', 4000, ?5, 1)",
            cid, id, kUser, enc("Chapitre " + n(ch + 1) + " : la nuit"), ch + 1));
        // Whole division: chapters 0 to 11 give act 1, 12 to 23 act 2, and chapter 59 gives 1 + 4
        // = 5.
        const int act = 1 + ch / 12;  // 12 chapters per act
        std::optional<std::string> incident, plot;
        // The remainder shares the act's 12 chapters among 6 incidents, two each: chapters 12 and
        // 18 both go to incident 0. Plot points in act 3 work the same way.
        if (act == 2) incident = id + "-in" + n(ch % kElements);
        if (act == 3) plot = id + "-pp" + n(ch % kElements);
        // Captures by reference, so it reads incident and plot as they stand at the moment of the
        // call. The second link below relies on this after clearing both.
        auto link = [&](const std::string& link_id, int link_act) {
          must(db::execute(
              c,
              "INSERT INTO book_chapter_infos (chapter_info_id, chapter_id, act_id, incident_id, "
              "plot_point_id, book_id, author_id, summary, goal, last_update) "
              "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 1)",
              link_id, cid, link_act, incident, plot, id, kUser,
              enc("Elle trouve la lettre sous la pierre."), enc("Montrer sa peur.")));
        };
        link(cid + "-l1", act);
        // True for chapters 0, 5, up to 55, twelve in all, which brings the links of a book from
        // 60 to 72. Chapters 40 and 45 are in act 4 already and so have two links to it.
        if (ch % 5 == 0) {
          incident.reset();
          plot.reset();
          link(cid + "-l2", 4);
        }
      }
    }
    must(c.execute_batch("COMMIT"));
  }
};

Library& library() {
  // Built on the first call and shared by both benchmarks. The benchmark library may call a
  // function several times while it looks for an iteration count, and the filling must not be
  // repeated then.
  static Library lib;
  return lib;
}

// A statement prepared once for the raw reads.
class Raw {
 public:
  // A statement that cannot be prepared throws with SQLite's own message, so read() always has a
  // usable one.
  Raw(db::Connection& c, const char* sql) {
    if (sqlite3_prepare_v2(c.raw(), sql, -1, &s_, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(c.raw()));
  }
  ~Raw() { sqlite3_finalize(s_); }
  // The object owns its statement; a copy would finalize it a second time.
  Raw(const Raw&) = delete;
  Raw& operator=(const Raw&) = delete;

  // Binds the texts, steps through every row and copies each column; answers the rows read.
  size_t read(std::initializer_list<const std::string*> params) {
    // Comes before the binding, because SQLite refuses to bind to a statement that is still in the
    // middle of a run.
    sqlite3_reset(s_);
    int i = 0;
    // Parameters are filled in the order given, from ?1. With {&book, &kUser} the book is ?1 and
    // the user ?2, so callers must follow the order of their statement. The strings must outlive
    // the steps below, as they are not copied.
    for (const std::string* p : params)
      sqlite3_bind_text(s_, ++i, p->data(), static_cast<int>(p->size()), SQLITE_STATIC);
    size_t rows = 0;
    const int cols = sqlite3_column_count(s_);
    while (sqlite3_step(s_) == SQLITE_ROW) {
      ++rows;
      for (int col = 0; col < cols; ++col) {
        // Integers are read without a copy. NULL takes the other branch, where the null pointer
        // becomes an empty text of length 0.
        if (sqlite3_column_type(s_, col) == SQLITE_INTEGER) {
          benchmark::DoNotOptimize(sqlite3_column_int64(s_, col));
        } else {
          const unsigned char* t = sqlite3_column_text(s_, col);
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

// Takes total seconds and reports microseconds per call: 0.5 s over 1,000 calls gives 500.
void report(benchmark::State& state, double ours, double raw) {
  const double iters = static_cast<double>(state.iterations());
  state.counters["ours_us"] = ours / iters * 1e6;
  state.counters["raw_us"] = raw / iters * 1e6;
  state.counters["x_raw"] = ours / raw;
}

// get_books: the 100 books of the author, three texts decrypted in each.
void GetBooks(benchmark::State& state) {
  Library& lib = library();
  // Prepared before the loop, so the raw time holds no parsing of SQL.
  Raw books(lib.conn(),
            "SELECT book_id, author_id, title, sub_title, summary, serie_id, desired_release_date, "
            "desired_word_count, words_count, cover_image FROM zorv_books WHERE author_id = ?1 "
            "ORDER BY book_id DESC");
  double ours = 0, raw = 0;
  size_t listed = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    std::string out = call(*lib.state, "get_books", nlohmann::json::object());
    // One reading of the clock ends our share and begins the raw one.
    auto t1 = Clock::now();
    benchmark::DoNotOptimize(out.data());
    listed = books.read({&kUser});
    auto t2 = Clock::now();
    ours += seconds(t1 - t0);
    raw += seconds(t2 - t1);
  }
  // Holds the count of the last round. A raw read that found too few rows would make x_raw
  // meaningless, so the run is marked as failed.
  if (listed != kBooks) state.SkipWithError("wrong number of books");
  report(state, ours, raw);
}
BENCHMARK(GetBooks)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// get_book_story of one book: 72 chapter links, 3 act summaries, 6 incidents, 6 plot points,
// 5 issues and the 60 chapters, among the 7,200 links and 6,000 chapters of the library.
void GetBookStory(benchmark::State& state) {
  Library& lib = library();
  db::Connection& c = lib.conn();
  // Book 50, with other books' rows on both sides of it.
  const std::string book = book_id(kBooks / 2);
  Raw links(
      c,
      "SELECT ci.chapter_info_id AS chapter_info_id, ci.chapter_id AS chapter_id, chapter.title, "
      "chapter.chapter_order, ci.act_id, ci.incident_id AS incident_id, ci.plot_point_id AS "
      "plot_point_id, ci.summary, ci.goal FROM book_chapter_infos AS ci INNER JOIN book_chapters "
      "AS "
      "chapter ON chapter.chapter_id = ci.chapter_id WHERE ci.book_id = ?1 AND ci.author_id = ?2");
  Raw summaries(
      c, "SELECT act_index, summary FROM book_act_summaries WHERE book_id=?1 AND user_id=?2");
  Raw incidents(
      c,
      "SELECT incident_id, title, summary FROM book_incidents WHERE author_id=?1 AND book_id=?2");
  Raw points(c,
             "SELECT plot_point_id, title, summary, linked_incident_id FROM book_plot_points "
             "WHERE author_id=?1 AND book_id=?2");
  Raw issues(c, "SELECT issue_id, name FROM book_issues WHERE author_id=?1 AND book_id=?2");
  Raw chapters(c,
               "SELECT chapter_id, title, chapter_order FROM book_chapters WHERE book_id=?1 AND "
               "author_id=?2 "
               "ORDER BY chapter_order");
  const nlohmann::json args = {{"data", {{"bookId", book}}}};
  double ours = 0, raw = 0;
  size_t rows = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    std::string out = call(*lib.state, "get_book_story", args);
    auto t1 = Clock::now();
    benchmark::DoNotOptimize(out.data());
    // The statements differ in which of book and user is ?1, hence the two orders of arguments.
    rows = links.read({&book, &kUser}) + summaries.read({&book, &kUser}) +
           incidents.read({&kUser, &book}) + points.read({&kUser, &book}) +
           issues.read({&kUser, &book}) + chapters.read({&book, &kUser});
    auto t2 = Clock::now();
    ours += seconds(t1 - t0);
    raw += seconds(t2 - t1);
  }
  // 72 + 3 + 12 + 5 + 60 = 152 rows. The 72 and the 3 are written out and must change with the
  // links and act summaries in fill().
  if (rows != 72 + 3 + kElements * 2 + kIssues + kChapters)
    state.SkipWithError("wrong number of rows");
  report(state, ours, raw);
}
BENCHMARK(GetBookStory)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace
