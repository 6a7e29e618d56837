// A large book's notes and plot elements: 2,000 notes (of the book and of its series) carrying 20
// tags, and 300 plot elements. Each iteration makes the call as the front end or the story tree
// does and then the raw SQLite read of the same rows (statements prepared once, step, column
// reads, no decryption); the counter x_raw is our time over the raw time.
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

#include "domains/incident/service.h"
#include "domains/issue/service.h"
#include "domains/note/service.h"
#include "domains/note_tag/service.h"
#include "domains/plotpoint/service.h"
#include "helpers/crypto.h"
#include "helpers/field_cipher.h"
#include "frame/app_state.h"
#include "lib/dispatch.h"
#include "platform/credential_store.h"
#include "platform/memory_credential_store.h"

namespace {

using namespace pennox;
using Clock = std::chrono::steady_clock;

// Together 2,000 notes; the tag counts below make 20. GetNoteList checks its row count against the
// two note constants, so they can be changed here alone.
constexpr int kBookNotes = 1500;
constexpr int kSeriesNotes = 500;
constexpr int kBookTags = 15;
constexpr int kSeriesTags = 5;
constexpr int kElementsEach = 100;  // issues, incidents, plot points
constexpr int kLinks = 300;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Takes the result by value and moves the content out; an error becomes an exception carrying its
// message.
template <class T>
T must(Result<T> r) {
  if (!r) throw std::runtime_error(r.error().message());
  return std::move(*r);
}

std::string call(frame::AppState& st, std::string_view cmd, nlohmann::json args) {
  // The invocation keeps a pointer to args, so the arguments have to live until the dispatcher
  // returns; the by-value parameter sees to that.
  lib::Invocation inv{cmd, &args, false};
  lib::Answer ans;
  // A command fails in two ways, by not being dispatched or by answering with ok false, and both
  // must stop the benchmark before its time is counted.
  if (!lib::dispatch_command(st, inv, ans) || !ans.ok)
    throw std::runtime_error(std::string(cmd) + " failed: " + ans.json);
  return std::move(ans.json);
}

// A signed-in user "u1" on a temporary data folder with an in-memory credential store, and the
// library of the benchmark stored through the services.
struct Library {
  std::filesystem::path dir;
  std::unique_ptr<frame::AppState> state;
  // Id of note 0, which belongs to the book; GetNoteDetail asks for this one.
  std::string first_note;
  std::vector<domains::incident::ActChapter> links;

