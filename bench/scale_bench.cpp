// The large listings at today's sizes and at ten times them: a library of 100 and 1,000 books
// (get_books), a book of 60 and 600 chapters (get_book_story), 500 and 5,000 characters
// (get_character_list), a location tree of about 300 and 3,000 rows (get_all_locations). Each
// iteration makes the call through dispatch_command and then the raw SQLite read of the same rows
// with the same statements (prepared once, step, column reads, no decryption); x_raw is our time
// over the raw time (target: 3 or below at both sizes, no larger at 10x than at 1x).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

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

// Four benchmarks share stores that library() fills on first use, one per scale, so later runs
// reuse the data. Each prepares Raw statements on the store's own connection, then hands compare()
// two callables: one goes through Library::call, the other steps the Raw statements. compare()
// times them back to back, checks the raw row count and publishes the counters. The expected
// counts are worked out from the loops in Library::fill, so a change to either needs the same
// change in the other. The story, characters and locations all hang on this one book; the other
// books have no more than their own row.
const std::string kBook = "book-0";

// Unwraps a Result, or prints its error and aborts, so a benchmark can't go on to time a store
// that was only partly filled.
template <class T>
T must(Result<T> r) {
  if (!r) {
    std::fprintf(stderr, "%s\n", r.error().message().c_str());
    std::abort();
  }
  // The value is moved out, so move-only types work too. For Result<void> this line is compiled
  // away and the function just ends.
  if constexpr (!std::is_void_v<T>) return std::move(*r);
}

std::string n(int i) { return std::to_string(i); }

// One user's store filled for one size; every size has its own folder and user.
struct Library {
  std::filesystem::path dir;
  std::unique_ptr<frame::AppState> state;
  std::string user;

