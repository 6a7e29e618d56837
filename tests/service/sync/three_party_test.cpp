// Two machines and the service: each back-end store is driven as the front end's driver drives
// it (summaries, deletion records both ways, the compare in both directions, the transfers),
// through real HTTP on loopback, until the three copies agree.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <optional>
#include <thread>
#include <tuple>

#include "sync/book_sync/fixture.h"
#include "helpers/time_util.h"
#include "service/support/author_store.h"
#include "service/support/service_process.h"
#include "service/support/sync_machine.h"
#include "support/test_clock.h"
#include "support/test_store.h"

namespace pennox::test {
namespace {

using nlohmann::json;

// ---- the driver's compare, shared with the other three-party tests ----

using sync_driver::compare_series;
using sync_driver::find;
json compare_books(const json& a, const json& b) { return sync_driver::compare_books(a, b, false); }
json compare_local_books(const json& a, const json& b) { return sync_driver::compare_books(a, b, true); }
using sync_driver::comparable;

// ---- one machine ----

// Kills the service at its first write into the authors' stores once this is made (so in the
// middle of the request that follows), however fast or slow the machine is.
class KillAtFirstWrite {
 public:
  explicit KillAtFirstWrite(ServiceProcess& service) : fd_(inotify_init1(IN_CLOEXEC)) {
    auto dir = service.data_dir() / "authors";
    EXPECT_GE(inotify_add_watch(fd_, dir.c_str(), IN_MODIFY | IN_CREATE), 0) << dir;
    watcher_ = std::thread([this, &service] {
      pollfd p{fd_, POLLIN, 0};
      // Bounded: an upload that writes nothing within a minute is left alone.
      for (int waited = 0; !stop_ && waited < 60'000; waited += 50) {
        if (::poll(&p, 1, 50) > 0) {
          service.kill();
          return;
        }
      }
    });
  }
  ~KillAtFirstWrite() {
    stop_ = true;
    watcher_.join();
    ::close(fd_);
  }

 private:
  int fd_;
  std::atomic<bool> stop_{false};
  std::thread watcher_;
};

struct Machine {
  testing::TestStore& store;
  ServiceProcess& service;
  std::string token;
  // When set, the service is killed while it writes the next whole upload, then started
  // again; that exchange ends there, as the driver's does when a request fails.
  bool kill_during_upload = false;
  // The time of this machine's last exchange, as the driver keeps it; unset, every exchange
  // asks for everything (time 0).
  std::optional<int64_t> last_exchange;

  json call(std::string_view cmd, const json& args = json::object()) {
    return json::parse(store.ok(cmd, args.dump()));
  }
  json request(const std::string& method, const std::string& path, const json& body = {}) {
    auto a = service.request(method, sync_driver::stating_version(path), body.is_null() ? "" : body.dump(), token,
                             "application/json");
    EXPECT_EQ(a.status, 200) << method << " " << path << " " << a.body;
    return a.json();
  }

  // One refresh and every transfer it derives, books before series (a series link needs its
  // book).
  void exchange() {
    const int64_t began = helpers::now_unix();
    const int64_t since = last_exchange.value_or(0);
    json records = call("get_tombstones_since", {{"since", since}});
    for (auto [side, many, summaries, apply] :
         {std::tuple{"book", "books", "get_synced_books", "apply_book_tombstones"},
          std::tuple{"series", "series", "get_synced_series", "apply_series_tombstones"}}) {
      bool book = std::string(side) == "book";
      // As the driver does: the local list is read after the service's deletions are applied,
      // so a book deleted elsewhere is not taken for one to upload.
      json answer = request("POST", std::string(many) + "/synced",
                            {{"lastOnlineTimestamp", since}, {"tombstones", records}});
      call(apply, {{"tombstones", answer["tombstones"]}});
      json local = call(summaries);
      json server = answer[many];
      if (book) call("record_synced_texts", {{"data", sync_driver::agreed_texts(local, server)}});
      for (const auto& l : local) {
        const json* s = find(server, l["id"]);
        if (!s) {
          json whole = book ? call("upload_book_to_server", {{"bookId", l["id"]}})
                            : call("upload_series_to_server", {{"seriesId", l["id"]}});
          if (kill_during_upload) {
            upload_while_killed(std::string(side) + "/sync/upload", {{side, whole}});
            return;
          }
          request("POST", std::string(side) + "/sync/upload", {{side, whole}});
          if (book) call("record_synced_texts", {{"data", sync_driver::sent_texts(l, sync_driver::every_text(l))}});
          continue;
        }
        json to_server = book ? compare_local_books(l, *s) : compare_series(l, *s);
        if (!to_server.is_null()) {
          json rows = book ? call("sync_book_to_server", {{"data", to_server}})
                           : call("sync_series_to_server", {{"seriesId", l["id"]}});
          json body = {{side, rows}};
          if (book) body["bases"] = sync_driver::text_bases(l, to_server);
          request("PATCH", std::string(side) + "/sync/client-to-server", body);
          if (book) call("record_synced_texts", {{"data", sync_driver::sent_texts(l, to_server)}});
        }
        json from_server = book ? compare_books(*s, l) : compare_series(*s, l);
        if (!from_server.is_null()) {
          json rows = request("POST", std::string(side) + "/sync/server-to-client",
                              {{book ? "bookToSync" : "seriesToSync", from_server}});
          call(book ? "sync_book_to_client" : "sync_series_to_client", {{"data", rows}});
        }
      }
      for (const auto& s : server)
        if (!find(local, s["id"])) {
          json whole = request("GET", std::string(side) + "/sync/download?" +
                                          (book ? "bookId=" : "seriesId=") + s["id"].get<std::string>());
          call(book ? "sync_save_book" : "sync_save_series", {{"data", whole}});
        }
    }
    if (last_exchange) last_exchange = began;
  }

  void upload_while_killed(const std::string& path, const json& body) {
    kill_during_upload = false;
    HttpAnswer answer;
    {
      KillAtFirstWrite killer(service);
      answer = service.request("POST", path, body.dump(), token, "application/json");
    }
    service.kill();  // already done by the watcher, unless the upload wrote nothing
    ASSERT_TRUE(service.start());
    // Either the upload was cut off (no answer) or it ended before the kill, wholly.
    EXPECT_TRUE(answer.status == 0 || answer.status == 200) << answer.status << " " << answer.body;
  }

  json book(const std::string& id) { return call("upload_book_to_server", {{"bookId", id}}); }
  json series(const std::string& id) { return call("upload_series_to_server", {{"seriesId", id}}); }
};

// A store of the author's, signed in as it is made.
struct AuthorStore : testing::TestStore {
  explicit AuthorStore(const std::string& name) { sign_in_author(*this, name, name + "@example.org"); }
};

// One author on two machines: an account at the service, signed in, and the same user and key
// on both stores.
struct TwoMachines {
  explicit TwoMachines(const std::string& name)
      : token(service.sign_up(name + "@example.org")), store_a(name), store_b(name) {}
  // The service listens and the account is signed in.
  bool ready() const { return service.running() && !token.empty(); }

  ServiceProcess service;
  std::string token;
  AuthorStore store_a, store_b;
  Machine a{store_a, service, token, false, std::nullopt};
  Machine b{store_b, service, token, false, std::nullopt};
};

json series_of(const std::string& b) {
  json x;
  x["series"] = json::array({{{"seriesId", "s1"}, {"userId", "u1"}, {"name", "La Saga"},
                              {"hashedName", "h-saga"}, {"description", "Une longue histoire"},
                              {"coverImage", nullptr}, {"lastUpdate", 100}}});
  x["seriesBooks"] = json::array({{{"seriesId", "s1"}, {"bookId", b}, {"bookOrder", 1}, {"lastUpdate", 101}}});
  x["seriesCharacters"] = json::array();
  for (auto [id, name] : {std::pair{"c1", "Aelis"}, std::pair{"c2", "Borin"}})
    x["seriesCharacters"].push_back(
        {{"characterId", id}, {"seriesId", "s1"}, {"userId", "u1"}, {"firstName", name},
         {"lastName", nullptr}, {"nickname", nullptr}, {"age", 30}, {"gender", "f"},
         {"species", "elfe"}, {"nationality", nullptr}, {"status", "vivante"}, {"title", "Reine"},
         {"category", "main"}, {"image", nullptr}, {"role", "héroïne"}, {"biography", "Née."},
         {"history", nullptr}, {"speechPattern", "lent"}, {"catchphrase", "« Jamais »"},
         {"residence", nullptr}, {"notes", ""}, {"color", "#aa0000"}, {"lastUpdate", 200}});
  x["seriesCharacterAttributes"] = json::array(
      {{{"attrId", "a1"}, {"characterId", "c2"}, {"userId", "u1"}, {"attributeName", "qualities"},
        {"attributeValue", "loyal"}, {"lastUpdate", 210}}});
  auto row = [](json r) {
    r["userId"] = "u1";
    r["lastUpdate"] = 300;
    return r;
  };
  x["seriesWorlds"] = json::array({row({{"worldId", "sw1"}, {"seriesId", "s1"}, {"name", "Ostaria"},
                                        {"hashedName", "h-ost"}, {"history", "Ancienne"},
                                        {"politics", nullptr}, {"economy", nullptr},
                                        {"religion", nullptr}, {"languages", nullptr}})});
  x["seriesWorldElements"] = json::array(
      {row({{"elementId", "swe1"}, {"worldId", "sw1"}, {"elementType", 2}, {"name", "Guilde"},
            {"originalName", "h-g"}, {"description", "Marchands"}})});
  x["seriesLocations"] = json::array({row({{"locId", "sl1"}, {"seriesId", "s1"}, {"locName", "Nord"},
                                           {"locOriginalName", "h-n"}})});
  x["seriesLocationElements"] = json::array(
      {row({{"elementId", "sle1"}, {"locationId", "sl1"}, {"elementName", "Cité"},
            {"originalName", "h-c"}, {"elementDescription", nullptr}})});
  x["seriesLocationSubElements"] = json::array(
      {row({{"subElementId", "slse1"}, {"elementId", "sle1"}, {"subElemName", "Tour"},
            {"originalName", "h-t"}, {"subElemDescription", "Haute"}})});
  x["seriesSpells"] = json::array(
      {row({{"spellId", "ss1"}, {"seriesId", "s1"}, {"name", "Flamme"}, {"nameHash", "h-fl"},
            {"description", "Brûle"}, {"appearance", "Rouge"}, {"tags", "[]"},
            {"powerLevel", nullptr}, {"components", nullptr}, {"limitations", nullptr},
            {"notes", nullptr}})});
  x["seriesSpellTags"] = json::array({row({{"tagId", "sst1"}, {"seriesId", "s1"}, {"name", "feu"},
                                           {"hashedName", "h-feu"}, {"color", nullptr}})});
  // The series' own notes: one kept, one deleted, and a tag of each kind of fate.
  x["notes"] = json::array();
  for (const char* id : {"sn1", "sn2"})
    x["notes"].push_back({{"note_id", id}, {"book_id", nullptr}, {"series_id", "s1"},
                          {"user_id", "u1"}, {"title", "Chronologie"}, {"title_hash", "h-chr"},
                          {"content", "{}"}, {"tags", "[]"}, {"last_update", 310}});
  x["noteTags"] = json::array();
  for (const char* id : {"snt1", "snt2"})
    x["noteTags"].push_back({{"tag_id", id}, {"book_id", nullptr}, {"series_id", "s1"},
                             {"user_id", "u1"}, {"name", "dates"}, {"name_hash", "h-dates"},
                             {"color", nullptr}, {"last_update", 320}});
  return x;
}

// A holds a book long enough that an upload takes a while: its chapters' texts made long.
json long_book() {
  json b = testing::realistic_book("b1");
  std::string words;
  for (int w = 0; w < 6000; ++w) words += (w % 12 == 11) ? "neige. " : "mémoire ";
  for (auto& c : b["chapterContents"])
    c["content"] = {{"type", "doc"},
                    {"content", {{{"type", "paragraph"}, {"content", {{{"type", "text"}, {"text", words}}}}}}}};
  return b;
}

// Deletions of every kind a machine records: the machine, the command and its arguments, and the
// row that must be gone.
struct Deletion {
  Machine* on;
  const char* command;
  json data;
  bool series;
  const char* list;
  const char* key;
  const char* id;
};

// Split between the two machines (a parent on one, its child on the other, too).
std::vector<Deletion> every_deletion(Machine& a, Machine& b) {
  auto in_book = [](json d) {
    d["bookId"] = "b1";
    return d;
  };
  return {
      {&a, "remove_incident", in_book({{"incidentId", "b1-inc1"}}), false, "incidents", "incident_id", "b1-inc1"},
      {&b, "delete_note", in_book({{"noteId", "b1-n1"}}), false, "notes", "note_id", "b1-n1"},
      {&a, "delete_note_tag", {{"tagId", "b1-nt1"}, {"ownerType", "book"}, {"ownerId", "b1"}}, false, "noteTags", "tag_id", "b1-nt1"},
      {&a, "delete_character_attribute", in_book({{"attributeId", "b1-attr1"}}), false, "characterAttributes", "attr_id", "b1-attr1"},
      {&b, "delete_character", in_book({{"characterId", "b1-char1"}}), false, "characters", "character_id", "b1-char1"},
      {&a, "delete_location_sub_element", in_book({{"subElementId", "b1-lse1"}}), false, "locationSubElements", "sub_element_id", "b1-lse1"},
      {&b, "delete_location_element", in_book({{"elementId", "b1-le1"}}), false, "locationElements", "element_id", "b1-le1"},
      {&a, "remove_world_element", in_book({{"elementId", "b1-we1"}}), false, "worldElements", "element_id", "b1-we1"},
      {&b, "delete_spell", in_book({{"spellId", "b1-sp1"}}), false, "spells", "spell_id", "b1-sp1"},
      {&a, "delete_spell_tag", in_book({{"tagId", "b1-st1"}}), false, "spellTags", "tag_id", "b1-st1"},
      {&b, "remove_plot_point", in_book({{"plotId", "b1-pp1"}}), false, "plotPoints", "plot_point_id", "b1-pp1"},
      {&a, "remove_chapter_information", in_book({{"chapterInfoId", "b1-ci2"}}), false, "chapterInfos", "chapter_info_id", "b1-ci2"},
      {&b, "delete_series_character", {{"characterId", "c1"}}, true, "seriesCharacters", "characterId", "c1"},
      {&a, "delete_series_character_attribute", {{"attributeId", "a1"}}, true, "seriesCharacterAttributes", "attrId", "a1"},
      {&a, "delete_series_world_element", {{"elementId", "swe1"}}, true, "seriesWorldElements", "elementId", "swe1"},
      {&b, "delete_series_location_sub_element", {{"subElementId", "slse1"}}, true, "seriesLocationSubElements", "subElementId", "slse1"},
      {&a, "delete_series_location_element", {{"elementId", "sle1"}}, true, "seriesLocationElements", "elementId", "sle1"},
      {&b, "delete_series_spell_tag", {{"tagId", "sst1"}}, true, "seriesSpellTags", "tagId", "sst1"},
      {&a, "delete_series_spell", {{"spellId", "ss1"}}, true, "seriesSpells", "spellId", "ss1"},
      {&b, "delete_note", {{"noteId", "sn2"}, {"bookId", ""}}, true, "notes", "note_id", "sn2"},
      {&a, "delete_note_tag", {{"tagId", "snt2"}, {"ownerType", "series"}, {"ownerId", "s1"}}, true, "noteTags", "tag_id", "snt2"},
  };
}

// The whole scenario; with `kill_after`, the service is killed during A's first upload.
void converge(bool kill_after) {
  TwoMachines two("three");
  ASSERT_TRUE(two.ready());
  auto& [service, token, store_a, store_b, a, b] = two;

  // A holds a realistic book and its series; B gets them from the service.
  a.call("sync_save_book", {{"data", kill_after ? long_book() : testing::realistic_book("b1")}});
  a.call("sync_save_series", {{"data", series_of("b1")}});
  if (kill_after) {
    a.kill_during_upload = kill_after;
    a.exchange();
    ASSERT_TRUE(service.running());
    ASSERT_FALSE(a.kill_during_upload);
    // The book is on the service whole or not at all.
    json after = service.get("book/sync/download?bookId=b1", token).json();
    if (after.is_object() && after.contains("zorvBooks") && !after["zorvBooks"].empty())
      EXPECT_EQ(comparable(after), comparable(a.book("b1")));
    else
      EXPECT_TRUE(!after.contains("chapters") || after["chapters"].empty()) << after.dump().substr(0, 300);
  }
  a.exchange();
  b.exchange();
  ASSERT_EQ(comparable(b.book("b1")), comparable(a.book("b1")));

  // Offline: different rows and the same row edited on both, deletions on both sides.
  a.call("update_chapter", {{"data", {{"chapterId", "b1-ch1"}, {"title", "Écrit sur A"}, {"chapterOrder", 1}}}});
  b.call("update_chapter", {{"data", {{"chapterId", "b1-ch2"}, {"title", "Écrit sur B"}, {"chapterOrder", 2}}}});
  for (auto [m, name, at] : {std::tuple{&a, "Question de A", 1750000001},
                             std::tuple{&b, "Question de B", 1750000002}}) {
    json rows = m->book("b1");
    rows["issues"][0]["name"] = name;
    rows["issues"][0]["last_update"] = at;
    m->call("sync_book_to_client", {{"data", rows}});
  }
  // A series note edited offline on B reaches A through the service.
  {
    json rows = b.series("s1");
    for (auto& n : rows["notes"])
      if (n["note_id"] == "sn1") {
        n["title"] = "Chronologie revue";
        n["last_update"] = 1750000003;
      }
    b.call("sync_series_to_client", {{"data", rows}});
  }
  const std::vector<Deletion> deletions = every_deletion(a, b);
  int64_t at = 1750000100;
  for (const auto& d : deletions) {
    json data = d.data;
    data["deletedAt"] = at++;
    d.on->call(d.command, {{"data", data}});
  }

  // Both exchange, in both orders.
  b.exchange();
  a.exchange();
  b.exchange();

  json server = service.get("book/sync/download?bookId=b1", token).json();
  json on_a = comparable(a.book("b1"));
  EXPECT_EQ(comparable(b.book("b1")), on_a);
  EXPECT_EQ(comparable(server), on_a);
  json series_server = service.get("series/sync/download?seriesId=s1", token).json();
  EXPECT_EQ(comparable(b.series("s1")), comparable(a.series("s1")));
  EXPECT_EQ(comparable(series_server), comparable(a.series("s1")));

  for (const auto& d : deletions) {
    const json& whole = d.series ? series_server : server;
    EXPECT_EQ(find(whole[d.list], d.id, d.key), nullptr) << d.command << " " << d.id;
  }
  // What was not deleted is still there, the series' own notes included.
  ASSERT_EQ(series_server["seriesCharacters"].size(), 1u);
  EXPECT_EQ(series_server["seriesCharacters"][0]["characterId"], "c2");
  ASSERT_NE(find(series_server["notes"], "sn1", "note_id"), nullptr);
  EXPECT_EQ((*find(series_server["notes"], "sn1", "note_id"))["title"], "Chronologie revue");
  EXPECT_NE(find(series_server["noteTags"], "snt1", "tag_id"), nullptr);
  EXPECT_NE(find(series_server["seriesLocations"], "sl1", "locId"), nullptr);
  EXPECT_EQ(server["characterAttributes"].size(), 0u);  // attr2 went with its character
  ASSERT_EQ(server["issues"].size(), 1u);
  EXPECT_EQ(server["issues"][0]["name"], "Question de B");
  std::map<std::string, std::string> titles;
  for (const auto& c : server["chapters"]) titles[c["chapter_id"]] = c["title"];
  EXPECT_EQ(titles["b1-ch1"], "Écrit sur A");
  EXPECT_EQ(titles["b1-ch2"], "Écrit sur B");
  EXPECT_EQ(server["chapters"].size(), 2u);

  // A second exchange changes nothing.
  json series_on_a = comparable(a.series("s1"));
  a.exchange();
  b.exchange();
  EXPECT_EQ(comparable(a.book("b1")), on_a);
  EXPECT_EQ(comparable(service.get("book/sync/download?bookId=b1", token).json()), on_a);
  EXPECT_EQ(comparable(b.series("s1")), series_on_a);
  EXPECT_EQ(comparable(service.get("series/sync/download?seriesId=s1", token).json()), series_on_a);
}

TEST(SyncThreeParty, TwoMachinesAndTheServiceConverge) { converge(false); }

// Killed while it writes the upload, the service restarts on its data; whatever the upload had
// written is all or nothing, and the exchange ends as without the kill.
TEST(SyncThreeParty, TheServiceKilledDuringAnUploadConvergesAfterARestart) { converge(true); }

}  // namespace
}  // namespace pennox::test

namespace pennox::test {
namespace {

// A was offline for four days and deleted rows of every kind three days ago; B synchronised in
// between. The service answers records by when it received them, so B is told of each deletion
// and none of the rows comes back to A through B.
TEST(SyncThreeParty, ADeletionMadeDaysBeforeItReachesTheServiceStaysDeleted) {
  TwoMachines two("late");
  ASSERT_TRUE(two.ready());
  auto& [service, token, store_a, store_b, a, b] = two;
  for (Machine* m : {&a, &b}) m->last_exchange = 0;
  a.call("sync_save_book", {{"data", testing::realistic_book("b1")}});
  a.call("sync_save_book", {{"data", testing::realistic_book("b2")}});
  a.call("sync_save_series", {{"data", series_of("b1")}});
  a.exchange();
  b.exchange();
  ASSERT_EQ(comparable(b.book("b2")), comparable(a.book("b2")));

  constexpr int64_t kDay = 24 * 60 * 60;
  const int64_t now = helpers::now_unix();
  a.last_exchange = now - 4 * kDay;
  std::vector<Deletion> deletions = every_deletion(a, a);
  deletions.push_back({&a, "remove_chapter", {{"chapterId", "b1-ch2"}, {"bookId", "b1"}}, false,
                       "chapters", "chapter_id", "b1-ch2"});
  deletions.push_back({&a, "delete_book", {{"id", "b2"}}, false, "zorvBooks", "book_id", "b2"});
  int64_t at = now - 3 * kDay;
  for (const auto& d : deletions) {
    json data = d.data;
    data["deletedAt"] = at++;
    a.call(d.command, {{"data", data}});
  }

  b.exchange();
  a.exchange();
  b.exchange();
  a.exchange();

  json server = service.get("book/sync/download?bookId=b1", token).json();
  json series_server = service.get("series/sync/download?seriesId=s1", token).json();
  struct Copy {
    const char* where;
    json book, series;
  };
  for (const Copy& copy : {Copy{"service", server, series_server}, Copy{"A", a.book("b1"), a.series("s1")},
                           Copy{"B", b.book("b1"), b.series("s1")}})
    for (const auto& d : deletions) {
      if (std::string_view(d.list) == "zorvBooks") continue;
      const json& whole = d.series ? copy.series : copy.book;
      EXPECT_EQ(find(whole[d.list], d.id, d.key), nullptr) << copy.where << ": " << d.command << " " << d.id;
    }
  EXPECT_EQ(comparable(b.book("b1")), comparable(a.book("b1")));
  EXPECT_EQ(comparable(server), comparable(a.book("b1")));
  EXPECT_EQ(comparable(b.series("s1")), comparable(a.series("s1")));
  for (Machine* m : {&a, &b}) {
    json books = m->call("get_synced_books");
    EXPECT_EQ(find(books, "b2"), nullptr);
  }
  json on_service = service.request("POST", "books/synced", json({{"lastOnlineTimestamp", 0}, {"tombstones", json::array()}}).dump(), token, "application/json").json();
  EXPECT_EQ(find(on_service["books"], "b2"), nullptr);
}

}  // namespace
}  // namespace pennox::test

namespace pennox::test {
namespace {

// After a complete exchange a refresh lists nothing to send, either way, for any book or series
// of either machine.
void expect_nothing_to_send(Machine& a, Machine& b) {
  const json none = {{"lastOnlineTimestamp", 0}, {"tombstones", json::array()}};
  for (auto [many, summaries, compare] :
       {std::tuple{"books", "get_synced_books", &compare_books},
        std::tuple{"series", "get_synced_series", &compare_series}}) {
    json server = a.request("POST", std::string(many) + "/synced", none)[many];
    for (Machine* m : {&a, &b}) {
      const json here = m->call(summaries);
      for (const auto& l : here)
        if (const json* s = find(server, l["id"])) {
          EXPECT_TRUE(compare(l, *s).is_null()) << many << " to send: " << compare(l, *s).dump();
          EXPECT_TRUE(compare(*s, l).is_null()) << many << " to fetch: " << compare(*s, l).dump();
        }
    }
  }
}

// A chapter version and an act summary that each machine writes for the first time while offline
// get a different id on each. Whichever order the two directions run in, every copy ends with the
// later one (the chapter's other text kept in a conflict copy), and then nothing differs: a
// refresh sends nothing either way.
TEST(SyncThreeParty, ARowFirstWrittenOnBothMachinesSettlesOnTheLaterOne) {
  TwoMachines two("twice");
  ASSERT_TRUE(two.ready());
  auto& [service, token, store_a, store_b, a, b] = two;
  testing::TestClock clock(1790000000);
  // The book as the front end writes it: a chapter with its draft.
  const std::string book =
      a.call("create_book", {{"data", {{"title", "Deux fois"}, {"subTitle", ""}, {"summary", ""}}}});
  const std::string chapter = a.call(
      "add_chapter", {{"data", {{"bookId", book}, {"title", "Chapitre 1"}, {"chapterOrder", 1}}}});
  auto doc = [](const std::string& text) {
    return json{{"type", "doc"},
                {"content", {{{"type", "paragraph"}, {"content", {{{"type", "text"}, {"text", text}}}}}}}};
  };
  auto write = [&](Machine& m, const std::string& who) {
    m.call("save_chapter_content", {{"data", {{"chapterId", chapter}, {"version", 3},
                                              {"content", doc("Revu sur " + who)}, {"totalWordCount", 3}}}});
    m.call("update_book_story", {{"data", {{"bookId", book},
                                           {"acts", {{{"id", 1}, {"summary", "Acte de " + who}}}},
                                           {"mainChapters", json::array()}}}});
  };
  a.call("save_chapter_content", {{"data", {{"chapterId", chapter}, {"version", 2},
                                            {"content", doc("Brouillon")}, {"totalWordCount", 1}}}});
  a.exchange();
  b.exchange();
  ASSERT_EQ(comparable(b.book(book)), comparable(a.book(book)));

  clock.advance(10);
  write(a, "A");
  clock.advance(10);
  write(b, "B");
  for (Machine* m : {&a, &b, &a, &b}) m->exchange();

  json server = service.get("book/sync/download?bookId=" + book, token).json();
  json on_a = comparable(a.book(book));
  EXPECT_EQ(comparable(b.book(book)), on_a);
  EXPECT_EQ(comparable(server), on_a);
  std::vector<std::string> revised, kept, acts;
  for (const auto& c : server["chapterContents"])
    if (c["version"] == 3) (c["chapter_id"] == chapter ? revised : kept).push_back(c["content"].dump());
  for (const auto& s : server["actSummaries"]) acts.push_back(s["summary"]);
  ASSERT_EQ(revised.size(), 1u);
  EXPECT_NE(revised[0].find("Revu sur B"), std::string::npos) << revised[0];
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(kept[0].find("Revu sur A"), std::string::npos) << kept[0];
  EXPECT_EQ(acts, std::vector<std::string>{"Acte de B"});

  expect_nothing_to_send(a, b);
}

// B moves a book's note to the book's series. Every copy ends with it under the series, none
// lists it under the book any more, and an older copy of the note never moves it back.
TEST(SyncThreeParty, ANoteMovedToItsSeriesMovesOnEveryCopy) {
  TwoMachines two("moved");
  ASSERT_TRUE(two.ready());
  auto& [service, token, store_a, store_b, a, b] = two;
  a.call("sync_save_book", {{"data", testing::realistic_book("b1")}});
  a.call("sync_save_series", {{"data", series_of("b1")}});
  a.exchange();
  b.exchange();
  ASSERT_NE(find(b.book("b1")["notes"], "b1-n1", "note_id"), nullptr);

  b.call("move_note", {{"data", {{"noteId", "b1-n1"}, {"ownerType", "series"}, {"ownerId", "s1"}}}});
  for (Machine* m : {&b, &a, &b, &a}) m->exchange();

  struct Copy {
    const char* where;
    json book, series;
  };
  for (const Copy& copy :
       {Copy{"service", service.get("book/sync/download?bookId=b1", token).json(),
             service.get("series/sync/download?seriesId=s1", token).json()},
        Copy{"A", a.book("b1"), a.series("s1")}, Copy{"B", b.book("b1"), b.series("s1")}}) {
    EXPECT_EQ(find(copy.book["notes"], "b1-n1", "note_id"), nullptr) << copy.where;
    EXPECT_NE(find(copy.series["notes"], "b1-n1", "note_id"), nullptr) << copy.where;
  }
  expect_nothing_to_send(a, b);
}

}  // namespace
}  // namespace pennox::test
