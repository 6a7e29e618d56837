// Machines whose clocks are wrong, a machine shared by two authors, and a service restored from an
// older copy of its data folder: each back-end store is driven as the front end's engine drives it
// (its exchange state from the store, the service's cursor and generation, the service's clock
// taken after every answer, the compare both ways, the transfers) against the real service on
// loopback. Every machine's clock is the service's plus its own skew.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "sync/book_sync/fixture.h"
#include "helpers/time_util.h"
#include "service/support/author_store.h"
#include "service/support/service_process.h"
#include "service/support/sync_compare.h"
#include "support/test_store.h"

namespace pennox::test {
namespace {

using nlohmann::json;

constexpr int64_t kStart = 1790000000;
constexpr int64_t kMinute = 60, kHour = 60 * kMinute, kDay = 24 * kHour;

// The back ends of the test run in this process: their clock is set to the service's time plus
// the skew of the machine that calls.
struct ProcessClock {
  ProcessClock() { helpers::set_clock(&clock); }
  ~ProcessClock() { helpers::set_clock(nullptr); }
  helpers::ManualClock clock{kStart};
};

struct Machine {
  testing::TestStore& store;
  ServiceProcess& service;
  ProcessClock& process;
  std::string token;
  int64_t skew = 0;

  int64_t own_now() const { return service.now() + skew; }
  json call(std::string_view cmd, const json& args = json::object()) {
    process.clock.set(own_now());
    return json::parse(store.ok(cmd, args.dump()));
  }
  json request(const std::string& method, const std::string& path, const json& body = {}) {
    auto a = service.request(method, path, body.is_null() ? "" : body.dump(), token, "application/json");
    EXPECT_EQ(a.status, 200) << method << " " << path << " " << a.body;
    return a.json();
  }

  struct SideDone {
    int64_t cursor = 0;
    std::string generation;
    int64_t batch = 0;
  };

  // One refresh of both sides and every transfer it derives, as the engine runs them; answers
  // how many transfers there were.
  int exchange() {
    const json state = call("get_sync_state");
    const json pending = call("get_pending_tombstones", {{"all", false}});
    int transfers = 0;
    std::vector<SideDone> done;
    for (auto [side, many, summaries, apply, cursor_key] :
         {std::tuple{"book", "books", "get_synced_books", "apply_book_tombstones", "booksCursor"},
          std::tuple{"series", "series", "get_synced_series", "apply_series_tombstones", "seriesCursor"}}) {
      const bool book = std::string(side) == "book";
      auto ask = [&](int64_t cursor, const json& generation, const json& records) {
        json body = {{"lastOnlineTimestamp", cursor}, {"deletionCursor", cursor}, {"tombstones", records}};
        if (generation.is_string()) body["generation"] = generation;
        json answer = request("POST", std::string(many) + "/synced", body);
        call("set_sync_state", {{"data", {{"clockOffset", answer["serverTime"].get<int64_t>() - own_now()}}}});
        return answer;
      };
      json answer = ask(state[cursor_key].get<int64_t>(), state["generation"], pending["tombstones"]);
      SideDone d{0, "", pending["batch"].get<int64_t>()};
      if (state["generation"].is_string() && answer["generation"] != state["generation"]) {
        const json all = call("get_pending_tombstones", {{"all", true}});
        call(apply, {{"tombstones", answer["tombstones"]}});
        answer = ask(answer["deletionCursor"].get<int64_t>(), answer["generation"], all["tombstones"]);
        d.batch = all["batch"].get<int64_t>();
      }
      call(apply, {{"tombstones", answer["tombstones"]}});
      d.cursor = answer["deletionCursor"].get<int64_t>();
      d.generation = answer["generation"].get<std::string>();
      done.push_back(d);
      const json local = call(summaries);
      const json server = answer[many];
      for (const auto& l : local) {
        const json* s = find(server, l["id"]);
        if (!s) {
          json whole = book ? call("upload_book_to_server", {{"bookId", l["id"]}})
                            : call("upload_series_to_server", {{"seriesId", l["id"]}});
          request("POST", std::string(side) + "/sync/upload", {{side, whole}});
          ++transfers;
          continue;
        }
        if (json to = book ? compare_books(l, *s) : compare_series(l, *s); !to.is_null()) {
          json rows = book ? call("sync_book_to_server", {{"data", to}})
                           : call("sync_series_to_server", {{"seriesId", l["id"]}});
          request("PATCH", std::string(side) + "/sync/client-to-server", {{side, rows}});
          ++transfers;
        }
        if (json from = book ? compare_books(*s, l) : compare_series(*s, l); !from.is_null()) {
          json rows = request("POST", std::string(side) + "/sync/server-to-client",
                              {{book ? "bookToSync" : "seriesToSync", from}});
          call(book ? "sync_book_to_client" : "sync_series_to_client", {{"data", rows}});
          ++transfers;
        }
      }
      for (const auto& s : server)
        if (!find(local, s["id"])) {
          json whole = request("GET", std::string(side) + "/sync/download?" +
                                          (book ? "bookId=" : "seriesId=") + s["id"].get<std::string>());
          call(book ? "sync_save_book" : "sync_save_series", {{"data", whole}});
          ++transfers;
        }
    }
    json kept = {{"booksCursor", done[0].cursor}, {"seriesCursor", done[1].cursor},
                 {"sentBatch", std::min(done[0].batch, done[1].batch)}};
    if (done[0].generation == done[1].generation) kept["generation"] = done[0].generation;
    call("set_sync_state", {{"data", kept}});
    return transfers;
  }