  // The order matters: the folder and XDG_DATA_HOME are set before application_data_dir() is asked
  // for a path, the credential store is in place before the commands run, and fill() comes last
  // because it needs the user's connection and cipher.
  explicit Library(int scale) : user("scale-" + n(scale)) {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array, not a pointer
    // to a literal.
    char tmpl[] = "/tmp/pennox-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
    // The credential store belongs to the whole process. A static initialiser runs once, so
    // building the second size doesn't replace the store that the first size is using.
    static bool installed = [] {
      platform::set_credential_store(std::make_unique<platform::MemoryCredentialStore>());
      return true;
    }();
    (void)installed;
    state = std::make_unique<frame::AppState>(frame::application_data_dir());
    call("db_initialize", {{"userId", user}, {"encryptionKey", helpers::generate_user_key(user)}});
    call("init_user", {{"data", {{"userId", user}}}});
    fill(scale);
  }
  // The AppState goes first, so that nothing of it still uses the folder when the files are
  // deleted. The error_code overload keeps a failed delete from throwing out of a destructor.
  ~Library() {
    state.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // Aborts when dispatch_command returns false or the answer isn't ok, so a returned string is a
  // successful result. inv holds a pointer to args, which is this function's own copy and lives
  // until the return. Making that copy counts as our time in the benchmarks.
  std::string call(std::string_view cmd, Json args) {
    lib::Invocation inv{cmd, &args, false};
    lib::Answer ans;
    if (!lib::dispatch_command(*state, inv, ans) || !ans.ok) {
      std::fprintf(stderr, "%.*s failed: %s\n", int(cmd.size()), cmd.data(), ans.json.c_str());
      std::abort();
    }
    return std::move(ans.json);
  }

  // The lock is a temporary that lasts for the lookup alone. The reference is used after its
  // release, so the lock isn't held while call() runs.
  db::Connection& conn() { return must(state->db.lock()->get_connection(user)).get(); }

  // One transaction surrounds the inserts, which spares SQLite a commit to disk for each row. Hash
  // columns get the literal 'h'; no raw statement below selects them.
  void fill(int scale) {
    db::Connection& c = conn();
    auto k = must(helpers::FieldCipher::for_user(user));
    // Texts are stored encrypted with the user's cipher, while ids, order numbers and dates go in
    // plain.
    auto enc = [&](const std::string& s) { return must(k.encrypt(s)); };
    auto exec = [&](const char* sql, auto&&... args) { must(db::execute(c, sql, args...)); };
    must(c.execute_batch("BEGIN"));
    // Scale 1 gives book-0 to book-99, scale 10 goes up to book-999. The first of them is kBook,
    // so this loop comes before the rows that refer to it.
    for (int b = 0; b < 100 * scale; ++b)
      exec("INSERT INTO zorv_books (book_id, author_id, title, hashed_title, sub_title, summary, "
           "serie_id, desired_release_date, desired_word_count) VALUES (?1, ?2, ?3, 'h', ?4, ?5, 0, "
           "'2030-06-01', 90000)",
           "book-" + n(b), user, enc("Les Chroniques du quai " + n(b)), enc("Tome " + n(b)),
           enc("Une ville au bord de l'eau, une lettre jamais envoyée, et ceux qui la cherchent."));
    exec("INSERT INTO book_tools (book_id, user_id, characters_enabled, locations_enabled) "
         "VALUES (?1, ?2, 1, 1)",
         kBook, user);
    // The story of book-0.
    for (int i = 0; i < 6; ++i) {
      // The incident goes in before the plot point that names it: pp3 links to in3. Six of each
      // make the 12 in GetBookStory's expected count.
      exec("INSERT INTO book_incidents (incident_id, author_id, book_id, title, hashed_title, "
           "summary) VALUES (?1, ?2, ?3, ?4, 'h', ?5)",
           "in" + n(i), user, kBook, enc("Incident " + n(i)), enc("Ce que ce tournant change."));
      exec("INSERT INTO book_plot_points (plot_point_id, title, hashed_title, summary, "
           "linked_incident_id, author_id, book_id) VALUES (?1, ?2, 'h', ?3, ?4, ?5, ?6)",
           "pp" + n(i), enc("Point " + n(i)), enc("La révélation au phare."), "in" + n(i), user,
           kBook);
    }
    // These are the 5 in GetBookStory's expected count.
    for (int i = 0; i < 5; ++i)
      exec("INSERT INTO book_issues (issue_id, author_id, book_id, name, hashed_issue_name) "
           "VALUES (?1, ?2, ?3, ?4, 'h')",
           "is" + n(i), user, kBook, enc("Qui a écrit la lettre " + n(i) + " ?"));
    // Three summaries, the 3 in GetBookStory's count. Acts 2 and 3 get none; their chapters carry
    // the incidents and plot points instead.
    for (int act : {1, 4, 5})
      exec("INSERT INTO book_act_summaries (act_sum_id, book_id, user_id, act_index, summary) "
           "VALUES (?1, ?2, ?3, ?4, ?5)",
           "act" + n(act), kBook, user, act, enc("L'acte où tout bascule."));
    const int chapters = 60 * scale;
    // Each pass adds two rows, a chapter and its info, which is why GetBookStory expects chapters
    // times 2.
    for (int ch = 0; ch < chapters; ++ch) {
      exec("INSERT INTO book_chapters (chapter_id, book_id, author_id, title, hashed_title, "
           "words_count, chapter_order) VALUES (?1, ?2, ?3, ?4, 'h', 4000, ?5)",
           "ch" + n(ch), kBook, user, enc("Chapitre " + n(ch + 1) + " : la nuit"), ch + 1);
      // Integer division cuts the chapters into five equal runs. With 60 chapters, ch 11 gives 1 +
      // 55/60 = 1, ch 12 gives 1 + 60/60 = 2 and ch 59 gives 1 + 295/60 = 5. As ch stays below
      // chapters, the act can't reach 6.
      const int act = 1 + ch * 5 / chapters;
      std::optional<std::string> incident, plot;
      // The remainder cycles through the six ids made above: ch 12 gets in0, ch 13 gets in1.
      // Chapters of the other acts leave both optionals empty.
      if (act == 2) incident = "in" + n(ch % 6);
      if (act == 3) plot = "pp" + n(ch % 6);
      exec("INSERT INTO book_chapter_infos (chapter_info_id, chapter_id, act_id, incident_id, "
           "plot_point_id, book_id, author_id, summary, goal) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
           "?8, ?9)",
           "ci" + n(ch), "ch" + n(ch), act, incident, plot, kBook, user,
           enc("Elle trouve la lettre sous la pierre."), enc("Montrer sa peur."));
    }
    // Everything after the three ids is encrypted, even the age (20 to 79), so a row holds 19
    // encrypted values and scale 1 holds 9,500.
    for (int i = 0; i < 500 * scale; ++i)
      exec("INSERT INTO book_characters (character_id, book_id, user_id, first_name, last_name, "
           "nickname, age, gender, species, nationality, status, category, title, image, role, "
           "biography, history, speech_pattern, catchphrase, residence, notes, color) VALUES (?1, "
           "?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, "
           "?20, ?21, ?22)",
           "c" + n(i), kBook, user, enc("Personnage " + n(i)), enc("de la Tour-" + n(i)),
           enc("Surnom"), enc(n(20 + i % 60)), enc("femme"), enc("humaine"), enc("valoisienne"),
           enc("vivante"), enc("secondaire"), enc("Capitaine"),
           enc("https://example.org/portraits/" + n(i) + ".png"),
           enc("Elle mène l'expédition vers le nord et doute de chacun."),
           enc("Née au port de Valois, elle apprend la mer avant de savoir lire."),
           enc("Trois naufrages, une mutinerie, un traité signé à contrecœur."),
           enc("phrases courtes"), enc("« Tant que le vent tient. »"), enc("Valois"),
           enc("revoir son arc"), enc("#7a3e9d"));
    // Sections of 5 elements of 5 sub-elements: 31 rows each.
    for (int s = 0; s < 10 * scale; ++s) {
      // Child ids extend the parent's, as in loc3, loc3-e1, loc3-e1-s4, which keeps them unique
      // without a counter.
      const std::string sid = "loc" + n(s);
      exec("INSERT INTO book_location (loc_id, book_id, user_id, loc_name, loc_original_name) "
           "VALUES (?1, ?2, ?3, ?4, 'h')",
           sid, kBook, user, enc("Quartier " + n(s)));
      for (int e = 0; e < 5; ++e) {
        const std::string eid = sid + "-e" + n(e);
        exec("INSERT INTO location_element (element_id, location, user_id, element_name, "
             "original_name, element_description) VALUES (?1, ?2, ?3, ?4, 'h', ?5)",
             eid, sid, user, enc("Rue " + n(e)), enc("Pavée, étroite, bruyante la nuit."));
        for (int x = 0; x < 5; ++x)
          exec("INSERT INTO location_sub_element (sub_element_id, element_id, user_id, "
               "sub_elem_name, original_name, sub_elem_description) VALUES (?1, ?2, ?3, ?4, 'h', "
               "?5)",
               eid + "-s" + n(x), eid, user, enc("Maison " + n(x)), enc("Volets bleus."));
      }
    }
    must(c.execute_batch("COMMIT"));
  }
};

// A new key starts as a null pointer, which triggers the fill, outside any timed loop. The map
// owns the stores until the program exits, so references handed out stay valid as other sizes are
// added.
Library& library(int scale) {
  static std::map<int, std::unique_ptr<Library>> libs;
  auto& l = libs[scale];
  if (!l) l = std::make_unique<Library>(scale);
  return *l;
}

// A statement prepared once; read() binds texts, steps every row and copies every column.
class Raw {
 public:
  Raw(db::Connection& c, const char* sql) {
    if (sqlite3_prepare_v2(c.raw(), sql, -1, &s_, nullptr) != SQLITE_OK) std::abort();
  }
  // Raw objects are locals of a benchmark function while the Library is static, so statements are
  // finalized before their connection goes away.
  ~Raw() { sqlite3_finalize(s_); }
  // The first pointer binds to ?1, the next to ?2 and so on. SQLITE_STATIC means SQLite keeps the
  // pointers without copying, so the strings must outlive the stepping.
  size_t read(std::initializer_list<const std::string*> params) {
    // SQLite refuses new bindings on a statement that has been stepped and not reset.
    sqlite3_reset(s_);
    int i = 0;
    for (const std::string* p : params)
      sqlite3_bind_text(s_, ++i, p->data(), int(p->size()), SQLITE_STATIC);
    size_t rows = 0;
    const int cols = sqlite3_column_count(s_);
    // Any code other than SQLITE_ROW ends the loop, an error included; a read cut short then shows
    // up as a wrong count in compare().
    while (sqlite3_step(s_) == SQLITE_ROW) {
      ++rows;
      for (int col = 0; col < cols; ++col) {
        if (sqlite3_column_type(s_, col) == SQLITE_INTEGER) {
          benchmark::DoNotOptimize(sqlite3_column_int64(s_, col));
        } else {
          // The text is fetched before its byte count, so the length is that of the UTF-8 form. A
          // NULL column gives a null pointer and length 0, hence an empty string.
          const unsigned char* t = sqlite3_column_text(s_, col);
          std::string v(t ? reinterpret_cast<const char*>(t) : "",
                        size_t(sqlite3_column_bytes(s_, col)));
          benchmark::DoNotOptimize(v.data());
        }
      }
    }
    return rows;
  }

