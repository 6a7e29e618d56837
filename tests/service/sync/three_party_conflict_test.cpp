// Texts changed on two machines before they meet again, through the service: whichever order the
// machines exchange in and whatever the clocks say, every copy ends with the same rows, both texts
// are kept (the later in place, the other in a conflict copy) and a further refresh moves nothing.
#include <gtest/gtest.h>

#include <set>

#include "sync/book_sync/fixture.h"
#include "service/support/three_party_author.h"
#include "support/test_clock.h"

namespace pennox::test {
namespace {

using namespace sync_driver;

// The texts of version 3 of every chapter, by chapter title.
std::map<std::string, std::string> third_versions(const json& whole) {
  std::map<std::string, std::string> title;
  for (const auto& c : whole["chapters"]) title[c["chapter_id"]] = c["title"];
  std::map<std::string, std::string> out;
  for (const auto& v : whole["chapterContents"])
    if (v["version"] == 3) out[title[v["chapter_id"]]] = text_of(v["content"]);
  return out;
}

// Both machines rewrite version 3 of the first chapter and the book's note while apart.
struct Apart {
  const char* name;
  int64_t a_at, b_at;  // seconds after the shared start
  bool a_first;        // which one reaches the service first
};

TEST(SyncThreePartyConflict, TextsChangedOnBothMachinesAreBothKept) {
  const std::vector<Apart> cases{
      // The later text reaches the service second (it replaces the stored one there), then first
      // (the service keeps its own and takes the other as the copy).
      {"B later, A exchanges first", 10, 20, true},
      {"B later, B exchanges first", 10, 20, false},
      {"the same second, A first", 10, 10, true},
      {"the same second, B first", 10, 10, false},
  };
  ServiceProcess service;
  for (const Apart& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TestClock clock(1790000000);
    Author author(service, std::string("apart") + std::to_string(&c - cases.data()), 2);
    ASSERT_TRUE(author.ready());
    author.share_book();
    const std::string chapter = "Chapitre 1 — Où l’on s’égare";
    const std::string base_note = "Idées à creuser";

    auto write = [&](Machine& x, const std::string& who) {
      x.call("save_chapter_content", {{"data", {{"chapterId", "b1-ch1"}, {"version", 3},
                                                {"content", doc("Réécrit sur " + who)}, {"totalWordCount", 3}}}});
      x.call("update_note", {{"data", {{"noteId", "b1-n1"}, {"title", base_note},
                                       {"content", "Pistes de " + who}, {"tags", json::array()}}}});
    };
    const int64_t start = clock.now();
    for (auto [who, at] : {std::pair{0, c.a_at}, std::pair{1, c.b_at}}) {
      clock.advance(start + at - clock.now());
      write(author.m[who], who == 0 ? "A" : "B");
    }
    Machine &first = author.m[c.a_first ? 0 : 1], &second = author.m[c.a_first ? 1 : 0];
    for (Machine* x : {&first, &second, &first, &second}) x->exchange();

    const json server = author.on_service();
    author.expect_settled();

    // Both texts are there: the later in the chapter itself, the other in a copy beside it.
    auto versions = third_versions(server);
    const std::string a = text_of(doc("Réécrit sur A")), b = text_of(doc("Réécrit sur B"));
    std::set<std::string> texts;
    std::string copy_title;
    for (const auto& [title, text] : versions)
      if (title == chapter || is_copy_of(title, chapter)) {
        texts.insert(text);
        if (title != chapter) copy_title = title;
      }
    EXPECT_EQ(texts, (std::set<std::string>{a, b}));
    EXPECT_FALSE(copy_title.empty()) << "no conflict copy of the chapter";
    if (c.a_at != c.b_at) EXPECT_EQ(versions[chapter], c.a_at > c.b_at ? a : b);
    EXPECT_EQ(server["chapters"].size(), 3u);

    std::map<std::string, std::string> notes;
    for (const auto& n : server["notes"]) notes[n["title"]] = n["content"];
    std::set<std::string> note_texts;
    for (const auto& [title, content] : notes)
      if (title == base_note || is_copy_of(title, base_note)) note_texts.insert(content);
    EXPECT_EQ(note_texts, (std::set<std::string>{"Pistes de A", "Pistes de B"}));
    EXPECT_EQ(server["notes"].size(), 2u);
    if (c.a_at != c.b_at) EXPECT_EQ(notes[base_note], c.a_at > c.b_at ? "Pistes de A" : "Pistes de B");
  }
}

// A machine whose clock is far behind still replaces a text only it changed: the compare goes by
// what changed since the last exchange, not by the times.
TEST(SyncThreePartyConflict, ATextChangedOnOneMachineOnlyWinsWhateverItsTime) {
  testing::TestClock clock(1790000000);
  ServiceProcess service;
  Author author(service, "behind", 2);
  ASSERT_TRUE(author.ready());
  author.share_book();
  author.m[0].call("save_chapter_content", {{"data", {{"chapterId", "b1-ch1"}, {"version", 3},
                                                      {"content", doc("Écrit sur A")}, {"totalWordCount", 3}}}});
  author.m[0].exchange();
  author.m[1].exchange();
  // B's clock is three days behind: its later edit carries an earlier time than A's.
  clock.advance(-3 * 24 * 60 * 60);
  author.m[1].call("save_chapter_content", {{"data", {{"chapterId", "b1-ch1"}, {"version", 3},
                                                      {"content", doc("Écrit en retard")}, {"totalWordCount", 3}}}});
  author.m[1].exchange();
  author.m[0].exchange();
  const json server = author.on_service();
  EXPECT_EQ(third_versions(server)["Chapitre 1 — Où l’on s’égare"], text_of(doc("Écrit en retard")));
  EXPECT_EQ(server["chapters"].size(), 2u);
  author.expect_settled();
}

// A's back end dies once the service took its rewritten text (a chapter version, a note), before
// it recorded the exchange. Started again, A types over that text and refreshes; or B takes it,
// types over it and refreshes before A comes back with it unchanged. The text over it was typed
// on the one the service took: it stays in place with no copy, and nothing is told.
TEST(SyncThreePartyConflict, ATextTypedOverAfterItsSendWentUnrecordedKeepsNoCopy) {
  struct Case {
    bool of_note;
    bool b_types_over;
  };
  for (const Case& c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    SCOPED_TRACE(std::string(c.of_note ? "a note" : "a chapter version") +
                 (c.b_types_over ? ", B types over it" : ", A types over it"));
    testing::TestClock clock(1790000000);
    ServiceProcess service;
    Author author(service, std::string("unrecorded") + (c.of_note ? "n" : "c") + (c.b_types_over ? "b" : "a"), 2);
    ASSERT_TRUE(author.ready());
    author.share_book();
    Machine &a = author.m[0], &b = author.m[1];
    auto type = [&](Machine& x, const std::string& text) {
      clock.advance(60);
      if (c.of_note)
        x.call("update_note", {{"data", {{"noteId", "b1-n1"}, {"title", "Idées à creuser"}, {"content", text},
                                         {"tags", json::array()}}}});
      else
        x.save_offline("b1-ch1", 3, doc(text));
    };
    type(a, "Envoyé sans réponse");
    // The refresh's summary and its send, and nothing after the service's answer.
    const json local = a.call("get_synced_books");
    const std::string id = c.of_note ? "b1-n1" : "b1-ch1-v3";
    const json listed = naming(c.of_note ? "notes" : "chapterContents", id);
    const json rows = a.call("sync_book_to_server", {{"data", listed}});
    a.request("PATCH", "book/sync/client-to-server",
              {{"book", rows}, {"bases", text_bases(local[0], listed)},
               {"rowBases", a.call("get_row_bases", {{"data", rows}})}});
    if (c.b_types_over) b.exchange();
    type(c.b_types_over ? b : a, "Retapé par-dessus");
    for (Machine* x : {&b, &a, &b, &a}) x->exchange();
    const json whole = author.on_service();
    for (const auto& v : whole["chapterContents"])
      if (v["chapter_id"] == "b1-ch1" && v["version"] == 3 && !c.of_note)
        EXPECT_EQ(text_of(v["content"]), text_of(doc("Retapé par-dessus")));
    if (c.of_note)
      for (const auto& n : whole["notes"])
        if (n["note_id"] == "b1-n1") EXPECT_EQ(n["content"], "Retapé par-dessus");
    EXPECT_EQ(whole["chapters"].size(), 2u);
    EXPECT_EQ(whole["notes"].size(), 1u);
    EXPECT_EQ(a.text_conflicts.size() + b.text_conflicts.size(), 0u);
    author.expect_settled();
  }
}

// One machine deletes a chapter while the other rewrites it: the chapter goes, and the rewritten
// text stays in a conflict copy on every copy, whichever machine reaches the service first.
TEST(SyncThreePartyConflict, AChapterRewrittenAfterItsDeletionElsewhereIsKeptAsACopy) {
  ServiceProcess service;
  for (bool deleter_first : {true, false}) {
    SCOPED_TRACE(deleter_first ? "the deletion reaches the service first" : "the rewrite does");
    testing::TestClock clock(1790000000);
    Author author(service, deleter_first ? "gone1" : "gone2", 2);
    ASSERT_TRUE(author.ready());
    author.share_book();
    Machine &deleter = author.m[0], &writer = author.m[1];
    clock.advance(10);
    deleter.call("remove_chapter", {{"data", {{"chapterId", "b1-ch2"}, {"bookId", "b1"}, {"deletedAt", clock.now()}}}});
    clock.advance(10);
    writer.call("save_chapter_content", {{"data", {{"chapterId", "b1-ch2"}, {"version", 3},
                                                   {"content", doc("Gardé malgré tout")}, {"totalWordCount", 3}}}});
    Machine &first = deleter_first ? deleter : writer, &second = deleter_first ? writer : deleter;
    for (Machine* x : {&first, &second, &first, &second}) x->exchange();

    const json server = author.on_service();
    EXPECT_EQ(find(server["chapters"], "b1-ch2", "chapter_id"), nullptr);
    std::vector<std::string> kept;
    for (const auto& [title, text] : third_versions(server))
      if (is_copy_of(title, "Chapitre 2 — Où l’on s’égare")) kept.push_back(text);
    EXPECT_EQ(kept, std::vector<std::string>{text_of(doc("Gardé malgré tout"))});
    author.expect_settled();
  }
}

// A chapter moved to a different act on two of three machines: every copy keeps one link, the
// later, and then nothing differs.
TEST(SyncThreePartyConflict, AChapterMovedToTwoActsKeepsOneLinkEverywhere) {
  testing::TestClock clock(1790000000);
  ServiceProcess service;
  Author author(service, "moved", 3);
  ASSERT_TRUE(author.ready());
  author.share_book();
  for (auto [who, act] : {std::pair{0, 2}, std::pair{1, 3}}) {
    clock.advance(10);
    Machine& x = author.m[who];
    x.call("remove_chapter_information",
           {{"data", {{"chapterInfoId", "b1-ci1"}, {"bookId", "b1"}, {"deletedAt", clock.now()}}}});
    x.call("add_chapter_information", {{"data", {{"chapterId", "b1-ch1"}, {"actId", act}, {"bookId", "b1"}}}});
  }
  for (int round = 0; round < 2; ++round)
    for (auto& x : author.m) x.exchange();

  const json server = author.on_service();
  std::vector<int64_t> acts;
  for (const auto& i : server["chapterInfos"])
    if (i["chapter_id"] == "b1-ch1") acts.push_back(i["act_id"]);
  EXPECT_EQ(acts, std::vector<int64_t>{3});
  author.expect_settled();
}

}  // namespace
}  // namespace pennox::test