  json book(const std::string& id) { return call("upload_book_to_server", {{"bookId", id}}); }
  json series(const std::string& id) { return call("upload_series_to_server", {{"seriesId", id}}); }
  void rename_chapter(const std::string& chapter, const std::string& title, int order) {
    call("update_chapter", {{"data", {{"chapterId", chapter}, {"title", title}, {"chapterOrder", order}}}});
  }
  void remove(const std::string& command, json data) {
    data["deletedAt"] = own_now();
    call(command, {{"data", data}});
  }
};

json series_of(const std::string& b) {
  json x = json::object();
  x["series"] = json::array({{{"seriesId", "s-" + b}, {"userId", "u1"}, {"name", "La Saga"},
                              {"hashedName", "h-saga"}, {"description", nullptr},
                              {"coverImage", nullptr}, {"lastUpdate", 100}}});
  x["seriesBooks"] = json::array({{{"seriesId", "s-" + b}, {"bookId", b}, {"bookOrder", 1}, {"lastUpdate", 101}}});
  x["seriesCharacters"] = json::array(
      {{{"characterId", b + "-sc1"}, {"seriesId", "s-" + b}, {"userId", "u1"}, {"firstName", "Aelis"},
        {"lastName", nullptr}, {"nickname", nullptr}, {"age", 30}, {"gender", "f"}, {"species", "elfe"},
        {"nationality", nullptr}, {"status", "vivante"}, {"title", "Reine"}, {"category", "main"},
        {"image", nullptr}, {"role", "héroïne"}, {"biography", "Née."}, {"history", nullptr},
        {"speechPattern", "lent"}, {"catchphrase", "« Jamais »"}, {"residence", nullptr},
        {"notes", ""}, {"color", "#aa0000"}, {"lastUpdate", 200}}});
  for (const char* k : {"seriesCharacterAttributes", "seriesWorlds", "seriesWorldElements", "seriesLocations",
                        "seriesLocationElements", "seriesLocationSubElements", "seriesSpells",
                        "seriesSpellTags", "notes", "noteTags"})
    x[k] = json::array();
  return x;
}

// One author's account at the service and that author's stores on two machines.
struct Author {
  Author(ServiceProcess& service, ProcessClock& process, const std::string& name)
      : token(service.sign_up(name + "@example.org")),
        store_a(name),
        store_b(name),
        a{store_a, service, process, token},
        b{store_b, service, process, token} {}
  struct Store : testing::TestStore {
    explicit Store(const std::string& name) { sign_in_author(*this, name, name + "@example.org"); }
  };
  std::string token;
  Store store_a, store_b;
  Machine a, b;
};

struct Copy {
  std::string where;
  json book, series;
};

// The service's copy and each machine's of one book and its series.
std::vector<Copy> copies(ServiceProcess& service, const std::string& token, const std::string& b,
                         std::vector<std::pair<std::string, Machine*>> machines) {
  std::vector<Copy> out{{"service", service.get("book/sync/download?bookId=" + b, token).json(),
                         service.get("series/sync/download?seriesId=s-" + b, token).json()}};
  for (auto& [name, m] : machines) out.push_back({name, m->book(b), m->series("s-" + b)});
  return out;
}

std::map<std::string, std::string> titles(const json& book) {
  std::map<std::string, std::string> out;
  for (const auto& c : book["chapters"]) out[c["chapter_id"]] = c["title"];
  return out;
}

// Every copy the same as the first, the rows of `gone` absent, and the chapter titles as told.
void expect_agreed(const std::vector<Copy>& all, const std::vector<std::tuple<bool, const char*, const char*, std::string>>& gone,
                   const std::map<std::string, std::string>& want_titles, const std::string& label) {
  for (const Copy& c : all) {
    EXPECT_EQ(comparable(c.book), comparable(all[0].book)) << label << ": " << c.where;
    EXPECT_EQ(comparable(c.series), comparable(all[0].series)) << label << ": " << c.where;
    for (const auto& [series, list, key, id] : gone)
      EXPECT_EQ(find((series ? c.series : c.book)[list], id, key), nullptr) << label << ": " << c.where << " " << id;
    auto t = titles(c.book);
    for (const auto& [chapter, title] : want_titles) EXPECT_EQ(t[chapter], title) << label << ": " << c.where;
  }
}

// Machine B's clock is off by each skew. A and B each edit one chapter, the other edits it a
// minute later; each deletes rows. The later edit wins on every copy whichever clock is wrong,
// the deletions stay, and a further refresh moves nothing.
TEST(SyncClocks, TheServiceClockOrdersEditsAndDeletionsWhateverAMachineClockSays) {
  ServiceProcess service(json::object(), kStart);
  ASSERT_TRUE(service.running());
  ProcessClock process;
  const std::vector<std::pair<const char*, int64_t>> skews = {
      {"-1 day", -kDay}, {"-2 h", -2 * kHour}, {"-10 min", -10 * kMinute},
      {"+10 min", 10 * kMinute}, {"+2 h", 2 * kHour}, {"+25 h", 25 * kHour}};
  // One author throughout, a book of its own for each skew; B's clock moves between them.
  Author who(service, process, "skews");
  Machine& a = who.a;
  Machine& b = who.b;
  int n = 0;
  for (const auto& [label, skew] : skews) {
    b.skew = skew;
    const std::string bk = "k" + std::to_string(++n);
    a.call("sync_save_book", {{"data", testing::realistic_book(bk)}});
    a.call("sync_save_series", {{"data", series_of(bk)}});
    a.exchange();
    b.exchange();
    service.advance(kMinute);

    a.rename_chapter(bk + "-ch1", "A d'abord", 1);
    b.rename_chapter(bk + "-ch2", "B d'abord", 2);
    a.remove("remove_incident", {{"bookId", bk}, {"incidentId", bk + "-inc1"}});
    b.remove("delete_character", {{"bookId", bk}, {"characterId", bk + "-char1"}});
    b.remove("delete_series_character", {{"characterId", bk + "-sc1"}});
    service.advance(kMinute);
    b.rename_chapter(bk + "-ch1", "B ensuite", 1);
    a.rename_chapter(bk + "-ch2", "A ensuite", 2);
    service.advance(kMinute);

    for (Machine* m : {&b, &a, &b}) {
      m->exchange();
      service.advance(5);
    }
    expect_agreed(copies(service, who.token, bk, {{"A", &a}, {"B", &b}}),
                  {{false, "incidents", "incident_id", bk + "-inc1"},
                   {false, "characters", "character_id", bk + "-char1"},
                   {true, "seriesCharacters", "characterId", bk + "-sc1"}},
                  {{bk + "-ch1", "B ensuite"}, {bk + "-ch2", "A ensuite"}}, label);
    EXPECT_EQ(a.exchange() + b.exchange(), 0) << label;
  }
}

// B runs a day and an hour ahead while it edits a chapter and deletes a row: once never having
// reached the service, once after an exchange. Its clock is put right and it exchanges; A edits the
// same chapter later: A's text wins everywhere (no row stamped "tomorrow" is left to beat it), and
// B's next edit wins again.
TEST(SyncClocks, AClockPutRightAfterRunningAheadLeavesNoRowInTheFuture) {
  ServiceProcess service(json::object(), kStart);
  ASSERT_TRUE(service.running());
  ProcessClock process;
  for (bool reached_before : {false, true}) {
    const std::string label = reached_before ? "after an exchange" : "never exchanged";
    Author who(service, process, reached_before ? "ahead2" : "ahead1");
    Machine& a = who.a;
    Machine& b = who.b;
    a.call("sync_save_book", {{"data", testing::realistic_book("b1")}});
    a.call("sync_save_series", {{"data", series_of("b1")}});
    a.exchange();
    b.skew = 25 * kHour;
    if (reached_before) {
      b.exchange();
    } else {
      b.call("sync_save_book", {{"data", a.book("b1")}});
      b.call("sync_save_series", {{"data", a.series("b1")}});
    }
    b.rename_chapter("b1-ch1", "B en avance", 1);
    b.remove("remove_plot_point", {{"bookId", "b1"}, {"plotId", "b1-pp1"}});
    service.advance(kMinute);
    b.skew = 0;
    b.exchange();
    service.advance(kMinute);
    a.rename_chapter("b1-ch1", "A plus tard", 1);
    service.advance(kMinute);
    for (Machine* m : {&b, &a, &b, &a}) m->exchange();
    expect_agreed(copies(service, who.token, "b1", {{"A", &a}, {"B", &b}}),
                  {{false, "plotPoints", "plot_point_id", "b1-pp1"}}, {{"b1-ch1", "A plus tard"}}, label);
    const json on_b = b.call("get_synced_books");
    for (const auto& c : on_b[0]["chapters"])
      EXPECT_LE(c["lastUpdate"].get<int64_t>(), service.now() + helpers::kFutureMargin) << label;

    service.advance(kMinute);
    b.rename_chapter("b1-ch1", "B à l'heure", 1);
    service.advance(kMinute);
    for (Machine* m : {&b, &a}) m->exchange();
    expect_agreed(copies(service, who.token, "b1", {{"A", &a}, {"B", &b}}), {}, {{"b1-ch1", "B à l'heure"}}, label);
    EXPECT_EQ(a.exchange() + b.exchange(), 0) << label;
  }
}

// U and V share one machine M, each in their own session; U also has machine N. U's deletion made
// in U's session reaches the service after V's session exchanged, and stays deleted everywhere.
TEST(SyncClocks, TwoAuthorsInTurnOnOneMachineKeepTheirOwnDeletionRecords) {
  ServiceProcess service(json::object(), kStart);
  ASSERT_TRUE(service.running());
  ProcessClock process;
  Author u(service, process, "ulysse");
  const std::string v_token = service.sign_up("victoire@example.org");
  Machine& m = u.a;  // the shared machine, U's session first
  Machine& n = u.b;
  m.skew = n.skew = -2 * kHour;
  auto session = [&](const std::string& user, const std::string& token, const std::string& name) {
    m.process.clock.set(m.own_now());
    m.store.sign_in(user);
    m.store.ok("sync_user", json({{"data", {{"userId", user}, {"username", name}, {"email", name + "@example.org"}}}}).dump());
    m.token = token;
  };
  m.call("sync_save_book", {{"data", testing::realistic_book("b1")}});
  m.call("sync_save_series", {{"data", series_of("b1")}});
  m.exchange();
  n.exchange();

  session("u2", v_token, "victoire");
  m.call("sync_save_book", {{"data", testing::realistic_book("v1", "u2")}});
  m.exchange();
  service.advance(kMinute);

  session("u1", u.token, "ulysse");
  m.remove("remove_incident", {{"bookId", "b1"}, {"incidentId", "b1-inc1"}});
  m.remove("delete_spell", {{"bookId", "b1"}, {"spellId", "b1-sp1"}});
  service.advance(kMinute);
  session("u2", v_token, "victoire");
  m.remove("remove_issue", {{"bookId", "v1"}, {"issueId", "v1-iss1"}});
  m.exchange();
  service.advance(kMinute);

  session("u1", u.token, "ulysse");
  m.exchange();
  n.exchange();
  m.exchange();
  expect_agreed(copies(service, u.token, "b1", {{"M", &m}, {"N", &n}}),
                {{false, "incidents", "incident_id", "b1-inc1"}, {false, "spells", "spell_id", "b1-sp1"}}, {},
                "U's book");
  EXPECT_EQ(m.exchange() + n.exchange(), 0);
  json v_book = service.get("book/sync/download?bookId=v1", v_token).json();
  EXPECT_EQ(find(v_book["issues"], "v1-iss1", "issue_id"), nullptr);
}

// The service is restored from a copy of its data folder made before A deleted rows and renamed a
// chapter. The machines learn of the new data generation, send all their deletion records again,
// and nothing deleted comes back; the renamed chapter keeps its new title.
TEST(SyncClocks, AServiceRestoredFromAnOlderCopyGetsEveryDeletionAgain) {
  ServiceProcess service(json::object(), kStart);
  ASSERT_TRUE(service.running());
  ProcessClock process;
  Author who(service, process, "restored");
  Machine& a = who.a;
  Machine& b = who.b;
  a.call("sync_save_book", {{"data", testing::realistic_book("b1")}});
  a.call("sync_save_series", {{"data", series_of("b1")}});
  a.exchange();
  b.exchange();

  namespace fs = std::filesystem;
  const fs::path backup = service.data_dir().parent_path() / (service.data_dir().filename().string() + ".backup");
  service.kill();
  fs::copy(service.data_dir(), backup, fs::copy_options::recursive);
  ASSERT_TRUE(service.start());
  service.advance(kHour);

  a.remove("remove_incident", {{"bookId", "b1"}, {"incidentId", "b1-inc1"}});
  a.remove("delete_character", {{"bookId", "b1"}, {"characterId", "b1-char1"}});
  a.remove("delete_note", {{"bookId", "b1"}, {"noteId", "b1-n1"}});
  a.remove("delete_series_character", {{"characterId", "b1-sc1"}});
  a.rename_chapter("b1-ch1", "Renommé après la copie", 1);
  a.exchange();
  b.exchange();
  service.advance(kHour);

  // The folder's contents as the copy has them; the test's clock file is the test's own.
  service.kill();
  for (const auto& e : fs::directory_iterator(service.data_dir()))
    if (e.path().filename() != "clock") fs::remove_all(e.path());
  for (const auto& e : fs::directory_iterator(backup))
    if (e.path().filename() != "clock")
      fs::copy(e.path(), service.data_dir() / e.path().filename(), fs::copy_options::recursive);
  fs::remove_all(backup);
  ASSERT_TRUE(service.start());
  service.advance(kMinute);

  for (Machine* m : {&b, &a, &b, &a}) m->exchange();
  expect_agreed(copies(service, who.token, "b1", {{"A", &a}, {"B", &b}}),
                {{false, "incidents", "incident_id", "b1-inc1"},
                 {false, "characters", "character_id", "b1-char1"},
                 {false, "notes", "note_id", "b1-n1"},
                 {true, "seriesCharacters", "characterId", "b1-sc1"}},
                {{"b1-ch1", "Renommé après la copie"}}, "restored");
  EXPECT_EQ(a.exchange() + b.exchange(), 0);
}

}  // namespace
}  // namespace pennox::test
