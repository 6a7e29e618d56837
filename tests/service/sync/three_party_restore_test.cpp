// A service put back to a copy of its data folder (the operator's restore steps: stop it, put the
// copy in place of the folder, start it) while the machines hold what was written since: every
// text and field written since the copy stays, reaches the service and every other machine, and
// no copy is made of a text only one machine wrote.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "service/support/three_party_author.h"
#include "support/test_clock.h"

namespace pennox::test {
namespace {

using namespace sync_driver;

const std::string kChapter1 = "Chapitre 1 — Où l’on s’égare";

std::string str(const json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

std::string version_text(const json& whole, const std::string& chapter_id, int version) {
  for (const auto& v : whole["chapterContents"])
    if (v["chapter_id"] == chapter_id && v["version"] == version) return text_of(v["content"]);
  return "<none>";
}

int copies_in(const json& whole) {
  int n = 0;
  for (const auto& c : whole["chapters"]) n += is_copy_of(str(c["title"]), kChapter1);
  for (const auto& x : whole["notes"]) n += is_copy_of(str(x["title"]), "Idées à creuser");
  return n;
}

// Online: the service's request, then the changed row read back through the receiving path.
void read_back(Machine& m, const std::string& list, const std::string& id) {
  json rows = m.request("POST", "book/sync/server-to-client", {{"bookToSync", naming(list, id)}});
  m.told(m.call("sync_book_to_client", {{"data", rows}}));
}

// One field of character b1-char1 saved through the window's path, online or offline.
void edit_character(Machine& m, bool online, const std::string& form_key, const std::string& value) {
  const json row = *find(m.book("b1")["characters"], "b1-char1", "character_id");
  json form = character_form(row);
  form[form_key] = value;
  if (online) {
    m.request("POST", "character/update", {{"character", form}});
    read_back(m, "characters", "b1-char1");
  } else {
    EXPECT_EQ(m.call("update_character", {{"data", {{"character", form}}}}), true);
  }
}

void edit_note(Machine& m, bool online, const std::string& text) {
  const json note = {{"title", "Idées à creuser"}, {"content", text}, {"tags", json::array({"b1-nt1"})}};
  if (online) {
    json body = note;
    body["id"] = "b1-n1";
    m.request("PUT", "note/update", body);
    read_back(m, "notes", "b1-n1");
  } else {
    json data = note;
    data["noteId"] = "b1-n1";
    EXPECT_EQ(m.call("update_note", {{"data", data}}), true);
  }
}

// The test's clock and a service on it, moved together.
struct Clocked {
  testing::TestClock clock{1790000000};
  ServiceProcess service{json::object(), clock.now()};
  void advance(int64_t seconds) {
    clock.advance(seconds);
    service.advance(seconds);
  }
};

const json* character(const json& whole) { return find(whole["characters"], "b1-char1", "character_id"); }
const json* note(const json& whole) { return find(whole["notes"], "b1-n1", "note_id"); }

// After the copy was made B sets a character's nickname offline, then A writes a note, a chapter
// version and two other fields of that character. The service is put back, as a folder moved into
// place or copied over the live files (which keep their inodes). Whether A's edits reached the
// service online without a refresh since (the window online all afternoon), or offline and then
// sent, and whichever machine refreshes first, A's texts and fields and B's nickname stay.
TEST(SyncRestored, WhatWasWrittenSinceTheCopyStaysOnEveryMachine) {
  struct Case {
    const char* name;
    bool online;       // A's edits through the service's requests, with no refresh after them
    bool b_first;      // B, which never refreshed since the copy, refreshes first
    bool nickname_last = false;  // B sets the nickname after A's edits
    bool in_place = false;       // the copy written over the live files
  };
  for (const Case& c : {Case{"online, A refreshes first", true, false},
                        Case{"online, B refreshes first", true, true},
                        Case{"online, B sets the nickname last and refreshes first", true, true, true},
                        Case{"offline and sent, B refreshes first", false, true},
                        Case{"online, A refreshes first, copied in place", true, false, false, true},
                        Case{"online, B refreshes first, copied in place", true, true, false, true},
                        Case{"offline and sent, B refreshes first, copied in place", false, true, false, true}}) {
    SCOPED_TRACE(c.name);
    Clocked on;
    ServiceProcess& service = on.service;
    auto advance = [&](int64_t seconds) { on.advance(seconds); };
    Author author(service, std::string("restored") + std::to_string(c.online) + std::to_string(c.b_first), 2);
    ASSERT_TRUE(author.ready());
    author.share_book();
    Machine &a = author.m[0], &b = author.m[1];
    FolderCopy backup{service};
    ASSERT_TRUE(backup.take());
    advance(3600);

    if (!c.nickname_last) edit_character(b, false, "nickname", "Lisette");
    advance(60);
    const std::string chapter = text_of(doc("Écrit après la copie"));
    if (c.online) {
      a.save_online("b1-ch1", 3, doc("Écrit après la copie"));
    } else {
      a.save_offline("b1-ch1", 3, doc("Écrit après la copie"));
    }
    edit_note(a, c.online, "Note écrite après la copie");
    edit_character(a, c.online, "name", "Élisabeth");
    edit_character(a, c.online, "role", "Héritière");
    if (!c.online) a.exchange();
    advance(60);
    if (c.nickname_last) edit_character(b, false, "nickname", "Lisette");
    advance(3600);

    ASSERT_TRUE(c.in_place ? backup.put_back_in_place() : backup.put_back());
    advance(60);
    Machine &first = c.b_first ? b : a, &second = c.b_first ? a : b;
    for (Machine* x : {&first, &second, &first, &second}) x->exchange();

    for (const json& whole : {author.on_service(), a.book("b1"), b.book("b1")}) {
      EXPECT_EQ(version_text(whole, "b1-ch1", 3), chapter);
      ASSERT_NE(note(whole), nullptr);
      EXPECT_EQ(str((*note(whole))["content"]), "Note écrite après la copie");
      ASSERT_NE(character(whole), nullptr);
      EXPECT_EQ(str((*character(whole))["first_name"]), "Élisabeth");
      EXPECT_EQ(str((*character(whole))["role"]), "Héritière");
      EXPECT_EQ(str((*character(whole))["nickname"]), "Lisette");
      EXPECT_EQ(copies_in(whole), 0);
    }
    author.expect_settled();
  }
}

// A deletes a character after the copy was made and sends it; the service is put back (moved into
// place or copied over the live files), and B, which never refreshed since the copy, refreshes
// first: the character does not come back.
TEST(SyncRestored, ADeletionSentSinceTheCopyHolds) {
  for (bool in_place : {false, true}) {
  SCOPED_TRACE(in_place ? "copied in place" : "moved into place");
  Clocked on;
  ServiceProcess& service = on.service;
  auto advance = [&](int64_t seconds) { on.advance(seconds); };
  Author author(service, "restoreddel", 2);
  ASSERT_TRUE(author.ready());
  author.share_book();
  Machine &a = author.m[0], &b = author.m[1];
  FolderCopy backup{service};
  ASSERT_TRUE(backup.take());
  advance(3600);
  a.call("delete_character", {{"data", {{"bookId", "b1"}, {"characterId", "b1-char1"}, {"deletedAt", on.clock.now()}}}});
  a.exchange();
  advance(3600);
  ASSERT_TRUE(in_place ? backup.put_back_in_place() : backup.put_back());
  advance(60);
  for (Machine* x : {&b, &a, &b, &a}) x->exchange();
  for (const json& whole : {author.on_service(), a.book("b1"), b.book("b1")})
    EXPECT_EQ(character(whole), nullptr);
  author.expect_settled();
  }
}

// A field a machine did not change since its base never replaces a newer one on the service:
// - C sets the role online after the service was put back, B (offline since before the copy) set
//   the nickname: the role stays C's, the nickname B's, whoever sends first;
// - A set the nickname online after the copy was made, which the restore lost; C's online save
//   of the role after it sends the copy's nickname with it: A's nickname comes back all the same;
// - A set the nickname online before the copy was made, and B, which never took it, sends with its
//   older base after the restore: the nickname the copy holds stays A's.
TEST(SyncRestored, AFieldAMachineDidNotChangeNeverReplacesANewerOne) {
  enum class Nickname { OfflineByB, OnlineByASinceTheCopy, InTheCopy };
  struct Case {
    const char* name;
    Nickname nickname;
    bool c_first;  // C exchanges before B
    bool in_place;
  };
  int n = 0;
  for (const Case& c : {Case{"C's role online, B sends first", Nickname::OfflineByB, false, false},
                        Case{"C's role online, C sends first", Nickname::OfflineByB, true, false},
                        Case{"C's role online, copied in place", Nickname::OfflineByB, false, true},
                        Case{"A's nickname lost by the restore, C's role online", Nickname::OnlineByASinceTheCopy, true, false},
                        Case{"A's nickname lost by the restore, copied in place", Nickname::OnlineByASinceTheCopy, false, true},
                        Case{"A's nickname in the copy", Nickname::InTheCopy, false, false},
                        Case{"A's nickname in the copy, copied in place", Nickname::InTheCopy, false, true}}) {
    SCOPED_TRACE(c.name);
    Clocked on;
    Author author(on.service, "notchanged" + std::to_string(++n), 3);
    ASSERT_TRUE(author.ready());
    author.share_book();
    Machine &a = author.m[0], &b = author.m[1], &m3 = author.m[2];
    on.advance(60);
    if (c.nickname == Nickname::InTheCopy) edit_character(a, true, "nickname", "Lison");
    on.advance(60);
    FolderCopy backup{on.service};
    ASSERT_TRUE(backup.take());
    on.advance(60);
    if (c.nickname == Nickname::InTheCopy) edit_character(b, false, "role", "Héritière");
    if (c.nickname == Nickname::OfflineByB) edit_character(b, false, "nickname", "Lisette");
    if (c.nickname == Nickname::OnlineByASinceTheCopy) edit_character(a, true, "nickname", "Lisette");
    // A write since the copy, so that the copy put back lacks something.
    edit_note(a, true, "Note écrite après la copie");
    on.advance(60);
    ASSERT_TRUE(c.in_place ? backup.put_back_in_place() : backup.put_back());
    on.advance(60);
    if (c.nickname != Nickname::InTheCopy) edit_character(m3, true, "role", "Héritière");
    on.advance(60);
    std::vector<Machine*> order = c.c_first ? std::vector<Machine*>{&m3, &b, &a, &m3, &b, &a}
                                            : std::vector<Machine*>{&b, &m3, &a, &b, &m3, &a};
    for (Machine* x : order) x->exchange();
    for (const json& whole : {author.on_service(), a.book("b1"), b.book("b1"), m3.book("b1")}) {
      ASSERT_NE(character(whole), nullptr);
      EXPECT_EQ(str((*character(whole))["role"]), "Héritière");
      EXPECT_EQ(str((*character(whole))["nickname"]), c.nickname == Nickname::InTheCopy ? "Lison" : "Lisette");
      ASSERT_NE(note(whole), nullptr);
      EXPECT_EQ(str((*note(whole))["content"]), "Note écrite après la copie");
    }
    author.expect_settled();
  }
}

// One field of b1-char1 saved in the panel online: the form filled from the service's row and sent
// with it as read, then read back.
void panel_save(Machine& m, const std::string& form_key, const std::string& value) {
  const auto whole = m.service.get("book/sync/download?bookId=b1", m.token);
  ASSERT_EQ(whole.status, 200);
  const json held = whole.json();
  const json* row = character(held);
  ASSERT_NE(row, nullptr);
  const json read = character_form(*row);
  json form = read;
  form[form_key] = value;
  m.request("POST", "character/update", {{"character", form}, {"base", read}});
  read_back(m, "characters", "b1-char1");
}

// A sets a nickname online after the copy, and B takes it in a refresh. The service is put back;
// before either refreshes again, each saves another field in the panel online (the form shows
// the copy's row, with the nickname the copy held). What each reads back must not take the
// copy's nickname over the one it holds: after the refreshes every side holds the nickname and
// both fields.
TEST(SyncRestored, AFieldReadBackBeforeTheNextRefreshKeepsTheOneHeldHere) {
  for (const bool in_place : {false, true}) {
    SCOPED_TRACE(in_place ? "copied in place" : "moved into place");
    Clocked on;
    Author author(on.service, std::string("readback") + (in_place ? "1" : "2"), 2);
    ASSERT_TRUE(author.ready());
    author.share_book();
    Machine &a = author.m[0], &b = author.m[1];
    on.advance(60);
    FolderCopy backup{on.service};
    ASSERT_TRUE(backup.take());
    on.advance(60);
    edit_character(a, true, "nickname", "Lisette");
    b.exchange();
    on.advance(60);
    ASSERT_TRUE(in_place ? backup.put_back_in_place() : backup.put_back());
    on.advance(60);
    panel_save(a, "role", "Héritière");
    on.advance(60);
    panel_save(b, "title", "Duchesse");
    ASSERT_EQ(str((*character(a.book("b1")))["nickname"]), "Lisette");
    ASSERT_EQ(str((*character(b.book("b1")))["nickname"]), "Lisette");
    on.advance(60);
    for (Machine* x : {&a, &b, &a, &b}) x->exchange();
    for (const json& whole : {author.on_service(), a.book("b1"), b.book("b1")}) {
      ASSERT_NE(character(whole), nullptr);
      EXPECT_EQ(str((*character(whole))["nickname"]), "Lisette");
      EXPECT_EQ(str((*character(whole))["role"]), "Héritière");
      EXPECT_EQ(str((*character(whole))["title"]), "Duchesse");
    }
    author.expect_settled();
  }
}

// After the copy, A sets a nickname offline, then a role online: what A reads back keeps its
// nickname beside the service's role, in a row dated as the role's save. The service is put back;
// a second later A saves another nickname in the panel online. The nickname typed
// last must hold when A reads it back, and everywhere after the refreshes, beside A's role.
TEST(SyncRestored, AFieldSavedOnlineInTheSecondOfAMergedRowReadBackHolds) {
  for (const bool in_place : {false, true}) {
    SCOPED_TRACE(in_place ? "copied in place" : "moved into place");
    Clocked on;
    Author author(on.service, std::string("samesecond") + (in_place ? "1" : "2"), 2);
    ASSERT_TRUE(author.ready());
    author.share_book();
    Machine &a = author.m[0], &b = author.m[1];
    on.advance(60);
    FolderCopy backup{on.service};
    ASSERT_TRUE(backup.take());
    on.advance(60);
    edit_character(a, false, "nickname", "Lisette");
    on.advance(60);
    panel_save(a, "role", "Héritière");
    ASSERT_EQ(str((*character(a.book("b1")))["nickname"]), "Lisette");
    ASSERT_TRUE(in_place ? backup.put_back_in_place() : backup.put_back());
    on.advance(1);
    panel_save(a, "nickname", "Lison");
    EXPECT_EQ(str((*character(a.book("b1")))["nickname"]), "Lison");
    on.advance(60);
    for (Machine* x : {&a, &b, &a, &b}) x->exchange();
    for (const json& whole : {author.on_service(), a.book("b1"), b.book("b1")}) {
      ASSERT_NE(character(whole), nullptr);
      EXPECT_EQ(str((*character(whole))["nickname"]), "Lison");
      EXPECT_EQ(str((*character(whole))["role"]), "Héritière");
    }
    author.expect_settled();
  }
}

// A deletes the book (or a chapter), every text of which B holds as A does, and sends the deletion
// after the service was put back: whether A deleted before the restore (B's bases left stale), or
// after receiving B's text written since the copy (which the service lost and hands on the
// deletion without), nothing is kept in a copy.
TEST(SyncRestored, ADeletionByAMachineHoldingEveryTextKeepsNoCopyAcrossARestore) {
  struct Case {
    const char* name;
    bool b_writes_since_copy;  // B rewrites b1-ch1 version 3 after the copy, A receives it
    bool whole_book;
  };
  const std::vector<Case> cases{{"the book deleted before the restore", false, true},
                                {"B's text since the copy, the book deleted", true, true},
                                {"B's text since the copy, the chapter deleted", true, false}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Clocked on;
    ServiceProcess& service = on.service;
    Author author(service, "restoredheld" + std::to_string(++n), 2);
    ASSERT_TRUE(author.ready());
    author.share_book();
    Machine &a = author.m[0], &b = author.m[1];
    FolderCopy backup{service};
    ASSERT_TRUE(backup.take());
    on.advance(3600);
    auto remove = [&] {
      if (c.whole_book)
        a.call("delete_book", {{"data", {{"id", "b1"}, {"deletedAt", on.clock.now()}}}});
      else
        a.call("remove_chapter", {{"data", {{"chapterId", "b1-ch1"}, {"bookId", "b1"}, {"deletedAt", on.clock.now()}}}});
    };
    if (c.b_writes_since_copy) {
      b.call("save_chapter_content", {{"data", {{"chapterId", "b1-ch1"}, {"version", 3},
                                                {"content", doc("Tapé après la copie")}, {"totalWordCount", 3}}}});
      b.exchange();
      a.exchange();
    } else {
      remove();
    }
    on.advance(60);
    ASSERT_TRUE(backup.put_back());
    on.advance(60);
    if (c.b_writes_since_copy) remove();
    for (Machine* x : {&a, &b, &a, &b}) x->exchange();
    EXPECT_EQ(a.kept_copies.size() + b.kept_copies.size() + a.text_conflicts.size() + b.text_conflicts.size(), 0u);
    if (c.whole_book)
      for (Machine* x : {&a, &b}) EXPECT_EQ(x->call("get_books"), json::array()) << x->call("get_books").dump();
    else
      EXPECT_EQ(copies_in(author.on_service()), 0);
    author.expect_settled();
  }
}

// A types over a chapter version (or a note) and sends it; a copy of the service's folder is
// made; A types over its own text again and sends that, which B takes. The service is put back to
// the copy, then B deletes the book, the chapter or the note and sends the deletion: the older
// text the service still holds is one B's text was typed over, so no copy of it is kept anywhere.
TEST(SyncRestored, ADeletionAfterARestoreKeepsNoTextTheDeletersTextWasTypedOver) {
  enum class Gone { Book, Chapter, Note };
  for (Gone gone : {Gone::Book, Gone::Chapter, Gone::Note}) {
    const char* name = gone == Gone::Book ? "book" : gone == Gone::Chapter ? "chapter" : "note";
    SCOPED_TRACE(std::string("the ") + name + " deleted");
    Clocked on;
    ServiceProcess& service = on.service;
    Author author(service, std::string("typedover") + name, 2);
    ASSERT_TRUE(author.ready());
    author.share_book();
    Machine &a = author.m[0], &b = author.m[1];
    auto type = [&](const std::string& text) {
      if (gone == Gone::Note)
        edit_note(a, false, text);
      else
        a.save_offline("b1-ch1", 3, doc(text));
      a.exchange();
    };
    on.advance(60);
    type("Tapé avant la copie");
    FolderCopy backup{service};
    ASSERT_TRUE(backup.take());
    on.advance(60);
    type("Tapé par-dessus après la copie");
    b.exchange();
    on.advance(60);
    ASSERT_TRUE(backup.put_back());
    on.advance(60);
    if (gone == Gone::Book)
      b.call("delete_book", {{"data", {{"id", "b1"}, {"deletedAt", on.clock.now()}}}});
    else if (gone == Gone::Chapter)
      b.call("remove_chapter", {{"data", {{"chapterId", "b1-ch1"}, {"bookId", "b1"}, {"deletedAt", on.clock.now()}}}});
    else
      b.call("delete_note", {{"data", {{"noteId", "b1-n1"}, {"bookId", "b1"}, {"deletedAt", on.clock.now()}}}});
    for (Machine* x : {&b, &a, &b, &a}) x->exchange();
    for (Machine* x : {&a, &b}) {
      EXPECT_EQ(x->kept_copies, std::vector<json>());
      EXPECT_EQ(x->text_conflicts, std::vector<json>());
    }
    if (gone == Gone::Book) {
      for (Machine* x : {&a, &b}) EXPECT_EQ(x->call("get_books"), json::array()) << x->call("get_books").dump();
    } else {
      EXPECT_EQ(copies_in(author.on_service()), 0) << author.on_service()["chapters"].dump();
      author.expect_settled();
    }
  }
}

// A rewrites the note and sends it, B takes it and deletes the note; C, which last exchanged
// before the service was put back, receives the deletion with every base stale. Whether A's text
// was written after the restore (C holds the note A typed over) or before the copy was made (C
// holds A's text too), B had seen what C holds: no copy is kept, and the note is gone everywhere.
TEST(SyncRestored, ANoteDeletionReceivedWithStaleBasesKeepsNoTextTheDeleterSaw) {
  for (bool edited_after_restore : {true, false}) {
    SCOPED_TRACE(edited_after_restore ? "A's text written after the restore" : "A's text in the copy");
    Clocked on;
    ServiceProcess& service = on.service;
    Author author(service, std::string("notegap") + (edited_after_restore ? "1" : "2"), 3);
    ASSERT_TRUE(author.ready());
    author.share_book();
    Machine &a = author.m[0], &b = author.m[1], &c = author.m[2];
    // After a restore B's first exchange sends its own note again (its base is stale), the second
    // takes A's.
    auto edit_and_share = [&] {
      edit_note(a, false, "Réécrite par A");
      a.exchange();
      b.exchange();
      b.exchange();
      if (!edited_after_restore) c.exchange();
    };
    on.advance(60);
    if (!edited_after_restore) edit_and_share();
    FolderCopy backup{service};
    ASSERT_TRUE(backup.take());
    on.advance(60);
    ASSERT_TRUE(backup.put_back());
    on.advance(60);
    if (edited_after_restore) edit_and_share();
    on.advance(60);
    b.call("delete_note", {{"data", {{"noteId", "b1-n1"}, {"bookId", "b1"}, {"deletedAt", on.clock.now()}}}});
    for (Machine* x : {&b, &c, &a, &b, &c, &a}) x->exchange();
    for (Machine* x : {&a, &b, &c}) {
      EXPECT_EQ(x->kept_copies, std::vector<json>());
      EXPECT_EQ(x->book("b1")["notes"], json::array()) << x->book("b1")["notes"].dump();
    }
    EXPECT_EQ(copies_in(author.on_service()), 0);
    author.expect_settled();
  }
}

// Two machines wrote one chapter version after the copy was made, neither having seen the
// other's text; only B sent its own before the service was put back. A sends its text first,
// then B, whose text is unchanged since it sent it: each machine's text was typed unseen by the
// other, so both stay, one in place and one in a copy, whichever was typed later. Where B's text
// was typed on A's (a chain of exchanges before the copy was put back, or after it), no copy.
TEST(SyncRestored, TextsTypedUnseenOnTwoMachinesSinceTheCopyBothStay) {
  struct Case {
    const char* name;
    bool b_typed_on_a;  // B took A's text and typed over it
    bool after_restore;  // ... in an exchange after the service was put back
  };
  for (const Case& c : {Case{"unseen", false, false}, Case{"B typed on A's, before", true, false},
                        Case{"B typed on A's, after", true, true}}) {
    SCOPED_TRACE(c.name);
    Clocked on;
    ServiceProcess& service = on.service;
    auto advance = [&](int64_t seconds) { on.advance(seconds); };
    Author author(service, std::string("unseen") + std::to_string(c.b_typed_on_a) + std::to_string(c.after_restore), 2);
    ASSERT_TRUE(author.ready());
    author.share_book();
    Machine &a = author.m[0], &b = author.m[1];
    FolderCopy backup{service};
    ASSERT_TRUE(backup.take());
    advance(60);
    const std::string by_a = text_of(doc("Écrit par A")), by_b = text_of(doc("Écrit par B"));
    a.save_offline("b1-ch1", 3, doc("Écrit par A"));
    advance(60);
    if (c.b_typed_on_a && !c.after_restore) {
      a.exchange();
      b.exchange();
      advance(60);
      b.save_offline("b1-ch1", 3, doc("Écrit par B"));
      b.exchange();
    } else if (!c.b_typed_on_a) {
      b.save_offline("b1-ch1", 3, doc("Écrit par B"));
      b.exchange();
    }
    advance(60);
    ASSERT_TRUE(backup.put_back());
    advance(60);
    a.exchange();
    if (c.after_restore) {
      // The first sends B's own text, still held unchanged; the second brings A's.
      b.exchange();
      b.exchange();
      advance(60);
      b.save_offline("b1-ch1", 3, doc("Écrit par B"));
    }
    for (Machine* x : {&b, &a, &b, &a}) x->exchange();

    const json whole = author.on_service();
    EXPECT_EQ(version_text(whole, "b1-ch1", 3), by_b);
    std::string copied;
    for (const auto& ch : whole["chapters"])
      if (is_copy_of(str(ch["title"]), kChapter1)) copied = version_text(whole, ch["chapter_id"].get<std::string>(), 3);
    EXPECT_EQ(copied, c.b_typed_on_a ? "" : by_a);
    EXPECT_EQ(copies_in(whole), c.b_typed_on_a ? 0 : 1);
    // The copy is told once, by the machine whose send made it.
    std::vector<json> told = a.text_conflicts;
    told.insert(told.end(), b.text_conflicts.begin(), b.text_conflicts.end());
    EXPECT_EQ(json(without_copy_titles(told)),
              c.b_typed_on_a ? json::array() : json::array({{{"kind", "chapter"}, {"name", kChapter1}}}));
    author.expect_settled();
  }
}


// A and B typed over one chapter version unseen by each other; B's text reached the service
// before the copy was made, A's after it: the service kept one in place and the other as a copy,
// and A counted its own text as exchanged. The service is put back: both texts are still there.
TEST(SyncRestored, BothTextsOfAConflictMetSinceTheCopyStay) {
  for (bool a_later : {false, true}) {
    SCOPED_TRACE(a_later ? "A's text the later" : "B's text the later");
    Clocked on;
    ServiceProcess& service = on.service;
    auto advance = [&](int64_t seconds) { on.advance(seconds); };
    Author author(service, std::string("bothkept") + (a_later ? "a" : "b"), 2);
    ASSERT_TRUE(author.ready());
    author.share_book();
    Machine &a = author.m[0], &b = author.m[1];
    advance(60);
    Machine& first = a_later ? b : a;
    Machine& second = a_later ? a : b;
    first.save_offline("b1-ch1", 1, doc(a_later ? "Écrit par B" : "Écrit par A"));
    advance(60);
    second.save_offline("b1-ch1", 1, doc(a_later ? "Écrit par A" : "Écrit par B"));
    b.exchange();
    FolderCopy backup{service};
    ASSERT_TRUE(backup.take());
    advance(60);
    a.exchange();
    advance(60);
    ASSERT_TRUE(backup.put_back());
    advance(60);
    for (Machine* x : {&a, &b, &a, &b, &a}) x->exchange();

    const json whole = author.on_service();
    std::set<std::string> texts;
    for (const auto& v : whole["chapterContents"])
      if (v["version"] == 1) texts.insert(text_of(v["content"]));
    EXPECT_TRUE(texts.count(text_of(doc("Écrit par A")))) << "A's text was lost";
    EXPECT_TRUE(texts.count(text_of(doc("Écrit par B")))) << "B's text was lost";
    EXPECT_EQ(copies_in(whole), 1);
    author.expect_settled();
  }
}

// A rewrites a text (a chapter version, a note) after the copy was made and sends it, then
// rewrites it again; the service is put back to the copy, which holds the text A's first rewrite
// was typed over. A's latest text descends from it: it takes its place with no copy, and B, which
// holds that text unchanged, takes A's, told of nothing.
TEST(SyncRestored, ATextRewrittenTwiceSinceTheCopyKeepsNoCopy) {
  for (bool of_note : {false, true}) {
    SCOPED_TRACE(of_note ? "a note" : "a chapter version");
    Clocked on;
    Author author(on.service, std::string("rewrittentwice") + (of_note ? "n" : "c"), 2);
    ASSERT_TRUE(author.ready());
    author.share_book();
    Machine &a = author.m[0], &b = author.m[1];
    auto rewrite = [&](const std::string& text) {
      if (of_note) edit_note(a, false, text);
      else a.save_offline("b1-ch1", 3, doc(text));
    };
    FolderCopy backup{on.service};
    ASSERT_TRUE(backup.take());
    on.advance(60);
    rewrite("Première réécriture");
    a.exchange();
    on.advance(60);
    rewrite("Seconde réécriture");
    on.advance(60);
    ASSERT_TRUE(backup.put_back());
    on.advance(60);
    for (Machine* x : {&a, &b, &a, &b}) x->exchange();
    for (const json& whole : {author.on_service(), b.book("b1")}) {
      if (of_note) EXPECT_EQ(str((*note(whole))["content"]), "Seconde réécriture");
      else EXPECT_EQ(version_text(whole, "b1-ch1", 3), text_of(doc("Seconde réécriture")));
      EXPECT_EQ(copies_in(whole), 0);
    }
    EXPECT_EQ(a.text_conflicts.size() + b.text_conflicts.size(), 0u);
    author.expect_settled();
  }
}

// B writes a text (a chapter version, a note) and sends it, A takes it; a copy of the service's
// folder is made. A's clock runs five minutes slow: its text typed over B's is older by the
// clocks than the one it replaces. A sends it or not before the service is put back to the copy,
// which holds B's text: A's text descends from it and takes its place everywhere, with no copy.
TEST(SyncRestored, ATextTypedOverTheOneTheRestoredServiceHoldsStandsWhateverTheClocks) {
  for (auto [of_note, sent] : {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
    SCOPED_TRACE(std::string(of_note ? "a note" : "a chapter version") + (sent ? ", sent before the restore" : ""));
    Clocked on;
    Author author(on.service, std::string("slowclock") + (of_note ? "n" : "c") + (sent ? "s" : ""), 2);
    ASSERT_TRUE(author.ready());
    author.share_book();
    Machine &a = author.m[0], &b = author.m[1];
    auto write = [&](Machine& m, const std::string& text) {
      if (of_note) edit_note(m, false, text);
      else m.save_offline("b1-ch1", 3, doc(text));
    };
    on.advance(600);
    write(b, "Texte de B");
    b.exchange();
    a.exchange();
    FolderCopy backup{on.service};
    ASSERT_TRUE(backup.take());
    on.advance(60);
    on.clock.advance(-300);
    write(a, "Texte de A");
    if (sent) a.exchange();
    ASSERT_TRUE(backup.put_back());
    for (Machine* x : {&a, &b, &a, &b}) x->exchange();
    for (const json& whole : {author.on_service(), a.book("b1"), b.book("b1")}) {
      if (of_note) EXPECT_EQ(str((*note(whole))["content"]), "Texte de A");
      else EXPECT_EQ(version_text(whole, "b1-ch1", 3), text_of(doc("Texte de A")));
      EXPECT_EQ(copies_in(whole), 0);
    }
    EXPECT_EQ(a.text_conflicts.size() + b.text_conflicts.size(), 0u);
    author.expect_settled();
  }
}

// A rewrites the note twice after the copy was made, sending each; C last exchanged before that
// and holds the note as the copy does. The service is put back; the deleting machine (A, or B
// which took both of A's texts) exchanges once in the new generation, then deletes the note. C
// receives the deletion with its base stale: the deleter's text came after the one C holds, so no
// copy is kept anywhere.
TEST(SyncRestored, ADeletionByAMachineWhoseTextCameAfterTheOneHeldElsewhereKeepsNoCopy) {
  for (bool by_b : {false, true}) {
    SCOPED_TRACE(by_b ? "B, which took A's texts, deletes" : "A deletes");
    Clocked on;
    Author author(on.service, std::string("further") + (by_b ? "b" : "a"), 3);
    ASSERT_TRUE(author.ready());
    author.share_book();
    Machine &a = author.m[0], &b = author.m[1], &c = author.m[2];
    FolderCopy backup{on.service};
    ASSERT_TRUE(backup.take());
    for (const char* text : {"Première réécriture", "Seconde réécriture"}) {
      on.advance(60);
      edit_note(a, false, text);
      a.exchange();
      b.exchange();
    }
    on.advance(60);
    ASSERT_TRUE(backup.put_back());
    on.advance(60);
    Machine& deleter = by_b ? b : a;
    deleter.exchange();
    on.advance(60);
    deleter.call("delete_note", {{"data", {{"noteId", "b1-n1"}, {"bookId", "b1"}, {"deletedAt", on.clock.now()}}}});
    for (Machine* x : {&deleter, &c, &a, &b, &c}) x->exchange();
    for (Machine* x : {&a, &b, &c}) {
      EXPECT_EQ(x->kept_copies, std::vector<json>());
      EXPECT_EQ(x->book("b1")["notes"], json::array()) << x->book("b1")["notes"].dump();
    }
    EXPECT_EQ(copies_in(author.on_service()), 0);
    author.expect_settled();
  }
}

// B deletes a chapter (or a note) and sends the deletion to a service put back to a copy that
// held it; the service is put back to that copy again, and B deletes the book: B had seen every
// text of what it deleted first, so no copy of it is kept with the book's.
TEST(SyncRestored, ABookDeletedAfterOneOfItsChaptersOrNotesKeepsNoCopyOfIt) {
  for (bool note_first : {false, true}) {
    SCOPED_TRACE(note_first ? "a note deleted first" : "a chapter deleted first");
    Clocked on;
    Author author(on.service, std::string("firstthenbook") + (note_first ? "n" : "c"), 2);
    ASSERT_TRUE(author.ready());
    author.share_book();
    Machine &a = author.m[0], &b = author.m[1];
    FolderCopy backup{on.service};
    ASSERT_TRUE(backup.take());
    on.advance(60);
    if (note_first)
      b.call("delete_note", {{"data", {{"noteId", "b1-n1"}, {"bookId", "b1"}, {"deletedAt", on.clock.now()}}}});
    else
      b.call("remove_chapter", {{"data", {{"chapterId", "b1-ch1"}, {"bookId", "b1"}, {"deletedAt", on.clock.now()}}}});
    on.advance(60);
    ASSERT_TRUE(backup.put_back());
    // The same copy, kept for a second restore.
    ASSERT_TRUE(backup.take());
    on.advance(60);
    b.exchange();
    on.advance(60);
    ASSERT_TRUE(backup.put_back());
    on.advance(60);
    b.call("delete_book", {{"data", {{"id", "b1"}, {"deletedAt", on.clock.now()}}}});
    for (Machine* x : {&b, &a, &b, &a}) x->exchange();
    for (Machine* x : {&a, &b}) {
      EXPECT_EQ(x->kept_copies, std::vector<json>());
      EXPECT_EQ(x->call("get_books"), json::array()) << x->call("get_books").dump();
    }
  }
}

}  // namespace
}  // namespace pennox::test
