// Every path a text travels records what the service holds: online saves (the service's request
// and its mirror command), offline saves, refreshes, and a service put back to an older copy of
// its data folder. A conflict copy appears only where the writer typed on a text whose newer
// version had not reached that machine, one copy per chapter, and nothing typed is lost.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "sync/book_sync/fixture.h"
#include "service/support/three_party_author.h"
#include "support/test_clock.h"

namespace pennox::test {
namespace {

using namespace sync_driver;
namespace fs = std::filesystem;

const std::string kChapter1 = "Chapitre 1 — Où l’on s’égare";

// The text of one version of a chapter of a whole book, by the chapter's title.
std::string version_text(const json& whole, const std::string& title, int version) {
  std::string id;
  for (const auto& c : whole["chapters"])
    if (c["title"] == title) id = c["chapter_id"];
  for (const auto& v : whole["chapterContents"])
    if (v["chapter_id"] == id && v["version"] == version) return text_of(v["content"]);
  return "<none>";
}

std::vector<std::string> copy_titles(const json& whole, const std::string& original) {
  std::vector<std::string> out;
  for (const auto& c : whole["chapters"])
    if (is_copy_of(c["title"], original)) out.push_back(c["title"]);
  return out;
}

// A writes online, then B online after receiving it (or A again offline after the network
// dropped): nobody typed on a text whose newer version had not reached that machine, so no copy.
TEST(SyncThreePartyPaths, OnlineSavesOnOneMachineThenTheOtherMakeNoCopy) {
  struct Case {
    const char* name;
    bool b_writes;  // B writes online after A; else A writes again offline
  };
  for (const Case& c : {Case{"A online, then B online", true}, Case{"A online, then A offline", false}}) {
    SCOPED_TRACE(c.name);
    // The service's clock is the machines' (the engine sets their offset to it).
    testing::TestClock clock(1790000000);
    ServiceProcess service(json::object(), clock.now());
    auto advance = [&](int64_t seconds) {
      clock.advance(seconds);
      service.advance(seconds);
    };
    Author author(service, std::string("online") + (c.b_writes ? "1" : "2"), 2);
    ASSERT_TRUE(author.ready());
    author.share_book();
    Machine &a = author.m[0], &b = author.m[1];
    advance(60);
    a.save_online("b1-ch1", 3, doc("En ligne sur A"));
    advance(60);
    std::string last;
    if (c.b_writes) {
      b.exchange();
      advance(60);
      b.save_online("b1-ch1", 3, doc("En ligne sur B"));
      last = text_of(doc("En ligne sur B"));
    } else {
      a.save_offline("b1-ch1", 3, doc("Hors ligne sur A"));
      last = text_of(doc("Hors ligne sur A"));
    }
    advance(60);
    for (Machine* x : {&a, &b, &a, &b}) x->exchange();

    const json server = author.on_service();
    EXPECT_EQ(version_text(server, kChapter1, 3), last);
    EXPECT_EQ(copy_titles(server, kChapter1), std::vector<std::string>{});
    EXPECT_EQ(version_text(a.book("b1"), kChapter1, 3), last);
    author.expect_settled();
  }
}

// Both machines rewrite several versions of one chapter while apart: one copy chapter holds every
// version that conflicted.
TEST(SyncThreePartyPaths, AChapterConflictingInSeveralVersionsGivesOneCopy) {
  ServiceProcess service;
  testing::TestClock clock(1790000000);
  Author author(service, "versions", 2);
  ASSERT_TRUE(author.ready());
  author.share_book();
  for (int who : {0, 1}) {
    clock.advance(10);
    for (int v : {1, 3, 5})
      author.m[who].save_offline("b1-ch1", v, doc("Version " + std::to_string(v) + (who ? " de B" : " de A")));
  }
  for (int round = 0; round < 2; ++round)
    for (auto& x : author.m) x.exchange();

  const json server = author.on_service();
  const auto copies = copy_titles(server, kChapter1);
  ASSERT_EQ(copies.size(), 1u);
  for (int v : {1, 3, 5}) {
    EXPECT_EQ(version_text(server, kChapter1, v), text_of(doc("Version " + std::to_string(v) + " de B")));
    EXPECT_EQ(version_text(server, copies[0], v), text_of(doc("Version " + std::to_string(v) + " de A")));
  }
  author.expect_settled();
}

// The service's data folder is put back to a copy made before A rewrote chapter 1 (online and
// offline): A's text stays, reaches the service again and every machine, and no copy appears.
TEST(SyncThreePartyPaths, AServiceRestoredFromAnOlderCopyKeepsTheTextWrittenSince) {
  for (bool online : {true, false}) {
    SCOPED_TRACE(online ? "rewritten online" : "rewritten offline");
    testing::TestClock clock(1790000000);
    ServiceProcess service(json::object(), clock.now());
    Author author(service, "restored", 2);
    ASSERT_TRUE(author.ready());
    author.share_book();
    Machine &a = author.m[0], &b = author.m[1];
    auto advance = [&](int64_t seconds) {
      clock.advance(seconds);
      service.advance(seconds);
    };
    // The folder's contents without the test's clock file, which is the test's own.
    auto copy_folder = [](const fs::path& from, const fs::path& to) {
      for (const auto& e : fs::directory_iterator(from))
        if (e.path().filename() != "clock") fs::copy(e.path(), to / e.path().filename(), fs::copy_options::recursive);
    };

    const fs::path backup = service.data_dir().parent_path() / (service.data_dir().filename().string() + ".backup");
    service.kill();
    fs::remove_all(backup);
    fs::create_directories(backup);
    copy_folder(service.data_dir(), backup);
    ASSERT_TRUE(service.start());

    advance(3600);
    if (online) a.save_online("b1-ch1", 3, doc("Écrit après la copie"));
    else a.save_offline("b1-ch1", 3, doc("Écrit après la copie"));
    a.exchange();
    b.exchange();
    EXPECT_EQ(version_text(b.book("b1"), kChapter1, 3), text_of(doc("Écrit après la copie")));
    advance(3600);

    service.kill();
    for (const auto& e : fs::directory_iterator(service.data_dir()))
      if (e.path().filename() != "clock") fs::remove_all(e.path());
    copy_folder(backup, service.data_dir());
    fs::remove_all(backup);
    ASSERT_TRUE(service.start());
    advance(60);

    for (Machine* x : {&a, &b, &a, &b}) x->exchange();
    const json server = author.on_service();
    EXPECT_EQ(version_text(server, kChapter1, 3), text_of(doc("Écrit après la copie")));
    EXPECT_EQ(copy_titles(server, kChapter1), std::vector<std::string>{});
    author.expect_settled();
  }
}

// A series with one note of its own, kept on the machine that stores it.
json series_with_note() {
  json x = json::object();
  x["series"] = json::array({{{"seriesId", "s1"}, {"userId", "u1"}, {"name", "La Saga"}, {"hashedName", "h-saga"},
                              {"description", nullptr}, {"coverImage", nullptr}, {"lastUpdate", 100}}});
  for (const char* k : {"seriesBooks", "seriesCharacters", "seriesCharacterAttributes", "seriesWorlds",
                        "seriesWorldElements", "seriesLocations", "seriesLocationElements",
                        "seriesLocationSubElements", "seriesSpells", "seriesSpellTags", "noteTags"})
    x[k] = json::array();
  x["notes"] = json::array({{{"note_id", "s1-n1"}, {"book_id", nullptr}, {"series_id", "s1"}, {"user_id", "u1"},
                             {"title", "Carnet"}, {"title_hash", "h-carnet"}, {"content", "Début"},
                             {"tags", nullptr}, {"last_update", 100}}});
  return x;
}

// The same series note edited on both machines while apart: the later text in place, the other in
// a conflict copy, on every side; a note changed on one side only replaces the other.
TEST(SyncThreePartyPaths, SeriesNotesGoByTheirTextsAsBookNotes) {
  testing::TestClock clock(1790000000);
  ServiceProcess service;
  Author author(service, "seriesnotes", 2);
  ASSERT_TRUE(author.ready());
  author.m[0].call("sync_save_series", {{"data", series_with_note()}});
  for (auto& x : author.m) x.exchange();
  auto edit = [&](Machine& x, const std::string& text) {
    x.call("update_note", {{"data", {{"noteId", "s1-n1"}, {"title", "Carnet"}, {"content", text}, {"tags", json::array()}}}});
  };
  auto notes = [&]() {
    std::map<std::string, std::string> out;
    json whole = service.get("series/sync/download?seriesId=s1", author.token).json();
    for (const auto& n : whole["notes"]) out[n["title"]] = n["content"];
    return out;
  };
  clock.advance(10);
  edit(author.m[0], "Écrit sur A");
  clock.advance(10);
  edit(author.m[1], "Écrit sur B");
  for (int round = 0; round < 2; ++round)
    for (auto& x : author.m) x.exchange();

  auto kept = notes();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept["Carnet"], "Écrit sur B");
  std::set<std::string> texts;
  for (const auto& [title, text] : kept) {
    if (title != "Carnet") EXPECT_TRUE(is_copy_of(title, "Carnet")) << title;
    texts.insert(text);
  }
  EXPECT_EQ(texts, (std::set<std::string>{"Écrit sur A", "Écrit sur B"}));