 private:
  sqlite3_stmt* s_ = nullptr;
};

// Google Benchmark's own time column covers both halves together; the counters tell them apart.
template <class Ours, class RawRead>
void compare(benchmark::State& state, Ours&& ours_call, RawRead&& raw_read, size_t want_rows) {
  double ours = 0, raw = 0;
  size_t rows = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    std::string out = ours_call();
    auto t1 = Clock::now();
    benchmark::DoNotOptimize(out.data());
    rows = raw_read();
    auto t2 = Clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    raw += std::chrono::duration<double>(t2 - t1).count();
  }
  // This checks the raw count of the last iteration. Our side is checked by call(), which aborts
  // on failure.
  if (rows != want_rows) state.SkipWithError("wrong number of rows");
  const double it = double(state.iterations());
  state.counters["ours_ms"] = ours / it * 1e3;
  state.counters["raw_ms"] = raw / it * 1e3;
  // Both sums cover the same iterations, so the ratio needs no averaging.
  state.counters["x_raw"] = ours / raw;
}

// Each store has a single user who is the author of every book in it, so the filter on author_id
// returns all 100 * scale rows.
void GetBooks(benchmark::State& s) {
  const int scale = int(s.range(0));
  Library& l = library(scale);
  Raw books(l.conn(),
            "SELECT book_id, author_id, title, sub_title, summary, serie_id, desired_release_date, "
            "desired_word_count, words_count, cover_image FROM zorv_books WHERE author_id = ?1 "
            "ORDER BY book_id DESC");
  compare(
      s, [&] { return l.call("get_books", Json::object()); },
      [&] { return books.read({&l.user}); }, size_t(100 * scale));
}

