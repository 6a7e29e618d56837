// A chapter or note deleted on one machine while another machine's text of it was one the deleting
// machine never saw: the row goes everywhere, the unseen text stays as a conflict copy on every
// copy, the writer is told once, and a further refresh moves nothing.
#include <gtest/gtest.h>

#include <map>

#include "service/support/three_party_author.h"
#include "support/test_clock.h"

namespace pennox::test {
namespace {

using namespace sync_driver;

const std::string kChapter2 = "Chapitre 2 — Où l’on s’égare";
const std::string kNote = "Idées à creuser";

// The texts of every copy of `original` on the service, by version.
std::vector<std::map<int, std::string>> chapter_copies(const json& whole, const std::string& original) {
  std::vector<std::map<int, std::string>> out;
  for (const auto& c : whole["chapters"]) {
    if (!is_copy_of(c["title"], original)) continue;
    std::map<int, std::string> texts;
    for (const auto& v : whole["chapterContents"])
      if (v["chapter_id"] == c["chapter_id"]) texts[v["version"].get<int>()] = text_of(v["content"]);
    out.push_back(std::move(texts));
  }
  return out;
}
std::vector<std::string> note_copies(const json& whole, const std::string& original) {
  std::vector<std::string> out;
  for (const auto& n : whole["notes"])
    if (is_copy_of(n["title"], original)) out.push_back(n["content"]);
  return out;
}

json save(Machine& x, const std::string& chapter, int version, const std::string& text) {
  return x.call("save_chapter_content", {{"data", {{"chapterId", chapter}, {"version", version},
                                                   {"content", doc(text)}, {"totalWordCount", 3}}}});
}
json edit_note(Machine& x, const std::string& text) {
  return x.call("update_note", {{"data", {{"noteId", "b1-n1"}, {"title", kNote}, {"content", text},
                                          {"tags", json::array()}}}});
}

// B rewrites a text the deleting machine A never receives; A saves other texts of the same
// chapter and note (or its own text of the same version) after B, then deletes them. Whichever
// machine reaches the service first with its change, B's text is kept, and only B's.
TEST(SyncThreePartyDeletions, ATextTheDeletingMachineNeverSawIsKeptWhateverItSavedAfter) {
  struct Case {
    const char* name;
    int a_version;      // the version A saves after B's rewrite of version 3
    bool writer_sends;  // B's rewrite reaches the service before A's deletion
  };
  const std::vector<Case> cases{
      {"A saves another version, B sent first", 2, true},
      {"A saves another version, the deletion first", 2, false},
      {"A types over the same version, B sent first", 3, true},
      {"A types over the same version, the deletion first", 3, false},
  };
  ServiceProcess service;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TestClock clock(1790000000);
    Author author(service, "unseen" + std::to_string(&c - cases.data()), 2);
    ASSERT_TRUE(author.ready());
    author.share_book();
    Machine &a = author.m[0], &b = author.m[1];
    clock.advance(10);
    save(b, "b1-ch2", 3, "Réécrit sur B");
    edit_note(b, "Pistes de B");
    if (c.writer_sends) b.exchange();
    clock.advance(10);
    save(a, "b1-ch2", c.a_version, "Écrit sur A");
    edit_note(a, "Pistes de A");
    clock.advance(10);
    a.call("remove_chapter", {{"data", {{"chapterId", "b1-ch2"}, {"bookId", "b1"}, {"deletedAt", clock.now()}}}});
    a.call("delete_note", {{"data", {{"noteId", "b1-n1"}, {"bookId", "b1"}, {"deletedAt", clock.now()}}}});
    for (Machine* x : {&a, &b, &a, &b}) x->exchange();

    const json server = author.on_service();
    EXPECT_EQ(find(server["chapters"], "b1-ch2", "chapter_id"), nullptr);
    EXPECT_EQ(find(server["notes"], "b1-n1", "note_id"), nullptr);
    const auto copies = chapter_copies(server, kChapter2);
    EXPECT_EQ(copies, (std::vector<std::map<int, std::string>>{{{3, text_of(doc("Réécrit sur B"))}}}))
        << "B's version 3 was lost with the chapter";
    EXPECT_EQ(note_copies(server, kNote), std::vector<std::string>{"Pistes de B"});
    // Told once, by whichever side made the copies.
    std::vector<json> told = a.kept_copies;
    told.insert(told.end(), b.kept_copies.begin(), b.kept_copies.end());
    EXPECT_EQ(told.size(), 2u) << json(told).dump();
    for (const auto& t : without_copy_titles(told))
      EXPECT_TRUE((t == json{{"kind", "chapter"}, {"name", kChapter2}}) ||
                  (t == json{{"kind", "note"}, {"name", kNote}}))
          << t.dump();
    author.expect_settled();
  }
}

// A deleting machine that had received the other machine's texts keeps nothing: no copy, no word.
TEST(SyncThreePartyDeletions, TextsTheDeletingMachineHadSeenGoWithTheRow) {
  testing::TestClock clock(1790000000);
  ServiceProcess service;
  Author author(service, "seen", 2);
  ASSERT_TRUE(author.ready());
  author.share_book();
  Machine &a = author.m[0], &b = author.m[1];
  clock.advance(10);
  save(b, "b1-ch2", 3, "Réécrit sur B");
  edit_note(b, "Pistes de B");
  b.exchange();
  a.exchange();
  clock.advance(10);
  // A saves another version after B's, offline, then deletes: every text it deletes it had seen.
  save(a, "b1-ch2", 2, "Écrit sur A");
  clock.advance(10);
  a.call("remove_chapter", {{"data", {{"chapterId", "b1-ch2"}, {"bookId", "b1"}, {"deletedAt", clock.now()}}}});
  a.call("delete_note", {{"data", {{"noteId", "b1-n1"}, {"bookId", "b1"}, {"deletedAt", clock.now()}}}});
  for (Machine* x : {&a, &b, &a, &b}) x->exchange();
  const json server = author.on_service();
  EXPECT_TRUE(chapter_copies(server, kChapter2).empty());
  EXPECT_TRUE(note_copies(server, kNote).empty());
  EXPECT_TRUE(a.kept_copies.empty() && b.kept_copies.empty())
      << json(a.kept_copies).dump() << json(b.kept_copies).dump();
  author.expect_settled();
}

// The notes and note tags of a book's (by book id): on a machine, and on the service.
json book_notes(Machine& x, const std::string& book) {
  return x.call("get_note_list", {{"data", {{"bookId", book}}}});
}
json book_notes_on_service(Author& author, const std::string& book) {
  return author.service.get("note/list?bookid=" + book, author.token).json();
}
bool no_notes(const json& list) {
  return list.is_object() && list.value("notes", json::array()).empty() && list.value("tags", json::array()).empty();
}

// A deleted book's notes and note tags go with it, on the deleting machine, on the service and
// on the machine that receives the deletion.
TEST(SyncThreePartyDeletions, ADeletedBooksNotesAndNoteTagsGoWithIt) {
  testing::TestClock clock(1790000000);
  ServiceProcess service;
  Author author(service, "booknotes", 2);
  ASSERT_TRUE(author.ready());
  author.share_book();
  ASSERT_FALSE(no_notes(book_notes(author.m[1], "b1")));
  clock.advance(10);
  author.m[0].call("delete_book", {{"data", {{"id", "b1"}, {"deletedAt", clock.now()}}}});
  for (auto& x : author.m) x.exchange();
  EXPECT_TRUE(no_notes(book_notes(author.m[0], "b1"))) << book_notes(author.m[0], "b1").dump();
  EXPECT_TRUE(no_notes(book_notes(author.m[1], "b1"))) << book_notes(author.m[1], "b1").dump();
  EXPECT_TRUE(no_notes(book_notes_on_service(author, "b1"))) << book_notes_on_service(author, "b1").dump();
}

// A machine that had not seen a book's deletion keeps what it wrote in that book since its last
// exchange in a book of its own, on every copy, and its writer is told; nothing of the deleted
// book stays behind.
TEST(SyncThreePartyDeletions, TextsWrittenInABookDeletedElsewhereAreKeptInABookOfTheirOwn) {
  ServiceProcess service;
  // The writer's texts reach the service after the deletion (the writer was offline), or before
  // it (the deleting machine was offline and never received them).
  // The deleting machine may first delete the chapter that holds them: kept as a copy, that
  // chapter goes with the book into the book's copy, and only the book is told.
  for (bool chapter_first : {false, true})
  for (bool writer_sends : {false, true}) {
  SCOPED_TRACE(writer_sends ? "the texts reach the service first" : "the deletion does");
  SCOPED_TRACE(chapter_first ? "the chapter deleted first" : "the book alone");
  testing::TestClock clock(1790000000);
  Author author(service, std::string("bookgone") + (writer_sends ? "2" : "1") + (chapter_first ? "c" : ""), 2);
  ASSERT_TRUE(author.ready());
  author.share_book();
  Machine &deleter = author.m[0], &writer = author.m[1];
  const std::string title = deleter.call("get_books")[0]["title"];
  clock.advance(10);
  save(writer, "b1-ch1", 3, "Réécrit hors ligne");
  edit_note(writer, "Pistes hors ligne");
  if (writer_sends) writer.exchange();
  clock.advance(10);
  if (chapter_first)
    deleter.call("remove_chapter", {{"data", {{"chapterId", "b1-ch1"}, {"bookId", "b1"}, {"deletedAt", clock.now()}}}});
  deleter.call("delete_book", {{"data", {{"id", "b1"}, {"deletedAt", clock.now()}}}});
  deleter.exchange();
  for (Machine* x : {&writer, &deleter, &writer, &deleter}) x->exchange();

  // Told once, by whichever side kept the copy.
  std::vector<json> told = writer.kept_copies;
  told.insert(told.end(), deleter.kept_copies.begin(), deleter.kept_copies.end());
  EXPECT_EQ(without_copy_titles(told), (std::vector<json>{{{"kind", "book"}, {"name", title}}}));
  std::string copy;
  for (const auto& b : deleter.call("get_books"))
    if (is_copy_of(b["title"], title)) copy = b["bookId"];
    else ADD_FAILURE() << "a book other than the copy: " << b.dump();
  ASSERT_FALSE(copy.empty()) << deleter.call("get_books").dump();
  const json server = service.get("book/sync/download?bookId=" + copy, author.token).json();
  ASSERT_EQ(server["chapters"].size(), 1u) << server.dump();
  const std::string chapter = server["chapters"][0]["title"];
  EXPECT_TRUE(chapter == "Chapitre 1 — Où l’on s’égare" || (chapter_first && is_copy_of(chapter, "Chapitre 1 — Où l’on s’égare")))
      << chapter;
  ASSERT_EQ(server["chapterContents"].size(), 1u);
  EXPECT_EQ(server["chapterContents"][0]["version"], 3);
  EXPECT_EQ(text_of(server["chapterContents"][0]["content"]), text_of(doc("Réécrit hors ligne")));
  ASSERT_EQ(server["notes"].size(), 1u);
  EXPECT_EQ(server["notes"][0]["title"], kNote);
  EXPECT_EQ(server["notes"][0]["content"], "Pistes hors ligne");
  for (auto& x : author.m) {
    EXPECT_EQ(comparable(x.book(copy)), comparable(server));
    EXPECT_TRUE(no_notes(book_notes(x, "b1")));
  }
  EXPECT_TRUE(no_notes(book_notes_on_service(author, "b1")));
  int before = writer.transfers + deleter.transfers;
  for (auto& x : author.m) x.exchange();
  EXPECT_EQ(writer.transfers + deleter.transfers, before) << "a further refresh moved rows";
  }
}

// A book deleted on a machine that had received another machine's text of it keeps, in the book's
// copy, only the text a third machine wrote that it never saw, whether that text reached the
// service before the deletion (the service keeps it) or after (its writer does).
TEST(SyncThreePartyDeletions, ABookCopyHoldsOnlyTheTextsTheDeletingMachineNeverSaw) {
  ServiceProcess service;
  for (bool unseen_sends_first : {true, false}) {
    SCOPED_TRACE(unseen_sends_first ? "the unseen text reaches the service first" : "the deletion does");
    testing::TestClock clock(1790000000);
    Author author(service, std::string("bookseen") + (unseen_sends_first ? "1" : "2"), 3);
    ASSERT_TRUE(author.ready());
    author.share_book();
    Machine &deleter = author.m[0], &seen = author.m[1], &unseen = author.m[2];
    clock.advance(10);
    save(seen, "b1-ch2", 3, "Reçu par tous");
    for (Machine* x : {&seen, &deleter, &unseen}) x->exchange();
    clock.advance(10);
    save(unseen, "b1-ch2", 4, "Jamais vu");
    if (unseen_sends_first) unseen.exchange();
    clock.advance(10);
    deleter.call("delete_book", {{"data", {{"id", "b1"}, {"deletedAt", clock.now()}}}});
    for (Machine* x : {&deleter, &unseen, &seen, &deleter}) x->exchange();
    std::string copy;
    for (const auto& b : deleter.call("get_books")) copy = b["bookId"];
    ASSERT_FALSE(copy.empty());
    const json server = service.get("book/sync/download?bookId=" + copy, author.token).json();
    ASSERT_EQ(server["chapterContents"].size(), 1u) << server["chapterContents"].dump();
    EXPECT_EQ(server["chapterContents"][0]["version"], 4);
    EXPECT_EQ(text_of(server["chapterContents"][0]["content"]), text_of(doc("Jamais vu")));
    for (auto& x : author.m) EXPECT_EQ(comparable(x.book(copy)), comparable(server));
  }
}

}  // namespace
}  // namespace pennox::test
