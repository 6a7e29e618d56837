// What one author may keep on the service, through real HTTP on loopback: the store's byte
// quota on every path that writes to it, a chapter version capped at what the editor holds, and
// feedback and guided tours limited in number and pace. Paces are crossed with the test clock.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "sync/book_sync/fixture.h"
#include "service/support/account_steps.h"
#include "service/support/service_process.h"

namespace pennox::test {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

const std::string kFullFr = "L'espace de stockage de votre compte est plein. Supprimez des éléments pour en libérer.";
const std::string kFullEn = "Your account's storage space is full. Delete some items to free space.";
const std::string kChapterFr = "Cette version du chapitre est plus longue que ce que l'éditeur peut contenir.";
const std::string kChapterEn = "This chapter version is longer than the editor can hold.";
const std::string kLimitFr = "Vous avez atteint la limite de ces envois. Réessayez plus tard.";
const std::string kLimitEn = "You have reached the limit for these submissions. Please try again later.";

// An editor document holding `chars` letters in one paragraph.
json chapter_doc(size_t chars) {
  return {{"type", "doc"},
          {"content", {{{"type", "paragraph"},
                        {"content", {{{"type", "text"}, {"text", std::string(chars, 'e')}}}}}}}};
}

// A complete book for the sync routes whose first chapter version holds `chars` letters.
json book_with_version(const std::string& id, size_t chars) {
  json book = testing::realistic_book(id);
  book["chapterContents"][0]["content"] = chapter_doc(chars);
  return book;
}

// The id a creation answers, or "" when it was refused.
std::string id_of(const HttpAnswer& a) { return a.json().is_string() ? a.json().get<std::string>() : ""; }

struct Writer {
  ServiceProcess& s;
  std::string token;
  int chapters = 0;
  std::string book() {
    return id_of(s.post("book/add", {{"title", "Le Phare"}, {"subTitle", ""}, {"serie", 0}}, token));
  }
  std::string chapter(const std::string& book) {
    ++chapters;
    return id_of(s.post("chapter/add", {{"bookId", book}, {"title", "Chapitre " + std::to_string(chapters)},
                                        {"chapterOrder", chapters}}, token));
  }
  json save_body(const std::string& chapter, size_t chars) {
    return {{"chapterId", chapter}, {"version", 2}, {"content", chapter_doc(chars)}, {"totalWordCount", 1}};
  }
};

// Rows of an accounts table for one account, read beside the running service.
int64_t rows_of(const ServiceProcess& s, const std::string& table, const std::string& account) {
  sqlite3* db = nullptr;
  int64_t n = -1;
  if (sqlite3_open_v2((s.data_dir() / "accounts.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    std::string sql = "SELECT count(*) FROM " + table + " WHERE account_id = ?1";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(st, 1, account.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(st) == SQLITE_ROW) n = sqlite3_column_int64(st, 0);
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return n;
}

TEST(ServiceStorageQuota, WritesStopAtTheQuotaOnEveryPathAndDeletionsMakeRoom) {
  ServiceProcess s(json{{"storeQuotaBytes", 4 << 20}});
  Writer w{s, s.sign_up("ida@example.org")};
  const std::string book = w.book();
  // Versions of 256 kB each (about twice that once encrypted) until the store is full.
  int saved = 0;
  HttpAnswer last;
  for (int i = 0; i < 30; ++i) {
    last = s.post("chapter/content", w.save_body(w.chapter(book), 256 << 10), w.token);
    if (last.status != 200) break;
    ++saved;
  }
  ASSERT_GT(saved, 1);
  ASSERT_EQ(last.status, 507) << last.body;
  const std::string chapter = w.chapter(book);
  expect_failure(s, "POST", "chapter/content", w.save_body(chapter, 256 << 10), w.token, 507, kFullFr, kFullEn);
  expect_failure(s, "POST", "book/sync/upload", {{"book", book_with_version("b9", 300 << 10)}}, w.token, 507,
                 kFullFr, kFullEn);
  // Reads still answer, and a deletion makes room again.
  EXPECT_EQ(s.get("books", w.token).status, 200);
  ASSERT_EQ(s.del("book/delete", {{"id", book}, {"deletedAt", 1}}, w.token).status, 200);
  auto again = s.post("chapter/content", w.save_body(w.chapter(w.book()), 256 << 10), w.token);
  EXPECT_EQ(again.status, 200) << again.body;
  // Another author's store has its own quota.
  Writer other{s, s.sign_up("jon@example.org")};
  EXPECT_EQ(s.post("chapter/content", other.save_body(other.chapter(other.book()), 256 << 10), other.token).status,
            200);
}

// The bytes of the pages an author's store uses, read beside the running service.
int64_t store_used(const ServiceProcess& s, const std::string& author) {
  sqlite3* db = nullptr;
  int64_t n = -1;
  const fs::path path = s.data_dir() / "authors" / ("ostrane-local-" + author + ".db");
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    const char* sql = "SELECT (p.page_count - f.freelist_count) * s.page_size FROM pragma_page_count() AS p, "
                      "pragma_freelist_count() AS f, pragma_page_size() AS s";
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return n;
}

// One part of a book sent in parts: a chapter of the book and its version of `chars` letters.
json book_part(const std::string& book, int i, size_t chars) {
  json part = testing::realistic_book(book);
  const std::string chapter = book + "-part" + std::to_string(i);
  json row = part["chapters"][0];
  row["chapter_id"] = chapter;
  row["chapter_order"] = 10 + i;
  part["chapters"] = json::array({row});
  json text = part["chapterContents"][0];
  text["content_id"] = chapter + "-v1";
  text["chapter_id"] = chapter;
  text["content"] = chapter_doc(chars);
  part["chapterContents"] = json::array({text});
  return part;
}

// What a write will store is counted (texts are sealed at about twice their size), and writes in
// flight hold their room: a book sent in parts, one at a time or four at once, stops at the quota.
TEST(ServiceStorageQuota, ABookSentInPartsStopsAtTheQuotaOneAtATimeAndFourAtOnce) {
  constexpr int64_t kQuota = 4 << 20;
  for (int at_once : {1, 4}) {
    ServiceProcess s(json{{"storeQuotaBytes", kQuota}});
    const std::string token = s.sign_up("pia@example.org");
    const std::string author = s.get("user/infos", token).json()["id"];
    ASSERT_EQ(s.post("book/sync/upload", {{"book", testing::realistic_book("b1")}}, token).status, 200);
    std::atomic<int> next{0}, stored{0}, full{0};
    auto send = [&] {
      for (int i; (i = ++next) <= 60;) {
        auto a = s.patch("book/sync/client-to-server", {{"book", book_part("b1", i, 256 << 10)}}, token);
        if (a.status == 507) {
          ++full;
          return;
        }
        if (a.status != 200) {
          ADD_FAILURE() << a.status << " " << a.body;
          return;
        }
        ++stored;
      }
    };
    std::vector<std::thread> senders;
    for (int t = 0; t < at_once; ++t) senders.emplace_back(send);
    for (auto& t : senders) t.join();
    EXPECT_GT(stored, 3) << at_once;
    EXPECT_EQ(full, at_once);
    const int64_t used = store_used(s, author);
    EXPECT_GT(used, kQuota / 2) << at_once;
    EXPECT_LE(used, kQuota) << at_once << " at once: " << stored << " parts stored";
  }
}

TEST(ServiceChapterCap, AChapterVersionIsCappedAtWhatTheEditorHolds) {
  ServiceProcess s(json{{"chapterMaxBytes", 20000}});
  Writer w{s, s.sign_up("kim@example.org")};
  const std::string chapter = w.chapter(w.book());
  EXPECT_EQ(s.post("chapter/content", w.save_body(chapter, 19000), w.token).status, 200);
  expect_failure(s, "POST", "chapter/content", w.save_body(chapter, 21000), w.token, 413, kChapterFr, kChapterEn);
  // The same version through synchronisation.
  expect_failure(s, "POST", "book/sync/upload", {{"book", book_with_version("b2", 21000)}}, w.token, 413,
                 kChapterFr, kChapterEn);
  ASSERT_EQ(s.post("book/sync/upload", {{"book", book_with_version("b3", 19000)}}, w.token).status, 200);
  expect_failure(s, "PATCH", "book/sync/client-to-server", {{"book", book_with_version("b3", 21000)}}, w.token,
                 413, kChapterFr, kChapterEn);
  auto stored = s.get("chapter/content?chapterid=" + chapter + "&version=2", w.token);
  EXPECT_EQ(stored.body.find(std::string(21000, 'e')), std::string::npos);
}

// A document the editor could not open (a later program's node or mark, a broken node) is refused
// on the way in; the editor's own documents, empty text and stored text as text pass.
TEST(ServiceChapterSchema, AVersionOutsideTheEditorsSchemaIsRefusedAndTheStoredOneKept) {
  ServiceProcess s;
  Writer w{s, s.sign_up("lou@example.org")};
  const std::string chapter = w.chapter(w.book());
  const std::string fr = "Ce texte contient des éléments que l'éditeur de chapitres ne connaît pas : il n'a pas été enregistré.";
  const std::string en = "This text holds elements the chapter editor does not know: it was not saved.";
  auto body = [&](json content) { return json{{"chapterId", chapter}, {"version", 2}, {"content", content}, {"totalWordCount", 1}}; };
  ASSERT_EQ(s.post("chapter/content", w.save_body(chapter, 12), w.token).status, 200);
  const json text = {{"type", "text"}, {"text", "x"}};
  const json refused[] = {
      {{"type", "doc"}, {"content", {{{"type", "sceneBreak"}}}}},
      {{"type", "doc"}, {"content", {{{"type", "paragraph"}, {"content", {{{"type", "text"}, {"text", "x"}, {"marks", {{{"type", "highlight"}}}}}}}}}}},
      {{"type", "doc"}, {"content", {{{"type", "paragraph"}, {"content", {{{"type", "text"}}}}}}}},
      {{"type", "doc"}, {"content", "x"}},
      {{"type", "paragraph"}},
      json("{\"type\":\"doc\",\"content\":[{\"type\":\"callout\"}]}"),
      json("not a document"),
      json::array(),
  };
  for (const auto& content : refused)
    expect_failure(s, "POST", "chapter/content", body(content), w.token, 422, fr, en);
  // Nested past any list the editor makes.
  json deep = {{"type", "paragraph"}, {"content", {text}}};
  for (int i = 0; i < 150; ++i) deep = {{"type", "blockquote"}, {"content", {deep}}};
  expect_failure(s, "POST", "chapter/content", body({{"type", "doc"}, {"content", {deep}}}), w.token, 422, fr, en);
  auto stored = s.get("chapter/content?chapterid=" + chapter + "&version=2", w.token);
  EXPECT_NE(stored.body.find(std::string(12, 'e')), std::string::npos) << stored.body;
  const json accepted[] = {
      json(""),
      {{"type", "doc"}, {"content", {{{"type", "heading"}, {"attrs", {{"level", 2}, {"textAlign", nullptr}}},
                                      {"content", {{{"type", "text"}, {"text", "T"}, {"marks", {{{"type", "bold"}}, {{"type", "link"}, {"attrs", {{"href", "https://example.org/"}}}}}}}}}},
                                     {{"type", "bulletList"}, {"content", {{{"type", "listItem"}, {"content", {{{"type", "paragraph"}, {"content", {text}}}}}}}}},
                                     {{"type", "horizontalRule"}}}}},
      json("{\"type\":\"doc\",\"content\":[{\"type\":\"paragraph\"}]}"),
  };
  for (const auto& content : accepted) EXPECT_EQ(s.post("chapter/content", body(content), w.token).status, 200) << content;
}

// An id that is no id of the program (a network's page that a client took for one) is refused by
// every create that takes a given id, and in received rows.
TEST(ServiceIds, AGivenIdNotOfTheProgramsFormIsRefused) {
  ServiceProcess s;
  Writer w{s, s.sign_up("max@example.org")};
  const std::string book = w.book();
  const std::string page = "<!DOCTYPE html><html><body>Wi-Fi Gare</body></html>";
  const std::string fr = "Identifiant invalide : il n'a pas la forme de ceux que le programme crée.";
  const std::string en = "Invalid identifier: it is not of the form the program makes.";
  expect_failure(s, "POST", "chapter/add", {{"bookId", book}, {"title", "Un"}, {"chapterOrder", 1}, {"chapterId", page}},
                 w.token, 400, fr, en);
  expect_failure(s, "POST", "book/issue/add", {{"bookId", book}, {"name", "n"}, {"issueId", page}}, w.token, 400, fr, en);
  json whole = testing::realistic_book("b7");
  whole["chapters"][0]["chapter_id"] = page;
  expect_failure(s, "POST", "book/sync/upload", {{"book", whole}}, w.token, 400, fr, en);
  auto listed = s.get("book/chapters?id=" + book, w.token);
  EXPECT_EQ(listed.body.find("DOCTYPE"), std::string::npos) << listed.body;
}

const std::string kHistoryFr =
    "Historique de texte invalide : des empreintes de 16 chiffres hexadécimaux, au plus 16 par liste d'un texte "
    "(40 pour ce qu'un enregistrement a remplacé, 20 000 pour ce qu'une suppression a vu).";
const std::string kHistoryEn =
    "Invalid text history: digests of 16 hexadecimal digits, at most 16 in each list of a text (40 for what a "
    "save replaced, 20,000 for what a deletion had seen).";

// A text's lineage (the digests of what it came after) is stored and compared on every later send
// of the text: each list is held to a few digests of the digest's own form, on both sync routes
// and for notes as for chapter versions.
TEST(ServiceLineage, ALineageOfMoreThanSixteenDigestsOrOfOtherTextsIsRefused) {
  ServiceProcess s;
  Writer w{s, s.sign_up("noe@example.org")};
  const std::string fr = kHistoryFr, en = kHistoryEn;
  const std::string digest = "0123456789abcdef";
  const json sixteen = json(std::vector<std::string>(16, digest));
  struct Case {
    std::string what;
    std::string rows, key;
    json list;
  };
  const std::vector<Case> refused = {
      {"seventeen entries", "chapterContents", "earlier_bases", json(std::vector<std::string>(17, digest))},
      {"a long entry", "chapterContents", "typed_over", json::array({std::string(38 << 10, 'a')})},
      {"one character too many", "notes", "earlier_bases", json::array({digest + "0"})},
      {"one character short", "notes", "typed_over", json::array({digest.substr(1)})},
      {"upper case", "chapterContents", "earlier_bases", json::array({"0123456789ABCDEF"})},
      {"not hexadecimal", "notes", "typed_over", json::array({"0123456789abcdeg"})},
      {"a stale mark", "chapterContents", "typed_over", json::array({"~0123456789abcde"})},
  };
  ASSERT_EQ(s.post("book/sync/upload", {{"book", testing::realistic_book("b1")}}, w.token).status, 200);
  int n = 1;
  for (const auto& c : refused) {
    json upload = testing::realistic_book("b" + std::to_string(++n));
    upload[c.rows][0][c.key] = c.list;
    expect_failure(s, "POST", "book/sync/upload", {{"book", upload}}, w.token, 400, fr, en);
    json rows = testing::realistic_book("b1");
    rows[c.rows][0][c.key] = c.list;
    rows[c.rows][0]["last_update"] = 1800000000;
    expect_failure(s, "PATCH", "book/sync/client-to-server", {{"book", rows}}, w.token, 400, fr, en);
  }
  // Nothing of a refused book was kept; sixteen digests of the form are taken.
  const std::string books = s.get("books", w.token).body;
  EXPECT_NE(books.find("\"b1\""), std::string::npos) << books;
  EXPECT_EQ(books.find("\"b2\""), std::string::npos) << books;
  json upload = testing::realistic_book("b20");
  upload["chapterContents"][0]["earlier_bases"] = sixteen;
  upload["notes"][0]["typed_over"] = sixteen;
  EXPECT_EQ(s.post("book/sync/upload", {{"book", upload}}, w.token).status, 200);
}

// What the window's online writes say their writer had seen is kept in the text's history or with
// the deletion: the text a save was typed on, those it replaced, the texts a deletion had seen and
// the bases of a send each hold digests of the digest's form, as many as the field may hold, or
// the write is refused whole; writes of that form are taken.
TEST(ServiceLineage, WhatOnlineWritesSayTheyHadSeenIsHeldToDigests) {
  ServiceProcess s;
  Writer w{s, s.sign_up("lou@example.org")};
  const std::string author = s.get("user/infos", w.token).json()["id"];
  const std::string book = w.book(), chapter = w.chapter(book);
  ASSERT_EQ(s.post("chapter/content", w.save_body(chapter, 12), w.token).status, 200);
  const std::string note = id_of(s.post("note/add", {{"ownerType", "book"}, {"ownerId", book}, {"title", "Idée"},
                                                     {"content", "x"}, {"tags", json::array()}}, w.token));
  ASSERT_FALSE(note.empty());
  ASSERT_EQ(s.post("book/sync/upload", {{"book", testing::realistic_book("b1")}}, w.token).status, 200);
  const std::string digest = "0123456789abcdef";
  auto digests = [&](size_t n) { return json(std::vector<std::string>(n, digest)); };
  auto save = [&](json typed_on, json typed_over) {
    json b = w.save_body(chapter, 20);
    b["typedOn"] = std::move(typed_on);
    b["typedOver"] = std::move(typed_over);
    return b;
  };
  auto note_save = [&](json typed_on, json typed_over) {
    return json{{"id", note}, {"title", "Idée"}, {"content", "y"}, {"tags", json::array()},
                {"typedOn", std::move(typed_on)}, {"typedOver", std::move(typed_over)}};
  };
  auto send = [&](json base) {
    json rows = testing::realistic_book("b1");
    return json{{"book", rows}, {"bases", {{rows["chapterContents"][0]["content_id"].get<std::string>(), std::move(base)}}}};
  };
  // Saves on a text of 6 MB kept 24 MB each in its history.
  const int64_t before = store_used(s, author);
  for (int i = 0; i < 3; ++i)
    expect_failure(s, "POST", "chapter/content", save(std::string(6 << 20, 'a'), json::array()), w.token, 400,
                   kHistoryFr, kHistoryEn);
  EXPECT_LT(store_used(s, author) - before, 256 << 10);
  struct Case {
    std::string what, method, path;
    json body;
  };
  const std::vector<Case> refused = {
      {"a save typed on a long text", "PUT", "note/update", note_save(std::string(38 << 10, 'a'), json::array())},
      {"typed on upper case", "POST", "chapter/content", save("0123456789ABCDEF", json::array())},
      {"typed over one digest too many", "POST", "chapter/content", save(digest, digests(41))},
      {"typed over a stale mark", "PUT", "note/update", note_save(digest, json::array({"~" + digest}))},
      {"a deletion that saw a long text", "DELETE", "chapter/remove",
       {{"bookId", book}, {"chapterId", chapter}, {"seenTexts", json::array({"2:" + std::string(100, 'a')})}}},
      {"a version that is no number", "DELETE", "note/delete",
       {{"noteId", note}, {"bookId", book}, {"seenTexts", json::array({"x:" + digest})}}},
      {"more than a book holds", "DELETE", "book/delete", {{"id", book}, {"seenTexts", digests(20001)}}},
      {"a send on a long base", "PATCH", "book/sync/client-to-server", send(std::string(6 << 20, 'a'))},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    expect_failure(s, c.method, c.path, c.body, w.token, 400, kHistoryFr, kHistoryEn);
  }
  // The ids a deletion record keeps are held to the program's form, as on the deletion without it.
  expect_failure(s, "DELETE", "chapter/remove",
                 {{"bookId", std::string(1 << 20, 'b')}, {"chapterId", chapter}, {"seenTexts", json::array({"2:" + digest})}},
                 w.token, 400, "Identifiant invalide : il n'a pas la forme de ceux que le programme crée.",
                 "Invalid identifier: it is not of the form the program makes.");
  // Nothing of them was kept: the texts are as before and no row went.
  EXPECT_NE(s.get("chapter/content?chapterid=" + chapter + "&version=2", w.token).body.find(std::string(12, 'e')),
            std::string::npos);
  EXPECT_NE(s.get("book/chapters?id=" + book, w.token).body.find(chapter), std::string::npos);
  // What the window sends is taken: a save typed on a digest over as many as its machine may hold
  // (its text, its base, both lineages, the saves on their way), deletions naming versions, and a
  // send on a stale base.
  auto taken = s.post("chapter/content", save(digest, digests(40)), w.token);
  EXPECT_EQ(taken.status, 200) << taken.body;
  EXPECT_EQ(taken.json().value("stored", false), true) << taken.body;
  EXPECT_EQ(s.put("note/update", note_save(digest, json::array({"fedcba9876543210"})), w.token).status, 200);
  EXPECT_EQ(s.patch("book/sync/client-to-server", send("~" + digest), w.token).status, 200);
  EXPECT_EQ(s.patch("book/sync/client-to-server", send(nullptr), w.token).status, 200);
  auto removed = s.del("chapter/remove", {{"bookId", book}, {"chapterId", chapter}, {"seenTexts", json::array({"2:" + digest, "12:" + digest})}}, w.token);
  EXPECT_EQ(removed.status, 200) << removed.body;
  EXPECT_EQ(s.del("book/delete", {{"id", book}, {"seenTexts", digests(20000)}}, w.token).status, 200);
}

// A row sent on a stale base (after a restore) keeps the fields its sender set beside the row:
// only fields of the row are kept, never the names a sender adds to it.
TEST(ServiceLineage, ARowOnAStaleBaseKeepsOnlyTheRowsOwnFieldsAsSet) {
  ServiceProcess s;
  Writer w{s, s.sign_up("rey@example.org")};
  const std::string author = s.get("user/infos", w.token).json()["id"];
  ASSERT_EQ(s.post("book/sync/upload", {{"book", testing::realistic_book("b1")}}, w.token).status, 200);
  ASSERT_EQ(s.post("books/synced", {{"tombstones", json::array()}}, w.token).status, 200);
  json rows = testing::realistic_book("b1");
  rows["characters"][0]["nickname"] = "Lisou";
  rows["characters"][0]["last_update"] = 1900000000;
  rows["characters"][0][std::string(4 << 20, 'k')] = "x";
  const json base = {{"~stale", true}};
  const int64_t before = store_used(s, author);
  auto sent = s.patch("book/sync/client-to-server",
                      {{"book", rows}, {"bases", json::object()}, {"rowBases", {{"b1-char1", base}}}}, w.token);
  EXPECT_EQ(sent.status, 200) << sent.body.substr(0, 300);
  EXPECT_LT(store_used(s, author) - before, 1 << 20);
  // The field it set is taken.
  const json whole = s.get("book/sync/download?bookId=b1", w.token).json();
  EXPECT_EQ(whole["characters"][0]["nickname"], "Lisou");
}

TEST(ServiceFeedback, FeedbackIsLimitedInPaceAndKeptInNumber) {
  ServiceProcess s(json{{"feedbackPerHour", 3}, {"feedbackPerAuthor", 4}}, 1'800'000'000);
  const std::string token = s.sign_up("lea@example.org");
  const std::string id = s.get("user/infos", token).json()["id"];
  auto send = [&](int i) {
    return s.post("feedback", {{"subject", "Idée " + std::to_string(i)}, {"message", "Merci !"}}, token);
  };
  for (int i = 0; i < 3; ++i) ASSERT_EQ(send(i).status, 200) << i;
  expect_failure(s, "POST", "feedback", {{"subject", "Encore"}, {"message", "Une de plus"}}, token, 429, kLimitFr,
                 kLimitEn);
  s.advance(3600);
  for (int i = 3; i < 6; ++i) ASSERT_EQ(send(i).status, 200) << i;
  // Only the newest are kept.
  EXPECT_EQ(rows_of(s, "feedback", id), 4);
}

TEST(ServiceTours, ToursAreRecordedOncePerNameWithinACountAndAPace) {
  ServiceProcess s(json{{"toursPerAuthor", 4}, {"toursPerHour", 2}}, 1'800'000'000);
  const std::string token = s.sign_up("max@example.org");
  const std::string id = s.get("user/infos", token).json()["id"];
  auto tour = [&](const std::string& name) { return s.post("logs/tour", {{"tour", name}}, token).status; };
  // The same name again and again records it once.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(tour("home"), 200);
  EXPECT_EQ(rows_of(s, "tour_logs", id), 1);
  EXPECT_EQ(tour("editor"), 200);
  expect_failure(s, "POST", "logs/tour", {{"tour", "series"}}, token, 429, kLimitFr, kLimitEn);
  s.advance(3600);
  EXPECT_EQ(tour("series"), 200);
  EXPECT_EQ(tour("notes"), 200);
  s.advance(3600);
  // Past the number of names, a new one is refused; a known one is still answered.
  expect_failure(s, "POST", "logs/tour", {{"tour", "spells"}}, token, 429, kLimitFr, kLimitEn);
  EXPECT_EQ(tour("home"), 200);
  EXPECT_EQ(s.get("user/infos", token).json()["guideTour"].size(), 4u);
  EXPECT_EQ(rows_of(s, "tour_logs", id), 4);
}

}  // namespace
}  // namespace pennox::test