// Six statements stand in for one command. Chapters are read twice, once joined to their infos and
// once alone in order. Scale 1 expects 60 * 2 + 3 + 12 + 5 = 140 rows, scale 10 expects 1,220.
void GetBookStory(benchmark::State& s) {
  const int scale = int(s.range(0));
  Library& l = library(scale);
  db::Connection& c = l.conn();
  Raw links(c,
            "SELECT ci.chapter_info_id AS chapter_info_id, ci.chapter_id AS chapter_id, "
            "chapter.title, chapter.chapter_order, ci.act_id, ci.incident_id AS incident_id, "
            "ci.plot_point_id AS plot_point_id, ci.summary, ci.goal FROM book_chapter_infos AS ci "
            "INNER JOIN book_chapters AS chapter ON chapter.chapter_id = ci.chapter_id WHERE "
            "ci.book_id = ?1 AND ci.author_id = ?2");
  Raw summaries(c,
                "SELECT act_index, summary FROM book_act_summaries WHERE book_id=?1 AND user_id=?2");
  Raw incidents(c,
                "SELECT incident_id, title, summary FROM book_incidents WHERE author_id=?1 AND "
                "book_id=?2");
  Raw points(c,
             "SELECT plot_point_id, title, summary, linked_incident_id FROM book_plot_points "
             "WHERE author_id=?1 AND book_id=?2");
  Raw issues(c, "SELECT issue_id, name FROM book_issues WHERE author_id=?1 AND book_id=?2");
  Raw chapters(c,
               "SELECT chapter_id, title, chapter_order FROM book_chapters WHERE book_id=?1 AND "
               "author_id=?2 ORDER BY chapter_order");
  const Json args = {{"data", {{"bookId", kBook}}}};
  compare(
      s, [&] { return l.call("get_book_story", args); },
      [&] {
        // Parameter order follows each statement's own ?1 and ?2: links, summaries and chapters
        // take the book first, the other three the user. A swapped pair would match nothing and
        // fail the count.
        return links.read({&kBook, &l.user}) + summaries.read({&kBook, &l.user}) +
               incidents.read({&l.user, &kBook}) + points.read({&l.user, &kBook}) +
               issues.read({&l.user, &kBook}) + chapters.read({&kBook, &l.user});
      },
      size_t(60 * scale * 2 + 3 + 12 + 5));
}

// The widest rows here: 21 columns, so 10,500 column reads at scale 1.
void GetCharacterList(benchmark::State& s) {
  const int scale = int(s.range(0));
  Library& l = library(scale);
  Raw list(l.conn(),
           "SELECT character_id, first_name, last_name, nickname, age, gender, species, "
           "nationality, status, title, category, image, role, biography, history, "
           "speech_pattern, catchphrase, residence, notes, color, series_character_id FROM "
           "book_characters WHERE book_id=?1 AND user_id=?2");
  const Json args = {{"data", {{"bookId", kBook}}}};
  compare(
      s, [&] { return l.call("get_character_list", args); },
      [&] { return list.read({&kBook, &l.user}); }, size_t(500 * scale));
}

// The join yields one row per sub-element, so 10 sections give 10 * 5 * 5 = 250 rows, not the 310
// stored. Section and element texts repeat on those rows, and the raw read copies them each time.
void GetAllLocations(benchmark::State& s) {
  const int scale = int(s.range(0));
  Library& l = library(scale);
  Raw tree(l.conn(),
           "SELECT loc_id, loc_name, element.element_id AS element_id, element.element_name, "
           "element.element_description, sub_elem.sub_element_id AS sub_element_id, "
           "sub_elem.sub_elem_name, sub_elem.sub_elem_description, location.series_location_id "
           "FROM book_location AS location LEFT JOIN location_element AS element ON "
           "location.loc_id = element.location LEFT JOIN location_sub_element AS sub_elem ON "
           "element.element_id = sub_elem.element_id WHERE location.user_id = ?1 AND "
           "location.book_id = ?2");
  const Json args = {{"data", {{"bookId", kBook}}}};
  compare(
      s, [&] { return l.call("get_all_locations", args); },
      [&] { return tree.read({&l.user, &kBook}); }, size_t(250 * scale));
}

// The Arg value is the scale that each function reads back through range(0).
BENCHMARK(GetBooks)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(GetBookStory)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(GetCharacterList)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(GetAllLocations)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