  // A's clock is far behind: its later edit still replaces the text only it changed.
  clock.advance(-3 * 24 * 3600);
  edit(author.m[0], "En retard sur A");
  for (int round = 0; round < 2; ++round)
    for (auto& x : author.m) x.exchange();
  EXPECT_EQ(notes()["Carnet"], "En retard sur A");
  EXPECT_EQ(notes().size(), 2u);
}

// B rewrites a chapter offline, then A (which never saw the rewrite) deletes it: the rewrite stays
// in a conflict copy on every side, whichever reaches the service first.
TEST(SyncThreePartyPaths, ADeletionKeepsATextTheDeletingMachineNeverSaw) {
  ServiceProcess service;
  for (bool rewrite_first : {true, false}) {
    SCOPED_TRACE(rewrite_first ? "the rewrite reaches the service first" : "the deletion does");
    testing::TestClock clock(1790000000);
    Author author(service, rewrite_first ? "unseen1" : "unseen2", 2);
    ASSERT_TRUE(author.ready());
    author.share_book();
    Machine &deleter = author.m[0], &writer = author.m[1];
    clock.advance(10);
    writer.save_offline("b1-ch2", 3, doc("Réécrit avant la suppression"));
    clock.advance(10);
    deleter.call("remove_chapter", {{"data", {{"chapterId", "b1-ch2"}, {"bookId", "b1"}, {"deletedAt", clock.now()}}}});
    Machine &first = rewrite_first ? writer : deleter, &second = rewrite_first ? deleter : writer;
    for (Machine* x : {&first, &second, &first, &second}) x->exchange();

    const json server = author.on_service();
    EXPECT_EQ(find(server["chapters"], "b1-ch2", "chapter_id"), nullptr);
    const std::string original = "Chapitre 2 — Où l’on s’égare";
    const auto copies = copy_titles(server, original);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(version_text(server, copies[0], 3), text_of(doc("Réécrit avant la suppression")));
    author.expect_settled();
  }
}

}  // namespace
}  // namespace pennox::test
