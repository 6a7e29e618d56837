// The window's writes straight to the service carry what their writer had seen: a chapter
// version's or a note's save the digest of the text it was typed on, a deletion the texts its
// machine held. The service keeps as a conflict copy a text another machine wrote since (told
// once), never one the writer had seen, and a text sent again after a lost answer is no news.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/support/three_party_author.h"
#include "support/test_clock.h"

namespace pennox::test {
namespace {

using namespace sync_driver;

const std::string kChapter1 = "Chapitre 1 — Où l’on s’égare";
const std::string kNote = "Idées à creuser";

std::string version_text(const json& whole, const std::string& title, int version) {
  std::string id;
  for (const auto& c : whole["chapters"])
    if (c["title"] == title) id = c["chapter_id"];
  for (const auto& v : whole["chapterContents"])
    if (v["chapter_id"] == id && v["version"] == version) return text_of(v["content"]);
  return "<none>";
}

std::vector<std::string> copies_of(const json& whole, const char* list, const std::string& original) {
  std::vector<std::string> out;
  for (const auto& c : whole[list])
    if (is_copy_of(c["title"], original)) out.push_back(c["title"]);
  return out;
}

std::string note_content(const json& whole, const std::string& title) {
  for (const auto& n : whole["notes"])
    if (n["title"] == title) return n["content"].is_string() ? n["content"].get<std::string>() : "";
  return "<none>";
}

struct World {
  testing::TestClock clock{1790000000};
  ServiceProcess service{json::object(), clock.now()};
  Author author;
  explicit World(const std::string& name) : author(service, name, 2) {}
  void advance(int64_t seconds) {
    clock.advance(seconds);
    service.advance(seconds);
  }
  Machine& a() { return author.m[0]; }
  Machine& b() { return author.m[1]; }
  void settle() {
    for (int round = 0; round < 2; ++round)
      for (auto& x : author.m) x.exchange();
  }
  size_t told() const {
    size_t n = 0;
    for (const auto& x : author.m) n += x.text_conflicts.size() + x.kept_copies.size();
    return n;
  }
};

// A reads the chapter (or note) online; B saves another text online; A saves what it typed on
// the text it read. Both texts stay, A's in place and B's as a copy, and A is told once, also when
// a refresh of A stored B's text here before the save (A's store holds it, its writer never saw
// it). Typed on B's text instead, A's save replaces it with no copy.
TEST(SyncOnlineWrites, AnOnlineSaveOverATextSavedElsewhereSinceItWasReadKeepsBoth) {
  struct Case {
    const char* author;
    bool note;
    bool read_after_b;  // A read B's text before typing
    bool refreshed;     // A's refresh stored B's text before A saved
  };
  for (const Case& c : {Case{"onlinec1", false, false, false}, Case{"onlinec2", false, true, false},
                        Case{"onlinec3", false, false, true}, Case{"onlinen1", true, false, false},
                        Case{"onlinen2", true, true, false}, Case{"onlinen3", true, false, true}}) {
    SCOPED_TRACE(fmt::format("{}, read {} B's save{}", c.note ? "note" : "chapter",
                             c.read_after_b ? "after" : "before", c.refreshed ? ", then a refresh" : ""));
    World w(c.author);
    ASSERT_TRUE(w.author.ready());
    w.author.share_book();
    w.advance(60);
    const json ours = doc("Début. Phrase de A.");
    const json theirs = doc("Début. Phrase de B.");
    json read = c.note ? json{{"title", kNote}, {"content", "{\"type\":\"doc\"}"}} : w.a().read_online("b1-ch1", 3);
    if (c.note) {
      w.b().note_online("b1-n1", kNote, theirs.dump());
    } else {
      w.b().save_online("b1-ch1", 3, theirs);
    }
    w.advance(5);
    if (c.refreshed) w.a().exchange();
    if (c.read_after_b)
      read = c.note ? json{{"title", kNote}, {"content", theirs.dump()}} : w.a().read_online("b1-ch1", 3);
    if (c.note)
      w.a().note_online("b1-n1", kNote, ours.dump(), read);
    else
      w.a().save_online("b1-ch1", 3, ours, read);
    const size_t expected = c.read_after_b ? 0 : 1;
    EXPECT_EQ(w.a().text_conflicts.size(), expected);
    EXPECT_EQ(w.b().text_conflicts.size(), 0u);

    w.advance(60);
    w.settle();
    const json server = w.author.on_service();
    if (c.note) {
      EXPECT_EQ(note_content(server, kNote), ours.dump());
      const auto copies = copies_of(server, "notes", kNote);
      ASSERT_EQ(copies.size(), expected);
      if (expected) EXPECT_EQ(note_content(server, copies[0]), theirs.dump());
    } else {
      EXPECT_EQ(version_text(server, kChapter1, 3), text_of(ours));
      const auto copies = copies_of(server, "chapters", kChapter1);
      ASSERT_EQ(copies.size(), expected);
      if (expected) EXPECT_EQ(version_text(server, copies[0], 3), text_of(theirs));
    }
    EXPECT_EQ(w.told(), expected) << "one message per copy, none without one";
    w.author.expect_settled();
  }
}

// A save from a desktop that names no text it was typed on is the save it always was.
TEST(SyncOnlineWrites, AnOlderDesktopsSaveStillReplacesTheText) {
  World w("olderdesk");
  ASSERT_TRUE(w.author.ready());
  w.author.share_book();
  w.b().save_online("b1-ch1", 3, doc("Phrase de B."));
  const json answer = w.a().request("POST", "chapter/content",
                                    {{"chapterId", "b1-ch1"}, {"version", 3}, {"content", doc("Phrase de A.")},
                                     {"totalWordCount", 3}, {"currentTime", 0}});
  EXPECT_EQ(answer, json(true));
  EXPECT_EQ(version_text(w.author.on_service(), kChapter1, 3), text_of(doc("Phrase de A.")));
  EXPECT_TRUE(copies_of(w.author.on_service(), "chapters", kChapter1).empty());
}

// A typed offline; back online, its first refresh is still sending that text when A saves what
// it typed over it online (the save reaches the service first). One machine typed both: no copy,
// no message, the later text everywhere.
TEST(SyncOnlineWrites, AnOnlineSaveOvertakingTheSendOfTheOfflineTextMakesNoCopy) {
  for (bool save_first : {true, false}) {
    SCOPED_TRACE(save_first ? "the save reaches the service first" : "the send reaches it first");
    World w(save_first ? "overtake1" : "overtake2");
    ASSERT_TRUE(w.author.ready());
    w.author.share_book();
    w.advance(60);
    const json offline = doc("Écrit hors ligne.");
    const json online = doc("Écrit hors ligne. Puis en ligne.");
    w.a().save_offline("b1-ch1", 3, offline);
    w.advance(5);
    // The refresh reads its lists and the rows to send before the save.
    const json local = w.a().call("get_synced_books");
    const json listed = naming("chapterContents", "b1-ch1-v3");
    const json rows = w.a().call("sync_book_to_server", {{"data", listed}});
    const json send = {{"book", rows}, {"bases", text_bases(*find(local, "b1"), listed)}, {"rowBases", json::object()}};
    json answer;
    if (!save_first) answer = w.a().request("PATCH", "book/sync/client-to-server", send);
    w.a().save_online("b1-ch1", 3, online, offline);
    if (save_first) answer = w.a().request("PATCH", "book/sync/client-to-server", send);
    EXPECT_TRUE(answer["textConflicts"].empty()) << answer.dump();
    EXPECT_TRUE(w.a().text_conflicts.empty());

    w.advance(60);
    w.settle();
    const json server = w.author.on_service();
    EXPECT_EQ(version_text(server, kChapter1, 3), text_of(online));
    EXPECT_TRUE(copies_of(server, "chapters", kChapter1).empty());
    EXPECT_EQ(w.told(), 0u);
    w.author.expect_settled();
  }
}

// A's send meets B's later text: the service keeps A's as a copy. The answer is lost and A sends
// again: that text is already held as a copy, so no second one is made on any machine.
TEST(SyncOnlineWrites, ASendSentAgainAfterItsAnswerWasLostMakesNoSecondCopy) {
  World w("lostanswer");
  ASSERT_TRUE(w.author.ready());
  w.author.share_book();
  w.advance(60);
  w.a().save_offline("b1-ch1", 3, doc("Le texte de A."));
  w.a().call("update_note", {{"data", {{"noteId", "b1-n1"}, {"title", kNote}, {"content", "Note de A."}, {"tags", json::array()}}}});
  w.advance(10);
  w.b().save_offline("b1-ch1", 3, doc("Le texte de B, plus tard."));
  w.b().call("update_note", {{"data", {{"noteId", "b1-n1"}, {"title", kNote}, {"content", "Note de B."}, {"tags", json::array()}}}});
  w.b().exchange();
  const json local = w.a().call("get_synced_books");
  json listed = naming("chapterContents", "b1-ch1-v3");
  listed["notes"] = json::array({"b1-n1"});
  const json send = {{"book", w.a().call("sync_book_to_server", {{"data", listed}})},
                     {"bases", text_bases(*find(local, "b1"), listed)}, {"rowBases", json::object()}};
  const json first = w.a().request("PATCH", "book/sync/client-to-server", send);
  EXPECT_EQ(first["textConflicts"].size(), 2u) << first.dump();
  const json again = w.a().request("PATCH", "book/sync/client-to-server", send);
  EXPECT_TRUE(again["textConflicts"].empty()) << again.dump();
  w.a().text_conflicts = first["textConflicts"].get<std::vector<json>>();

  w.advance(60);
  w.settle();
  const json server = w.author.on_service();
  EXPECT_EQ(copies_of(server, "chapters", kChapter1).size(), 1u);
  EXPECT_EQ(copies_of(server, "notes", kNote).size(), 1u);
  EXPECT_EQ(w.told(), 2u);
  w.author.expect_settled();
}

// B rewrites the chapter (or note) online; A, which never received that text, deletes it online:
// the deletion names what A held, and the service keeps B's text as a copy, told. Deleted by a
// machine that held B's text, or by a desktop that names nothing, it simply goes.
TEST(SyncOnlineWrites, AnOnlineDeletionKeepsTheTextItsMachineNeverHeld) {
  struct Case {
    const char* name;
    bool note;
    bool a_received;  // A refreshed after B's rewrite
    bool names_seen;  // today's desktop
  };
  for (const Case& c : {Case{"chapter, unseen", false, false, true}, Case{"chapter, received", false, true, true},
                        Case{"note, unseen", true, false, true}, Case{"note, received", true, true, true},
                        Case{"chapter, older desktop", false, false, false}}) {
    SCOPED_TRACE(c.name);
    World w(std::string("gone") + (c.note ? "n" : "c") + (c.a_received ? "1" : "0") + (c.names_seen ? "s" : "o"));
    ASSERT_TRUE(w.author.ready());
    w.author.share_book();
    w.advance(60);
    const json rewritten = doc("Le début, réécrit sur B.");
    if (c.note)
      w.b().note_online("b1-n1", kNote, rewritten.dump());
    else
      w.b().save_online("b1-ch1", 2, rewritten);
    w.advance(5);
    if (c.a_received) w.a().exchange();
    json body = c.note ? json{{"noteId", "b1-n1"}, {"bookId", "b1"}} : json{{"chapterId", "b1-ch1"}, {"bookId", "b1"}};
    body["deletedAt"] = w.clock.now();
    const std::string path = c.note ? "note/delete" : "chapter/remove";
    if (c.names_seen)
      w.a().delete_online(path, body, c.note ? json{{"noteId", "b1-n1"}} : json{{"chapterId", "b1-ch1"}});
    else
      EXPECT_EQ(w.a().request("DELETE", path, body), json(true));
    // The mirror deletes A's copy as the window's queue does.
    w.a().call(c.note ? "delete_note" : "remove_chapter", {{"data", body}});
    const size_t expected = !c.a_received && c.names_seen ? 1 : 0;
    EXPECT_EQ(w.a().kept_copies.size(), expected);

    w.advance(60);
    w.settle();
    const json server = w.author.on_service();
    const auto copies = copies_of(server, c.note ? "notes" : "chapters", c.note ? kNote : kChapter1);
    ASSERT_EQ(copies.size(), expected);
    if (expected && c.note) EXPECT_EQ(note_content(server, copies[0]), rewritten.dump());
    if (expected && !c.note) EXPECT_EQ(version_text(server, copies[0], 2), text_of(rewritten));
    for (const auto& n : server[c.note ? "notes" : "chapters"])
      EXPECT_NE(n[c.note ? "note_id" : "chapter_id"], c.note ? "b1-n1" : "b1-ch1") << "deleted, and not back";
    EXPECT_EQ(w.told(), expected);
    w.author.expect_settled();
  }
}

// The same row deleted online on both machines, the second before it heard of the first: the
// second deletion is done (the row is gone, a deletion record of it is kept), quietly, and its
// machine drops its own copy; a row never held answers as before. Of a chapter or note whose book
// went elsewhere, the same.
TEST(SyncOnlineWrites, ADeletionOfARowAlreadyDeletedElsewhereIsDone) {
  // What `texts_seen` asks about: the deleted row alone.
  auto row_of = [](const json& body) {
    if (body.contains("chapterId")) return json{{"chapterId", body["chapterId"]}};
    if (body.contains("noteId")) return json{{"noteId", body["noteId"]}};
    return json{{"bookId", body["id"]}};
  };
  struct Case {
    const char* name;
    const char* path;
    const char* mirror;
    json body;
    const char* first_path;  // what A deletes first
    json first_body;
  };
  const json chapter = {{"chapterId", "b1-ch1"}, {"bookId", "b1"}};
  const json note = {{"noteId", "b1-n1"}, {"bookId", "b1"}};
  const json book = {{"id", "b1"}};
  for (const Case& c : {Case{"chapter", "chapter/remove", "remove_chapter", chapter, "chapter/remove", chapter},
                        Case{"note", "note/delete", "delete_note", note, "note/delete", note},
                        Case{"book", "book/delete", "delete_book", book, "book/delete", book},
                        Case{"chapter of a book gone", "chapter/remove", "remove_chapter", chapter, "book/delete", book}}) {
    for (bool names_seen : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (names_seen ? ", naming what was seen" : ", an older desktop"));
      World w(std::string("twice") + c.mirror + (c.first_path == c.path ? "" : "b") + (names_seen ? "s" : "o"));
      ASSERT_TRUE(w.author.ready());
      w.author.share_book();
      w.advance(5);
      json first = c.first_body;
      first["deletedAt"] = w.clock.now();
      w.a().delete_online(c.first_path, first, row_of(c.first_body));
      w.a().call(c.first_path == std::string("book/delete") ? "delete_book" : c.mirror, {{"data", first}});
      json second = c.body;
      second["deletedAt"] = w.clock.now();
      const json answer = names_seen ? w.b().delete_online(c.path, second, row_of(c.body)) : w.b().request("DELETE", c.path, second);
      if (names_seen) {
        ASSERT_TRUE(answer.is_object()) << answer.dump();
        EXPECT_EQ(answer["deleted"], true);
        EXPECT_EQ(answer["alreadyDeleted"], true);
        EXPECT_TRUE(answer["keptCopies"].empty());
      } else {
        EXPECT_EQ(answer, json(true));
      }
      w.b().call(c.mirror, {{"data", second}});
      EXPECT_EQ(w.told(), 0u);
      w.advance(60);
      w.settle();
      const bool note = c.body.contains("noteId");
      for (auto& x : w.author.m)
        for (const auto& row : x.book("b1").value(note ? "notes" : "chapters", json::array()))
          EXPECT_NE(row[note ? "note_id" : "chapter_id"], note ? "b1-n1" : "b1-ch1");
      EXPECT_EQ(w.told(), 0u);
      // A row no machine ever held, in a book never held, is not found.
      json never = second;
      for (const char* k : {"chapterId", "noteId", "id", "bookId"})
        if (never.contains(k)) never[k] = "b1-none";
      if (names_seen) never["seenTexts"] = json::array({"2:0123456789abcdef"});
      EXPECT_EQ(w.service.request("DELETE", c.path, never.dump(), w.author.token, "application/json").status, 404);
    }
  }
}

// A changes a character online from the form it read; B changed the character online since. A
// field B changed and A did not keeps B's value; a field both changed keeps A's (the later
// write), and A is told which; a form sent without what it was read as replaces every field, as
// an older desktop's does.
TEST(SyncOnlineWrites, AnOnlineCharacterChangeKeepsTheFieldsAnotherMachineChangedSince) {
  struct Case {
    const char* name;
    const char* a_field;
    bool with_base;
    const char* role_after;      // B set the role to "la rivale"
    const char* a_value_after;   // A's field after
    size_t told;
  };
  for (const Case& c : {Case{"another field", "nickname", true, "la rivale", "Lili", 0},
                        Case{"the same field", "role", true, "la sœur", "la sœur", 1},
                        Case{"an older desktop", "nickname", false, "", "Lili", 0}}) {
    SCOPED_TRACE(c.name);
    World w(std::string("fields") + c.a_field + (c.with_base ? "1" : "0"));
    ASSERT_TRUE(w.author.ready());
    w.author.share_book();
    auto read = [&](Machine& x) {
      const json list = x.request("GET", "character/list?bookid=b1");
      for (const auto& ch : list["characters"])
        if (ch["id"] == "b1-char1") return ch;
      return json();
    };
    const json a_read = read(w.a());
    ASSERT_TRUE(a_read.is_object());
    // The panel's form: the fields as read, the lists of entries as the form sends them.
    auto form_of = [&](const json& props) {
      json f = props;
      for (const char* k : {"physical", "psychological", "relations", "skills", "weaknesses", "strengths", "goals",
                            "motivations", "arc", "secrets", "fears", "flaws", "beliefs", "conflicts", "quotes",
                            "distinguishingMarks", "items", "affiliations"})
        f[k] = json::array();
      return f;
    };
    json theirs = form_of(read(w.b()));
    theirs["role"] = "la rivale";
    w.b().request("POST", "character/update", {{"character", theirs}});
    w.advance(5);
    json ours = form_of(a_read);
    ours[c.a_field] = c.a_field == std::string("role") ? "la sœur" : "Lili";
    json body = {{"character", ours}};
    if (c.with_base) body["base"] = a_read;
    const json answer = w.a().request("POST", "character/update", body);
    EXPECT_EQ(answer.is_object() ? answer["rowConflicts"].size() : 0u, c.told) << answer.dump();
    const json after = read(w.a());
    EXPECT_EQ(after["role"], c.with_base ? c.role_after : a_read["role"].get<std::string>());
    EXPECT_EQ(after[c.a_field], c.a_value_after);
  }
}

// The same for a whole book: B rewrites a chapter online, A (kept the book, never received that
// text) deletes the book online. The service keeps B's text in a book of its own, told once; the
// book itself is gone everywhere.
TEST(SyncOnlineWrites, AnOnlineBookDeletionKeepsInABookOfItsOwnWhatItsMachineNeverHeld) {
  World w("gonebook");
  ASSERT_TRUE(w.author.ready());
  w.author.share_book();
  w.advance(60);
  const json rewritten = doc("Réécrit sur B avant que A ne supprime le livre.");
  w.b().save_online("b1-ch1", 2, rewritten);
  w.advance(5);
  const json body = {{"id", "b1"}, {"deletedAt", w.clock.now()}};
  w.a().delete_online("book/delete", body, {{"bookId", "b1"}});
  w.a().call("delete_book", {{"data", body}});
  ASSERT_EQ(w.a().kept_copies.size(), 1u);
  EXPECT_EQ(w.a().kept_copies[0]["kind"], "book");

  w.advance(60);
  w.settle();
  std::vector<std::string> ids;
  for (const auto& b : w.service.get("books", w.author.token).json()) ids.push_back(b["bookId"].get<std::string>());
  ASSERT_EQ(ids.size(), 1u) << "the book gone, its copy kept";
  ASSERT_NE(ids[0], "b1");
  const json copy = w.service.get("book/sync/download?bookId=" + ids[0], w.author.token).json();
  ASSERT_EQ(copy["chapterContents"].size(), 1u) << "only the text A never held";
  EXPECT_EQ(text_of(copy["chapterContents"][0]["content"]), text_of(rewritten));
  for (auto& x : w.author.m) EXPECT_EQ(x.call("get_synced_books").size(), 1u);
  EXPECT_EQ(w.told(), 1u);
}

}  // namespace
}  // namespace pennox::test
