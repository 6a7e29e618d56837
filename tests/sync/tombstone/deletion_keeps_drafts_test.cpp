// A received deletion of a chapter or of its book keeps what this machine typed in it and never
// sent: its stored texts changed here and its drafts (typed, not saved), whether or not a window
// shows it; each copy is told from a record kept in the store until a window marks it told.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "db/sqlite/sqlite.h"
#include "exchange/text_digest.h"
#include "helpers/crypto.h"
#include "support/test_store.h"

namespace pennox::testing {
namespace {

using nlohmann::json;

json doc(const std::string& text) {
  return {{"type", "doc"}, {"content", {{{"type", "paragraph"}, {"content", {{{"type", "text"}, {"text", text}}}}}}}};
}

// One store with a book "Le Livre" and its chapter "Chapitre" (c1), as a machine keeps them.
struct Machine {
  Machine() {
    store.sign_in();
    call("set_sync_state", {{"data", {{"basesGeneration", "g1"}}}});
    EXPECT_TRUE(db::execute(store.conn(), "INSERT INTO zorv_books (book_id, author_id, title, hashed_title) "
                                          "VALUES ('b1', 'u1', ?1, 'h')",
                            helpers::encrypt_field("Le Livre", store.key()).value()));
    store.ok("add_chapter", R"({"data":["b1","Chapitre",1,"c1"]})");
  }
  json call(std::string_view cmd, const json& args = json::object()) {
    return json::parse(store.ok(cmd, args.dump()));
  }
  // A text of the version stored here: exchanged with the service (`synced`), or only typed here.
  void save(int version, const std::string& text, bool synced) {
    json data = {{"chapterId", "c1"}, {"version", version}, {"totalWordCount", 2}, {"content", doc(text)}};
    if (synced) data["synced"] = true;
    call("save_chapter_content", {{"data", data}});
  }
  void draft(int version, const std::string& text) {
    call("save_chapter_draft", {{"data", {{"chapterId", "c1"}, {"version", version}, {"content", doc(text)}}}});
  }
  // The texts of every chapter but the deleted one, "version:text" in version order.
  std::vector<std::string> copied_texts() {
    auto rows = db::query_all(
        store.conn(),
        "SELECT version, content FROM book_chapter_content WHERE chapter_id != 'c1' ORDER BY version",
        [&](db::Row& r) {
          auto text = json::parse(helpers::decrypt_field(r.text(1), store.key()).value());
          return std::to_string(r.i64(0)) + ":" + text["content"][0]["content"][0]["text"].get<std::string>();
        });
    return rows.value();
  }
  int64_t count(const std::string& sql) {
    return db::query_one(store.conn(), sql, [](db::Row& r) { return r.i64(0); }).value();
  }
  TestStore store;
};

TEST(DeletionKeepsDrafts, ACopyHoldsTheDraftsAndUnsentTextsAndIsToldUntilMarked) {
  struct Case {
    const char* what;
    json records;
    const char* kind;  // of the copy told
    const char* name;  // the deleted row's title
  };
  const Case cases[] = {
      {"chapter", json::array({json::array({"book_chapters", "c1", "b1", 100})}), "chapter", "Chapitre"},
      // As today's machines send it: what the deleting machine held (nothing of these drafts).
      {"chapter, with what its machine held",
       json::array({{{"table_name", "book_chapters"}, {"entity_id", "c1"}, {"book_id", "b1"}, {"deleted_at", 100},
                     {"seen_at", 100}, {"seen_texts", json::array()}}}),
       "chapter", "Chapitre"},
      // A book of its own, holding the chapter's texts.
      {"book", json::array({json::array({"zorv_books", "b1", nullptr, 100})}), "book", "Le Livre"},
      {"chapter, then its book",
       json::array({json::array({"book_chapters", "c1", "b1", 100}), json::array({"zorv_books", "b1", nullptr, 101})}),
       "book", "Le Livre"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Machine m;
    // Version 2 exchanged, then typed over here and left as a draft; version 3 saved here and
    // never sent; version 4 a draft over no text.
    m.save(2, "Texte échangé", true);
    m.draft(2, "Texte échangé puis tapé");
    m.save(3, "Texte jamais envoyé", false);
    m.draft(4, "Brouillon seul");
    // Version 5 saved here, then typed on: the draft goes in its place. Version 1 typed on the
    // exchanged text while another text came in under it: both are kept, in two copies.
    m.save(5, "Cinq enregistré", false);
    m.draft(5, "Cinq enregistré puis tapé");
    m.save(1, "Un échangé", true);
    m.draft(1, "Un tapé");
    ASSERT_TRUE(db::execute(m.store.conn(), "UPDATE book_chapter_content SET content = ?1 WHERE chapter_id = 'c1' AND version = 1",
                            helpers::encrypt_field(doc("Un reçu").dump(), m.store.key()).value()));

    // The deleting machine had exchanged the text of version 2: what it never saw is kept.
    // A chapter's two copies are told one by one, each by its own title (they are made in the
    // same minute); a book of its own is one copy.
    json answer = m.call("apply_book_tombstones", {{"tombstones", c.records}});
    const size_t copies = std::string(c.kind) == "book" ? 1 : 2;
    ASSERT_EQ(answer["keptCopies"].size(), copies) << answer.dump();
    std::vector<std::string> titles;
    for (const auto& k : answer["keptCopies"]) {
      EXPECT_EQ(k["kind"], c.kind);
      EXPECT_EQ(k["name"], c.name);
      titles.push_back(k["copy"].get<std::string>());
      EXPECT_EQ(titles.back().rfind(std::string(c.name) + " (copie en conflit, ", 0), 0u) << titles.back();
    }
    EXPECT_EQ(std::set<std::string>(titles.begin(), titles.end()).size(), copies) << answer.dump();
    auto copied = m.copied_texts();
    std::sort(copied.begin(), copied.end());
    EXPECT_EQ(copied, (std::vector<std::string>{"1:Un reçu", "1:Un tapé", "2:Texte échangé puis tapé",
                                                "3:Texte jamais envoyé", "4:Brouillon seul",
                                                "5:Cinq enregistré puis tapé"}));
    EXPECT_EQ(m.count("SELECT COUNT(*) FROM book_chapters WHERE chapter_id = 'c1'"), 0);
    EXPECT_EQ(m.count("SELECT COUNT(*) FROM book_chapter_drafts"), 0);
    EXPECT_EQ(m.count("SELECT COUNT(*) FROM zorv_books"), 1);
    // A book of its own is for the driver to send (the deleted book was kept on the service); a
    // chapter's copy goes with its book.
    json to_send = m.call("list_copies_to_send");
    if (std::string(c.kind) == "book") {
      ASSERT_EQ(to_send.size(), 1u) << to_send.dump();
      EXPECT_EQ(m.count("SELECT COUNT(*) FROM zorv_books WHERE book_id = '" + to_send[0].get<std::string>() + "'"), 1);
    } else {
      EXPECT_EQ(to_send, json::array());
    }

    // Told from the store until a window marks it, across a restart (a window killed before it
    // drew the message); then never again.
    json untold = m.call("list_untold_copies");
    ASSERT_EQ(untold.size(), copies) << untold.dump();
    for (size_t i = 0; i < copies; ++i) {
      EXPECT_EQ(untold[i]["kind"], c.kind);
      EXPECT_EQ(untold[i]["name"], c.name);
      EXPECT_EQ(untold[i]["copy"], titles[i]);
    }
    m.store.restart();
    m.store.sign_in();
    EXPECT_EQ(m.call("list_untold_copies"), untold);
    json ids = {"not-a-copy"};
    for (const auto& u : untold) ids.push_back(u["id"]);
    EXPECT_EQ(m.call("mark_copies_told", {{"ids", ids}}), true);
    EXPECT_EQ(m.call("list_untold_copies"), json::array());
    m.store.restart();
    m.store.sign_in();
    EXPECT_EQ(m.call("list_untold_copies"), json::array());
    // The same records again: nothing more is kept or told.
    EXPECT_EQ(m.call("apply_book_tombstones", {{"tombstones", c.records}})["keptCopies"], json::array());
    EXPECT_EQ(m.call("list_untold_copies"), json::array());
  }
}

// Two books of one title deleted elsewhere within a minute, each holding a text never sent: each
// is kept in a book of its own with a title of its own (a second book of the first's title would
// be refused, and the deletion with it).
TEST(DeletionKeepsDrafts, TwoBooksOfOneTitleDeletedInOneMinuteAreKeptApart) {
  Machine m;
  m.save(2, "Texte jamais envoyé", false);
  ASSERT_TRUE(db::execute(m.store.conn(), "INSERT INTO zorv_books (book_id, author_id, title, hashed_title) "
                                          "VALUES ('b2', 'u1', ?1, 'h')",
                          helpers::encrypt_field("Le Livre", m.store.key()).value()));
  m.store.ok("add_chapter", R"({"data":["b2","Chapitre",1,"c2"]})");
  m.call("save_chapter_content", {{"data", {{"chapterId", "c2"}, {"version", 2}, {"totalWordCount", 2},
                                            {"content", doc("Autre texte jamais envoyé")}}}});
  json answer = m.call("apply_book_tombstones",
                       {{"tombstones", json::array({json::array({"zorv_books", "b1", nullptr, 100}),
                                                    json::array({"zorv_books", "b2", nullptr, 100})})}});
  ASSERT_EQ(answer["keptCopies"].size(), 2u) << answer.dump();
  EXPECT_NE(answer["keptCopies"][0]["copy"], answer["keptCopies"][1]["copy"]) << answer.dump();
  EXPECT_EQ(m.count("SELECT COUNT(*) FROM zorv_books WHERE book_id IN ('b1', 'b2')"), 0);
  EXPECT_EQ(m.count("SELECT COUNT(DISTINCT hashed_title) FROM zorv_books"), 2);
  EXPECT_EQ(m.call("list_copies_to_send").size(), 2u);
}

// Nothing to keep: a draft back at the stored text, or one holding a text the deleting machine
// named as held, makes no copy and nothing to tell; the drafts still go with the chapter.
TEST(DeletionKeepsDrafts, ADraftTheDeletingMachineHeldMakesNoCopy) {
  Machine m;
  m.save(2, "Texte échangé", true);
  m.draft(2, "Texte échangé");
  m.save(3, "Vu des deux côtés", true);
  m.draft(3, "Envoyé par un autre chemin");
  const json seen = {"3:" + exchange::document_digest(doc("Envoyé par un autre chemin"))};
  json answer = m.call("apply_book_tombstones",
                       {{"tombstones", {{{"table_name", "book_chapters"}, {"entity_id", "c1"}, {"book_id", "b1"},
                                         {"deleted_at", 100}, {"seen_at", 100}, {"seen_texts", seen}}}}});
  EXPECT_EQ(answer["keptCopies"], json::array());
  EXPECT_EQ(m.copied_texts(), std::vector<std::string>{});
  EXPECT_EQ(m.count("SELECT COUNT(*) FROM book_chapter_drafts"), 0);
  EXPECT_EQ(m.call("list_untold_copies"), json::array());
}

TEST(DeletionKeepsDrafts, MarkingRefusesAListNoStoreCouldHold) {
  Machine m;
  EXPECT_EQ(m.store.err("mark_copies_told", json{{"ids", std::vector<std::string>(100'001, "x")}}.dump()),
            q("Trop de copies à marquer."));
  EXPECT_EQ(m.store.err("mark_copies_told", R"({"ids":"x"})").substr(0, 14), "\"invalid args ");
}

}  // namespace
}  // namespace pennox::testing