  Library() {
    char tmpl[] = "/tmp/pennox-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    // Has to come before application_data_dir() below, so that the database is made in the
    // temporary folder.
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
    // Installed before the state and the first command, so the user's key is kept in memory and
    // the system's store isn't touched.
    platform::set_credential_store(std::make_unique<platform::MemoryCredentialStore>());
    state = std::make_unique<frame::AppState>(frame::application_data_dir());
    call(*state, "db_initialize", {{"userId", "u1"}, {"encryptionKey", helpers::generate_user_key("u1")}});
    call(*state, "init_user", {{"data", {{"userId", "u1"}}}});
    fill();
  }
  ~Library() {
    // Releases the database before its folder is removed.
    state.reset();
    platform::set_credential_store(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // The lock is held for this statement alone; the reference is used after it and must not outlive
  // state.
  db::Connection& conn() { return must(state->db.lock()->get_connection("u1")).get(); }

  void fill() {
    db::Connection& c = conn();
    must(db::execute(c, "INSERT INTO zorv_books (book_id, author_id, title, hashed_title) "
                        "VALUES ('b1','u1','t','h')"));
    // GetNoteList's raw side reads this row too, so it has to exist for both sides to do the same
    // work.
    must(db::execute(c, "INSERT INTO book_tools (book_id, user_id, notes_enabled) VALUES ('b1','u1',1)"));
    // One transaction for the whole library, since thousands of separate commits would make the
    // set-up slow. SQLite refuses a BEGIN inside another, so nothing up to the COMMIT may issue
    // one.
    must(db::execute(c, "BEGIN"));
    namespace NTS = domains::note_tag::NoteTagService;
    std::vector<std::string> book_tags, series_tags;
    for (int i = 0; i < kBookTags; ++i)
      book_tags.push_back(must(NTS::create_note_tag(c, "u1", "book", "b1", "Tag " + std::to_string(i),
                                                    "#a0b0c" + std::to_string(i % 10), false)).id);
    for (int i = 0; i < kSeriesTags; ++i)
      series_tags.push_back(must(NTS::create_note_tag(c, "u1", "series", "s1",
                                                      "Series tag " + std::to_string(i), std::nullopt,
                                                      false)).id);
    // Three copies of this text and a number make up a note's content, so notes are of realistic
    // length and still differ.
    const std::string body =
        "She kept the letter folded in the lining of her coat, where the rain could not reach it, "
        "and read it again each night by the stove. Nobody in the village knew who had sent it. ";
    for (int i = 0; i < kBookNotes + kSeriesNotes; ++i) {
      // Notes 0 to 1499 belong to the book, 1500 to 1999 to the series.
      bool series = i >= kBookNotes;
      const auto& pool = series ? series_tags : book_tags;
      // Three tags a note, two from the owner's own pool and one from the book's. Note 0 gets book
      // tags 0, 3 and 7; note 1500 gets series tags 0 and 3 and book tag 7. The offsets never pick
      // the same tag twice for one note.
      std::vector<std::string> tags{pool[i % pool.size()], pool[(i + 3) % pool.size()],
                                    book_tags[(i + 7) % book_tags.size()]};
      std::string content = body + body + body + "Note " + std::to_string(i) + ".";
      auto id = must(domains::note::NoteService::create_note(
          c, "u1", series ? "series" : "book", series ? "s1" : "b1", "Note title " + std::to_string(i),
          content, tags, false));
      if (i == 0) first_note = id;
    }
    // The ids are given, not generated, so that the chapter links below can name them. Incident
    // in5 is added before plot point pp5, which refers to it.
    for (int i = 0; i < kElementsEach; ++i) {
      std::string n = std::to_string(i);
      must(domains::issue::IssueService::add_issue(c, "u1", "b1", "Open question " + n, false, "is" + n));
      must(domains::incident::IncidentService::add_incident(c, "u1", "b1", "Incident " + n, false, "in" + n));
      must(domains::plotpoint::PlotPointService::add_plot_point(c, "u1", "b1", "in" + n, "Plot point " + n,
                                                                 false, "pp" + n));
    }
    // The stories' summaries, as a saved story leaves them.
    auto cipher = must(helpers::FieldCipher::for_user("u1"));
    // There is no WHERE because the tables hold just this book's rows. The rows of a table share
    // one encrypted text, which still has to be decrypted for each element read.
    for (const char* table : {"book_incidents", "book_plot_points"})
      must(db::execute(c, std::string("UPDATE ") + table + " SET summary = ?1",
                       must(cipher.encrypt("What this turn of the story changes for the heroine."))));
    must(db::execute(c, "COMMIT"));
    // The links live in memory and are passed to the services as an argument, so they have no raw
    // read to match.
    for (int i = 0; i < kLinks; ++i) {
      std::string n = std::to_string(i % kElementsEach);
      // Even links go to incidents, odd ones to plot points. Links 0, 100 and 200 name in0, and 1,
      // 101 and 201 name pp1: 50 incidents and 50 plot points get three links each, the others
      // none.
      links.push_back({"ci" + std::to_string(i), "ch" + std::to_string(i), "Chapter", i, 2 + i % 2,
                       i % 2 == 0 ? std::optional<std::string>("in" + n) : std::nullopt,
                       i % 2 == 1 ? std::optional<std::string>("pp" + n) : std::nullopt, "summary",
                       "goal"});
    }
  }
};

// Built on first use, which in each benchmark comes before the timed loop.
Library& library() {
  static Library lib;
  return lib;
}

// A statement prepared once for the raw reads.
class Raw {
 public:
  // The connection must outlive this object. When preparing fails SQLite leaves the statement
  // null, so there is nothing to finalize although the destructor doesn't run after a throw.
  Raw(db::Connection& c, const char* sql) {
    if (sqlite3_prepare_v2(c.raw(), sql, -1, &s_, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(c.raw()));
  }
  ~Raw() { sqlite3_finalize(s_); }
  // A copy would finalize the same statement a second time.
  Raw(const Raw&) = delete;
  Raw& operator=(const Raw&) = delete;

  // Binds the texts, steps through every row and copies each column; answers the rows read.
  size_t read(std::initializer_list<const char*> params) {
    // SQLite rejects new bindings on a statement that has been stepped and not reset, so this must
    // come before the binding loop.
    sqlite3_reset(s_);
    int i = 0;
    // Parameters count from 1, hence the increment first. SQLITE_STATIC makes SQLite use the
    // caller's characters without copying, so they must stay in place until the last step.
    for (const char* p : params) sqlite3_bind_text(s_, ++i, p, -1, SQLITE_STATIC);
    size_t rows = 0;
    int cols = sqlite3_column_count(s_);
    // An error ends the loop just as the end of the rows does; a caller can notice it only by a
    // row count that is too low.
    while (sqlite3_step(s_) == SQLITE_ROW) {
      ++rows;
      for (int col = 0; col < cols; ++col) {
        // Integers are read as such and other types as text. A NULL gives a null pointer and a
        // length of 0, hence an empty string.
        if (sqlite3_column_type(s_, col) == SQLITE_INTEGER) {
          benchmark::DoNotOptimize(sqlite3_column_int64(s_, col));
        } else {
          // The text is asked for before its length, because this call may convert the value and
          // the length must be that of the converted text.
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

// Turns total seconds into averages: over 4 iterations, 0.08 s for us and 0.02 s raw give 20 ms, 5
// ms and a ratio of 4. The averages stay in milliseconds whatever unit the benchmark displays.
void report(benchmark::State& state, double ours, double raw) {
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours / n * 1e3;
  state.counters["raw_ms"] = raw / n * 1e3;
  state.counters["x_raw"] = ours / raw;
}

// get_note_list for the book and its series: 2,000 notes, 20 tags.
void GetNoteList(benchmark::State& state) {
  Library& lib = library();
  db::Connection& c = lib.conn();
  // Prepared before the loop, so compiling the SQL isn't part of the raw time.
  Raw tools(c, "SELECT book_id, user_id, characters_enabled, worlds_enabled, locations_enabled, "
               "spells_enabled, notes_enabled, last_update FROM book_tools WHERE user_id=?1 AND book_id=?2");
  Raw tags(c, "SELECT tag_id, name, color FROM note_tags WHERE user_id=?1 AND owner_type=?2 AND owner_id=?3");
  Raw notes(c, "SELECT note_id, owner_type, owner_id, title, content, tags FROM notes "
               "WHERE user_id=?1 AND owner_type=?2 AND owner_id=?3");
  double ours = 0, raw = 0;
  size_t listed = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    // Timed from the dispatcher to the finished JSON answer, the reading of the arguments
    // included.
    std::string out = call(*lib.state, "get_note_list", {{"data", {{"bookId", "b1"}, {"seriesId", "s1"}}}});
    auto t1 = Clock::now();
    benchmark::DoNotOptimize(out.data());
    // One read of the tools row, then tags and notes for both owners: five reads in all.
    tools.read({"u1", "b1"});
    tags.read({"u1", "book", "b1"});
    tags.read({"u1", "series", "s1"});
    listed = notes.read({"u1", "book", "b1"}) + notes.read({"u1", "series", "s1"});
    auto t2 = Clock::now();
    ours += seconds(t1 - t0);
    raw += seconds(t2 - t1);
  }
  // The count is the raw side's, from the last iteration. It guards the ratio: missing rows would
  // make the raw time too short and x_raw too high.
  if (listed != kBookNotes + kSeriesNotes) state.SkipWithError("wrong number of notes");
  report(state, ours, raw);
}
// The displayed time is that of both parts together; ours_ms, raw_ms and x_raw tell them apart.
BENCHMARK(GetNoteList)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// get_note_detail of one note.
void GetNoteDetail(benchmark::State& state) {
  Library& lib = library();
  Raw detail(lib.conn(), "SELECT note_id, owner_type, owner_id, title, content, tags FROM notes "
                         "WHERE user_id=?1 AND note_id=?2");
  double ours = 0, raw = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    std::string out = call(*lib.state, "get_note_detail", {{"data", {{"noteId", lib.first_note}}}});
    auto t1 = Clock::now();
    benchmark::DoNotOptimize(out.data());
    // The pointer is bound without a copy; first_note belongs to the static library, so it
    // outlasts the read.
    detail.read({"u1", lib.first_note.c_str()});
    auto t2 = Clock::now();
    ours += seconds(t1 - t0);
    raw += seconds(t2 - t1);
  }
  report(state, ours, raw);
}
BENCHMARK(GetNoteDetail)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// The plot elements as the story tree takes them (records; the tree writes the answer): 100 issues,
// 100 incidents and 100 plot points, the last two with 300 chapter links to attach.
void StoryPlotElements(benchmark::State& state) {
  Library& lib = library();
  db::Connection& c = lib.conn();
  Raw issues(c, "SELECT issue_id, name FROM book_issues WHERE author_id=?1 AND book_id=?2");
  Raw incidents(c, "SELECT incident_id, title, summary FROM book_incidents WHERE author_id=?1 AND book_id=?2");
  Raw points(c, "SELECT plot_point_id, title, summary, linked_incident_id FROM book_plot_points "
                "WHERE author_id=?1 AND book_id=?2");
  double ours = 0, raw = 0;
  size_t elements = 0;
  for (auto _ : state) {
    // The services are called directly, so no dispatching or JSON writing is counted, just the
    // reading, decrypting and attaching of links.
    auto t0 = Clock::now();
    auto a = must(domains::issue::IssueService::get_issues(c, "u1", "b1", false));
    auto b = must(domains::incident::IncidentService::get_incidents(c, "u1", "b1", lib.links, false));
    auto d = must(domains::plotpoint::PlotPointService::get_plot_points(c, "u1", "b1", lib.links, false));
    auto t1 = Clock::now();
    // Placed after t1, so keeping the results alive costs our side nothing.
    benchmark::DoNotOptimize(a.data());
    benchmark::DoNotOptimize(b.data());
    benchmark::DoNotOptimize(d.data());
    elements = issues.read({"u1", "b1"}) + incidents.read({"u1", "b1"}) + points.read({"u1", "b1"});
    auto t2 = Clock::now();
    ours += seconds(t1 - t0);
    raw += seconds(t2 - t1);
  }
  // 100 of each kind make 300; as in GetNoteList, the raw rows are what is counted.
  if (elements != 3 * kElementsEach) state.SkipWithError("wrong number of plot elements");
  report(state, ours, raw);
}
BENCHMARK(StoryPlotElements)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace
