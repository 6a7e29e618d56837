// Machines of different releases against today's service: both sides state the exchange's
// version, a client stating one too old to keep texts safe is refused with a message in its
// language, and what a release from before the texts' bases sends keeps both texts.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>

#include "service/support/three_party_author.h"
#include "support/test_clock.h"

namespace pennox::test {
namespace {

using namespace sync_driver;

// What the last release's desktop sent or its service answered, as recorded from its own binaries
// (last_release/record.py and record-engine.mjs), with the recording's ids replaced by the test's
// (values and keys alike: a bases object is keyed by id).
json recorded(const std::string& file, const std::map<std::string, std::string>& ids = {}) {
  std::ifstream in(std::string(PENNOX_SOURCE_DIR) + "/tests/service/sync/last_release/" + file);
  json j = json::parse(in, nullptr, false);
  auto swap = [&](const std::string& s) {
    auto it = ids.find(s);
    return it == ids.end() ? s : it->second;
  };
  auto walk = [&](auto& self, const json& x) -> json {
    if (x.is_string()) return swap(x.get<std::string>());
    if (x.is_array()) {
      json out = json::array();
      for (const auto& e : x) out.push_back(self(self, e));
      return out;
    }
    if (!x.is_object()) return x;
    json out = json::object();
    for (const auto& [k, v] : x.items()) out[swap(k)] = self(self, v);
    return out;
  };
  return walk(walk, j);
}

std::string header(const HttpAnswer& a, const std::string& name) {
  for (const auto& [k, v] : a.headers)
    if (k.size() == name.size() && std::equal(k.begin(), k.end(), name.begin(), [](char x, char y) {
          return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
        }))
      return v;
  return {};
}

std::string version_of(const json& whole, const std::string& chapter_id, int version) {
  for (const auto& v : whole["chapterContents"])
    if (v["chapter_id"] == chapter_id && v["version"] == version) return text_of(v["content"]);
  return {};
}

// The text of `version` in the conflict copy of the chapter titled `title`; empty without one.
std::string copied_text(const json& whole, const std::string& title, int version) {
  std::string copy_id;
  for (const auto& c : whole["chapters"])
    if (is_copy_of(c["title"], title)) copy_id = c["chapter_id"];
  if (copy_id.empty()) return {};
  for (const auto& v : whole["chapterContents"])
    if (v["chapter_id"] == copy_id && v["version"] == version) return text_of(v["content"]);
  return {};
}

TEST(SyncVersions, EverySyncAnswerStatesItsVersionAndAnOlderClientIsRefused) {
  ServiceProcess service;
  ASSERT_TRUE(service.running());
  const std::string token = service.sign_up("versions@example.org");
  struct Case {
    std::string method, path;
    json body;
  };
  const std::vector<Case> routes = {
      {"POST", "books/synced", {{"tombstones", json::array()}}},
      {"POST", "series/synced", {{"tombstones", json::array()}}},
      {"POST", "book/sync/upload", json::object()},
      {"GET", "book/sync/download?bookId=b1", nullptr},
      {"POST", "book/sync/server-to-client", json::object()},
      {"PATCH", "book/sync/client-to-server", json::object()},
      {"PATCH", "series/sync/client-to-server", json::object()},
  };
  for (const auto& r : routes) {
    SCOPED_TRACE(r.method + " " + r.path);
    const std::string sep = r.path.find('?') == std::string::npos ? "?" : "&";
    for (const char* lang : {"fr", "en"}) {
      auto refused = service.request(r.method, r.path + sep + "syncVersion=1&lang=" + lang,
                                     r.body.is_null() ? "" : r.body.dump(), token, "application/json");
      EXPECT_EQ(refused.status, 426) << refused.body;
      EXPECT_EQ(refused.message(), std::string(lang) == "en"
                                       ? "This version of the application is too old to synchronise without "
                                         "losing text: update it to synchronise."
                                       : "Cette version de l'application est trop ancienne pour synchroniser sans "
                                         "perdre de texte : mettez-la à jour pour synchroniser.");
      EXPECT_EQ(header(refused, "X-Pennox-Sync"), "2");
    }
    // Today's client, and a release before the handshake (it states nothing), are served.
    for (const std::string stated : {"syncVersion=2&", ""}) {
      auto served = service.request(r.method, r.path + sep + stated + "lang=fr",
                                    r.body.is_null() ? "" : r.body.dump(), token, "application/json");
      EXPECT_NE(served.status, 426) << served.body;
      EXPECT_EQ(header(served, "X-Pennox-Sync"), "2");
    }
  }
  auto synced = service.request("POST", "books/synced?syncVersion=2", json{{"tombstones", json::array()}}.dump(),
                                token, "application/json");
  EXPECT_EQ(synced.json()["syncVersion"], 2);
}

// A desktop of a release before the texts' bases sends a chapter version it rewrote offline
// with no base (its client-to-server as that release makes it: the rows only). Where a current
// desktop had rewritten the same version online, both texts are kept, one in a conflict copy;
// where nobody else touched it, its text replaces the service's, with no copy.
TEST(SyncVersions, AReleaseWithoutBasesKeepsBothTextsOnlyWhereBothChanged) {
  struct Case {
    const char* name;
    bool rewritten_today;
    int copies;
    std::set<std::string> texts;
  };
  const std::string theirs = text_of(doc("Réécrit sur l’ancienne version"));
  const std::string ours = text_of(doc("Réécrit sur la version du jour"));
  for (const Case& c : {Case{"both rewrote it", true, 1, {theirs, ours}},
                        Case{"only the earlier release rewrote it", false, 0, {theirs}}}) {
    SCOPED_TRACE(c.name);
    testing::TestClock clock(1790000000);
    ServiceProcess service(json::object(), clock.now());
    Author author(service, "oldrelease", 2);
    ASSERT_TRUE(author.ready());
    author.share_book();
    Machine &now = author.m[0], &old = author.m[1];
    clock.advance(60);
    service.advance(60);
    old.save_offline("b1-ch1", 3, doc("Réécrit sur l’ancienne version"));
    clock.advance(60);
    service.advance(60);
    if (c.rewritten_today) now.save_online("b1-ch1", 3, doc("Réécrit sur la version du jour"));

    json listed = naming("chapterContents", "");
    listed["chapterContents"] = json::array();
    const json held = old.book("b1");
    for (const auto& v : held["chapterContents"])
      if (v["chapter_id"] == "b1-ch1" && v["version"] == 3) listed["chapterContents"].push_back(v["content_id"]);
    json rows = old.call("sync_book_to_server", {{"data", listed}});
    old.request("PATCH", "book/sync/client-to-server", {{"book", rows}});

    std::set<std::string> texts;
    const json server = author.on_service();
    std::map<std::string, std::string> titles;
    for (const auto& ch : server["chapters"]) titles[ch["chapter_id"]] = ch["title"];
    int copies = 0;
    for (const auto& v : server["chapterContents"]) {
      const std::string& title = titles[v["chapter_id"]];
      if (v["version"] != 3 || (v["chapter_id"] != "b1-ch1" && !is_copy_of(title, "Chapitre 1 — Où l’on s’égare")))
        continue;
      copies += v["chapter_id"] != "b1-ch1";
      texts.insert(text_of(v["content"]));
    }
    EXPECT_EQ(copies, c.copies);
    EXPECT_EQ(texts, c.texts);
  }
}

// The last release's desktop sends a series whole with no bases (as its engine was recorded
// sending it) after rewriting a note offline. Where a current desktop rewrote and sent it
// meanwhile, today's service meets it as not seen and keeps both notes; where nobody else touched
// it, the service's note is the one that desktop typed on, and its text replaces it: no copy.
TEST(SyncVersions, TheLastReleasesSeriesSentWithoutBasesKeepsBothNotesOnlyWhereBothChanged) {
  struct Case {
    const char* name;
    bool rewritten_today;
    std::multiset<std::string> notes;
  };
  for (const Case& c : {Case{"both rewrote it", true, {"Réécrit sur l’ancienne", "Réécrit sur celle du jour"}},
                        Case{"only the last release rewrote it", false, {"Réécrit sur l’ancienne"}}}) {
    SCOPED_TRACE(c.name);
    testing::TestClock clock(1790000000);
    ServiceProcess service(json::object(), clock.now());
    Author author(service, "oldseries", 2);
    ASSERT_TRUE(author.ready());
    author.share_book();
    Machine &now = author.m[0], &old = author.m[1];
    const json rec = recorded("engine_sends.json");
    json sent;
    for (const auto& s : rec["sent"])
      if (s["key"] == "PATCH series/sync/client-to-server") sent = s["body"];
    ASSERT_TRUE(sent.is_object());
    std::vector<std::string> keys;
    for (const auto& [k, v] : sent.items()) keys.push_back(k);
    ASSERT_EQ(keys, std::vector<std::string>{"series"});  // no bases
    const std::string user = sent["series"]["series"][0]["userId"];
    const json ours = recorded("engine_sends.json", {{rec["series"], "s1"}, {rec["book"], "b1"},
                                                     {rec["seriesNote"], "sn1"}, {user, "u1"}});
    json series;
    for (const auto& s : ours["sent"])
      if (s["key"] == "PATCH series/sync/client-to-server") series = s["body"]["series"];
    now.call("sync_save_series", {{"data", series}});
    for (auto& x : author.m) x.exchange();
    auto rewrite = [](Machine& m, const std::string& text) {
      m.call("update_note", {{"data", {{"noteId", "sn1"}, {"title", "Note de série"}, {"content", text},
                                       {"tags", json::array()}}}});
    };
    clock.advance(60);
    service.advance(60);
    rewrite(old, "Réécrit sur l’ancienne");
    clock.advance(60);
    service.advance(60);
    if (c.rewritten_today) rewrite(now, "Réécrit sur celle du jour");
    now.exchange();
    old.request("PATCH", "series/sync/client-to-server",
                {{"series", old.call("sync_series_to_server", {{"seriesId", "s1"}})}});

    std::multiset<std::string> texts;
    const json kept = service.get("series/sync/download?seriesId=s1", author.token).json();
    for (const auto& n : kept["notes"]) texts.insert(n["content"].get<std::string>());
    EXPECT_EQ(texts, c.notes);
  }
}

// A desktop of a release before `seen_at` deletes a chapter that another machine rewrote after
// the deleting machine last exchanged: its record tells nothing of what it had seen, so the
// rewrite is kept in a conflict copy on every side.
TEST(SyncVersions, ADeletionThatTellsNothingSeenKeepsTheRewrite) {
  testing::TestClock clock(1790000000);
  ServiceProcess service(json::object(), clock.now());
  Author author(service, "oldrecord", 1);
  ASSERT_TRUE(author.ready());
  author.share_book();
  Machine& writer = author.m[0];
  // Where the deleting machine's last exchange left it: before the rewrite.
  const json state = writer.call("get_sync_state");
  clock.advance(60);
  service.advance(60);
  writer.save_offline("b1-ch2", 3, doc("Réécrit avant la suppression"));
  writer.exchange();
  clock.advance(60);
  service.advance(60);
  // The record as that release's back end lists it (recorded): no seen_at nor seen_texts.
  const json rec = recorded("deletion_records.json");
  json record = recorded("deletion_records.json",
                         {{rec["chapter"], "b1-ch2"}, {rec["book"], "b1"}})["pending"]["tombstones"][0];
  ASSERT_EQ(record["entity_id"], "b1-ch2");
  record["deleted_at"] = clock.now();
  // The body as that release's engine sends it (recorded): its cursor twice, its generation.
  json body = {{"lastOnlineTimestamp", state["booksCursor"]}, {"deletionCursor", state["booksCursor"]},
               {"tombstones", {record}}, {"generation", state["generation"]}};
  const json sends = recorded("engine_sends.json");
  for (const auto& s : sends["sent"])
    if (s["key"] == "POST books/synced") {
      std::set<std::string> keys, ours;
      for (const auto& [k, v] : s["body"].items()) keys.insert(k);
      for (const auto& [k, v] : body.items()) ours.insert(k);
      EXPECT_EQ(ours, keys);
    }
  writer.request("POST", "books/synced", body);
  writer.exchange();
  writer.exchange();

  for (const json& whole : {author.on_service(), writer.book("b1")}) {
    EXPECT_EQ(find(whole["chapters"], "b1-ch2", "chapter_id"), nullptr);
    EXPECT_EQ(copied_text(whole, "Chapitre 2 — Où l’on s’égare", 3), text_of(doc("Réécrit avant la suppression")));
  }
}

// The last release's service hands a deletion on without what the deleting machine had seen (it
// drops seen_at and seen_texts, as recorded). A current desktop receiving it keeps the text it
// changed since its last exchange, which no other machine can have seen, whenever it was written.
TEST(SyncVersions, ADeletionHandedOnByTheLastReleasesServiceKeepsWhatThisMachineChanged) {
  testing::TestClock clock(1790000000);
  ServiceProcess service(json::object(), clock.now());
  Author author(service, "handedon", 1);
  ASSERT_TRUE(author.ready());
  author.share_book();
  Machine& writer = author.m[0];
  clock.advance(60);
  writer.save_offline("b1-ch2", 3, doc("Réécrit avant la suppression"));
  clock.advance(60);
  const json rec = recorded("deletion_passed_on.json");
  const json& was = rec["handedOn"][0];
  json record = recorded("deletion_passed_on.json",
                         {{was["entity_id"], "b1-ch2"}, {was["book_id"], "b1"}})["handedOn"][0];
  ASSERT_FALSE(record.contains("seen_at"));
  record["deleted_at"] = clock.now();
  writer.told(writer.call("apply_book_tombstones", {{"tombstones", {record}}}));

  const json whole = writer.book("b1");
  EXPECT_EQ(find(whole["chapters"], "b1-ch2", "chapter_id"), nullptr);
  EXPECT_EQ(copied_text(whole, "Chapitre 2 — Où l’on s’égare", 3), text_of(doc("Réécrit avant la suppression")));
  ASSERT_EQ(writer.kept_copies.size(), 1u);
  EXPECT_EQ(writer.kept_copies[0]["kind"], "chapter");
}

// A store from a release before the texts' bases, as its first open today leaves it (the bases'
// columns and tables added, empty; that release kept its last exchange in the window's storage),
// meets today's service at its first exchange: a text it had not touched since takes another
// machine's newer one with no copy; one it wrote since and the other machine too is kept twice.
TEST(SyncVersions, AStoreFromBeforeTheBasesCopiesNoTextItHadNotTouched) {
  testing::TestClock clock(1790000000);
  ServiceProcess service(json::object(), clock.now());
  Author author(service, "beforebases", 2);
  ASSERT_TRUE(author.ready());
  author.share_book();
  Machine &old = author.m[0], &now = author.m[1];
  const int64_t last_exchange = clock.now();
  ASSERT_TRUE(old.store.conn("u1").execute_batch(
      "UPDATE book_chapter_content SET sync_base = NULL; UPDATE notes SET sync_base = NULL; "
      "DELETE FROM sync_row_bases; DELETE FROM sync_state;"));
  old.legacy_last_exchange = last_exchange;
  clock.advance(60);
  service.advance(60);
  old.save_offline("b1-ch2", 3, doc("Réécrit sur l’ancienne"));
  clock.advance(60);
  service.advance(60);
  now.save_online("b1-ch1", 3, doc("Réécrit ailleurs"));
  now.save_online("b1-ch2", 3, doc("Réécrit ailleurs aussi"));
  old.exchange();
  now.exchange();
  old.exchange();

  for (const json& whole : {author.on_service(), old.book("b1")}) {
    std::map<std::string, std::set<std::string>> texts;  // chapter title → its version 3 texts
    std::map<std::string, std::string> titles;
    for (const auto& c : whole["chapters"]) titles[c["chapter_id"]] = c["title"];
    for (const auto& v : whole["chapterContents"])
      if (v["version"] == 3) {
        std::string title = titles[v["chapter_id"]];
        for (const char* t : {"Chapitre 1 — Où l’on s’égare", "Chapitre 2 — Où l’on s’égare"})
          if (is_copy_of(title, t)) title = t;
        texts[title].insert(text_of(v["content"]));
      }
    EXPECT_EQ(texts["Chapitre 1 — Où l’on s’égare"],
              std::set<std::string>{text_of(doc("Réécrit ailleurs"))});
    EXPECT_EQ(texts["Chapitre 2 — Où l’on s’égare"],
              (std::set<std::string>{text_of(doc("Réécrit sur l’ancienne")),
                                     text_of(doc("Réécrit ailleurs aussi"))}));
  }
  author.expect_settled();
}

// A desktop of release 4ef25bd rewrites a note (or a chapter version) and deletes it; its record
// names the time of its own rewrite and no texts (recorded from its back end). Today's desktop
// had rewritten the same text offline before that time and not sent it: the deletion keeps it in
// a copy there, told, whatever the times say, and the copy reaches the service.
TEST(SyncVersions, ADeletionFromTheLastReleaseKeepsATextRewrittenHereAndNotSent) {
  const json rec = recorded("rewritten_then_deleted.json");
  const json ours = recorded("rewritten_then_deleted.json",
                             {{rec["book"], "b1"}, {rec["note"], "b1-n1"}, {rec["chapter"], "b1-ch1"}});
  for (const char* table : {"notes", "book_chapters"}) {
    SCOPED_TRACE(table);
    json record;
    for (const auto& r : ours["pending"]["tombstones"])
      if (r["table_name"] == table) record = r;
    ASSERT_TRUE(record.contains("seen_at"));
    ASSERT_FALSE(record.contains("seen_texts"));
    const int64_t seen_at = record["seen_at"];
    testing::TestClock clock(seen_at - 600);
    ServiceProcess service(json::object(), clock.now());
    Author author(service, std::string("lastrelease") + table, 1);
    ASSERT_TRUE(author.ready());
    author.share_book();
    Machine& here = author.m[0];
    clock.advance(300);
    service.advance(300);
    // Before the deleting machine's own rewrite.
    const bool of_note = std::string(table) == "notes";
    if (of_note)
      here.call("update_note", {{"data", {{"noteId", "b1-n1"}, {"title", "Idées à creuser"},
                                          {"content", "Réécrite ici, jamais envoyée"}, {"tags", json::array()}}}});
    else
      here.save_offline("b1-ch1", 3, doc("Réécrit ici, jamais envoyé"));
    const int64_t after_deletion = record["deleted_at"].get<int64_t>() + 60 - clock.now();
    clock.advance(after_deletion);
    service.advance(after_deletion);
    // As that release's engine sends it: no version stated.
    auto sent = service.request("POST", "books/synced",
                                json{{"lastOnlineTimestamp", clock.now() - 120}, {"tombstones", {record}}}.dump(),
                                author.token, "application/json");
    ASSERT_EQ(sent.status, 200) << sent.body;
    here.exchange();
    here.exchange();

    for (const json& whole : {here.book("b1"), author.on_service()}) {
      if (of_note) {
        EXPECT_EQ(find(whole["notes"], "b1-n1", "note_id"), nullptr);
        std::string copied;
        for (const auto& n : whole["notes"])
          if (is_copy_of(n["title"], "Idées à creuser")) copied = n["content"];
        EXPECT_EQ(copied, "Réécrite ici, jamais envoyée");
      } else {
        EXPECT_EQ(find(whole["chapters"], "b1-ch1", "chapter_id"), nullptr);
        EXPECT_EQ(copied_text(whole, "Chapitre 1 — Où l’on s’égare", 3), text_of(doc("Réécrit ici, jamais envoyé")));
      }
    }
    ASSERT_EQ(here.kept_copies.size(), 1u);
    EXPECT_EQ(here.kept_copies[0]["kind"], of_note ? "note" : "chapter");
  }
}

// Today's desktop deletes a book a desktop of a release before the handshake rewrote offline. That
// release's applier deletes a book with what was typed there: the service holds the deletion back
// from a client stating no version (the body as that release's engine sends it, recorded), so the
// book stays there as one the service lacks; its upload is kept, and today's desktop takes it
// back. A client stating today's version is handed the deletion.
TEST(SyncVersions, ABookDeletedTodayIsHeldBackFromADesktopThatStatesNoVersion) {
  testing::TestClock clock(1790000000);
  ServiceProcess service(json::object(), clock.now());
  Author author(service, "heldback", 2);
  ASSERT_TRUE(author.ready());
  author.share_book();
  Machine &now = author.m[0], &old = author.m[1];
  const json state = old.call("get_sync_state");
  clock.advance(60);
  service.advance(60);
  old.save_offline("b1-ch1", 3, doc("Tapé hors ligne sur l’ancienne"));
  now.call("delete_book", {{"data", {{"id", "b1"}, {"deletedAt", clock.now()}}}});
  now.exchange();
  clock.advance(60);
  service.advance(60);

  const json body = {{"lastOnlineTimestamp", state["booksCursor"]}, {"deletionCursor", state["booksCursor"]},
                     {"tombstones", json::array()}, {"generation", state["generation"]}};
  const json sends = recorded("engine_sends.json");
  for (const auto& s : sends["sent"])
    if (s["key"] == "POST books/synced") {
      std::set<std::string> keys, ours;
      for (const auto& [k, v] : s["body"].items()) keys.insert(k);
      for (const auto& [k, v] : body.items()) ours.insert(k);
      EXPECT_EQ(ours, keys);
    }
  for (const std::string stated : {"", "?syncVersion=2"}) {
    SCOPED_TRACE(stated.empty() ? "no version stated" : "today's version stated");
    auto answer = service.request("POST", "books/synced" + stated, body.dump(), author.token, "application/json");
    ASSERT_EQ(answer.status, 200) << answer.body;
    bool handed = false;
    const json got = answer.json();
    for (const auto& r : got["tombstones"])
      handed = handed || (r["table_name"] == "zorv_books" && r["entity_id"] == "b1");
    EXPECT_EQ(handed, !stated.empty());
  }
  // That release lists the book as one the service lacks; the writer uploads it.
  auto uploaded = service.request("POST", "book/sync/upload", json{{"book", old.book("b1")}}.dump(), author.token,
                                  "application/json");
  ASSERT_EQ(uploaded.status, 200) << uploaded.body;
  now.exchange();
  for (const json& whole : {author.on_service(), now.book("b1")})
    EXPECT_EQ(version_of(whole, "b1-ch1", 3), text_of(doc("Tapé hors ligne sur l’ancienne")));
}

}  // namespace
}  // namespace pennox::test
