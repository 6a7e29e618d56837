// Book synchronisation as the front end drives it: JSON in through dispatch_command, JSON out,
// against a real store. The round trips play a realistic book through both directions.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "exchange/text_digest.h"
#include "sync/book_sync/fixture.h"
#include "helpers/credentials.h"
#include "helpers/field_cipher.h"
#include "platform/credential_store.h"
#include "support/test_store.h"

namespace pennox::testing {
namespace {

using J = nlohmann::json;

constexpr const char* kBookTables[] = {
    "zorv_books",         "book_act_summaries",   "book_ai_guide_line", "book_chapters",
    "book_chapter_content", "book_chapter_infos", "book_characters",
    "book_characters_attributes", "book_guide_line", "book_incidents", "book_issues",
    "book_location",      "book_plot_points",     "book_world",         "book_world_elements",
    "location_element",   "location_sub_element", "book_tools",         "book_spells",
    "book_spell_tags",    "notes",                "note_tags"};

// Each array sorted by its rows' text, so that store order does not count.
J sorted_arrays(J book) {
  for (auto& [key, rows] : book.items())
    std::sort(rows.begin(), rows.end(), [](const J& a, const J& b) { return a.dump() < b.dump(); });
  return book;
}

class BookSync : public ::testing::Test {
 protected:
  void SetUp() override { store.sign_in(); }

  std::string data(const J& v) { return J{{"data", v}}.dump(); }
  bool save(const J& g) { return J::parse(store.ok("sync_save_book", data(g))).get<bool>(); }
  bool apply(const J& g) { return J::parse(store.ok("sync_book_to_client", data(g))).get<bool>(); }
  J upload(const std::string& b = "b1") {
    return J::parse(store.ok("upload_book_to_server", J{{"bookId", b}}.dump()));
  }
  J synced() { return J::parse(store.ok("get_synced_books")); }
  // The summary's digest of b1-ch1's version 3.
  std::string v3_digest() {
    const J books = synced();
    for (const auto& c : books[0]["chapters"])
      if (c["id"] == "b1-ch1")
        for (const auto& v : c["contents"])
          if (v["version"] == 3) return v["digest"].get<std::string>();
    return std::string();
  }
  int64_t count(const std::string& table) {
    return db::query_one(store.conn(), "SELECT COUNT(*) FROM " + table,
                         [](db::Row& r) { return r.i64(0); })
        .value();
  }
  int64_t rows_of_all_tables() {
    int64_t n = 0;
    for (const char* t : kBookTables) n += count(t);
    return n;
  }
  // Every row of every book table, exactly as stored.
  std::string dump_store() {
    std::string out;
    for (const char* t : kBookTables) {
      auto st = store.conn().prepare(std::string("SELECT * FROM ") + t + " ORDER BY 1, 2").value();
      while (st.step().value()) {
        for (int i = 0; i < sqlite3_column_count(st.raw()); ++i) {
          auto* v = sqlite3_column_text(st.raw(), i);
          out += v ? reinterpret_cast<const char*>(v) : "NULL";
          out += '|';
        }
        out += '\n';
      }
    }
    return out;
  }
  std::string cipher(const std::string& clear) {
    return helpers::FieldCipher(store.key()).encrypt(clear).value();
  }
  // The compare record naming every row of g.
  J compare_all(const J& g) {
    J c{{"id", g["zorvBooks"][0]["book_id"]}, {"guideLine", true}, {"aiGuideLine", true},
        {"bookTools", true}};
    const std::pair<const char*, const char*> lists[] = {
        {"chapters", "chapter_id"},         {"chapterContents", "content_id"},
        {"chapterInfos", "chapter_info_id"}, {"characters", "character_id"},
        {"characterAttributes", "attr_id"}, {"locations", "loc_id"},
        {"locationElements", "element_id"}, {"locationSubElements", "sub_element_id"},
        {"worlds", "world_id"},             {"worldElements", "element_id"},
        {"incidents", "incident_id"},       {"plotPoints", "plot_point_id"},
        {"issues", "issue_id"},             {"actSummaries", "act_sum_id"},
        {"spells", "spell_id"},             {"spellTags", "tag_id"},
        {"notes", "note_id"},               {"noteTags", "tag_id"}};
    for (auto [list, id] : lists) {
      c[list] = J::array();
      for (const auto& row : g[list]) c[list].push_back(row[id]);
    }
    return c;
  }

  TestStore store;
};

TEST_F(BookSync, SavedBookUploadsAsReceived) {
  J g = realistic_book();
  ASSERT_TRUE(save(g));
  EXPECT_EQ(sorted_arrays(upload()), sorted_arrays(g));
  // Nothing of it is stored in the clear.
  EXPECT_EQ(dump_store().find("Élise"), std::string::npos);
}

TEST_F(BookSync, ReceivedChangesComeBackAsSentAndApplyingThemTwiceChangesNoRow) {
  J g = realistic_book();
  ASSERT_TRUE(save(g));
  J g2 = g;
  g2["chapters"][0]["title"] = "Chapitre 1 — Réécrit";
  g2["chapters"][0]["words_count"] = 3100;
  g2["chapters"].push_back({{"chapter_id", "b1-ch3"}, {"book_id", "b1"}, {"author_id", "u1"},
                            {"title", "Épilogue"}, {"hashed_title", "h-ch3"}, {"words_count", 900},
                            {"chapter_order", 3}, {"last_update", 1800000000}});
  // A version received again under its own id, with new text and time.
  g2["chapterContents"][1]["content"] = {{"type", "doc"}, {"attrs", {{"z", 1}, {"a", "ü"}}}};
  g2["chapterContents"][1]["time_on_it"] = 999;
  // A changed chapter link: another act and incident.
  g2["chapterInfos"][0]["act_id"] = 3;
  g2["chapterInfos"][0]["incident_id"] = nullptr;
  g2["chapterInfos"][0]["plot_point_id"] = "b1-pp1";
  // The server's id for an act index the book has already.
  g2["actSummaries"][0]["act_sum_id"] = "server-act1";
  g2["plotPoints"][0]["linked_incident_id"] = nullptr;
  g2["worldElements"][0]["element_type"] = 7;
  g2["worldElements"][0]["name"] = "Guilde du Givre";
  g2["worldElements"][0]["original_name"] = helpers::hash_name("Guilde du Givre");
  g2["aiGuideLine"][0]["tone"] = "lumineux";
  g2["aiGuideLine"][0]["current_resume"] = "Chapitre 3";
  g2["spells"][0]["description"] = "Gèle tout.";
  ASSERT_TRUE(apply(g2));

  J back = J::parse(store.ok("sync_book_to_server", data(compare_all(g2))));
  // The book row is never written by this command: it comes back as stored. The version received
  // anew names the text it replaced as its earlier base.
  J expected = g2;
  expected["zorvBooks"] = g["zorvBooks"];
  expected["chapterContents"][1]["earlier_bases"] = {exchange::document_digest(g["chapterContents"][1]["content"])};
  EXPECT_EQ(sorted_arrays(back), sorted_arrays(expected));
  EXPECT_EQ(count("book_chapter_content"), 10);  // no version stored twice
  EXPECT_EQ(count("book_act_summaries"), 3);

  int64_t rows = rows_of_all_tables();
  J uploaded = upload();
  ASSERT_TRUE(apply(g2));
  EXPECT_EQ(rows_of_all_tables(), rows);
  EXPECT_EQ(upload(), uploaded);
}

// The answers that carry a whole book (its download, and the rows a comparison lists: all of them,
// or a few in the listing's own order), byte for byte as the window and the service read them.
TEST_F(BookSync, WholeBookAnswersKeepTheirBytes) {
  ASSERT_TRUE(save(realistic_book()));
  J few = compare_all(realistic_book());
  few["chapterContents"] = J::array({"b1-ch2-v3", "missing-version", "b1-ch1-v5", "b1-ch1-v1"});
  few["notes"] = J::array();
  few["guideLine"] = false;
  const struct {
    const char* cmd;
    std::string args;
    const char* answer;  // under tests/sync/book_sync/fixtures
  } cases[] = {
      {"upload_book_to_server", J{{"bookId", "b1"}}.dump(), "whole_book_answer.json"},
      {"sync_book_to_server", data(compare_all(realistic_book())), "listed_book_answer.json"},
      {"sync_book_to_server", data(few), "few_rows_answer.json"},
  };
  for (const auto& c : cases) {
    const std::string path =
        std::string(PENNOX_SOURCE_DIR "/tests/sync/book_sync/fixtures/") + c.answer;
    const std::string got = store.ok(c.cmd, c.args);
    std::ifstream in(path, std::ios::binary);
    std::stringstream want;
    want << in.rdbuf();
    EXPECT_EQ(got, want.str()) << c.cmd << " " << c.answer;
  }
}

// A version that no longer decrypts, met halfway through the versions being written, fails the
// whole answer with the decryption's own message: no part of the book goes out.
TEST_F(BookSync, AVersionThatNoLongerDecryptsFailsTheWholeAnswer) {
  ASSERT_TRUE(save(realistic_book()));
  ASSERT_TRUE(db::execute(store.conn(),
                          "UPDATE book_chapter_content SET content=?1 WHERE content_id='b1-ch2-v3'",
                          std::string("not sealed by this key"))
                  .has_value());
  for (const auto& [cmd, args] :
       {std::pair{"upload_book_to_server", J{{"bookId", "b1"}}.dump()},
        std::pair{"sync_book_to_server", data(compare_all(realistic_book()))}})
    EXPECT_EQ(store.err(cmd, args), q("Invalid encrypted data format, expected 'iv:data'")) << cmd;
}

TEST_F(BookSync, AVersionReceivedUnderAnotherIdTakesThatIdOnce) {
  J g = realistic_book();
  ASSERT_TRUE(save(g));
  J g2 = g;
  g2["chapterContents"] = J::array({g["chapterContents"][0]});
  g2["chapterContents"][0]["content_id"] = "server-v1";
  g2["chapterContents"][0]["time_on_it"] = 4242;
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(apply(g2));
  EXPECT_EQ(count("book_chapter_content"), 10);
  auto row = db::query_one(store.conn(),
                           "SELECT content_id, time_on_it FROM book_chapter_content "
                           "WHERE chapter_id='b1-ch1' AND version=1",
                           [](db::Row& r) { return r.text(0) + "/" + std::to_string(r.i64(1)); });
  EXPECT_EQ(row.value(), "server-v1/4242");
}

TEST_F(BookSync, TheTenthRowFailingLeavesNothingAndTheRetryWorks) {
  J g = realistic_book();
  // Rows in writing order: book, 2 chapters, 1 incident, 1 plot point, then contents: the fifth
  // content is the tenth row.
  g["chapterContents"][4]["chapter_id"] = "missing-chapter";
  EXPECT_EQ(store.err("sync_save_book", data(g)), q("Impossible d'insérer le contenu du chapitre."));
  EXPECT_EQ(rows_of_all_tables(), 0);
  g["chapterContents"][4]["chapter_id"] = "b1-ch1";
  EXPECT_TRUE(save(g));
  EXPECT_EQ(count("book_chapter_content"), 10);
}

TEST_F(BookSync, AFalseAnswerLeavesTheStoreAsItWas) {
  ASSERT_TRUE(save(realistic_book()));
  std::string before = dump_store();
  // Rows for a book the store lacks: the chapters (which carry b1) are written, then the tool
  // switches of the unknown book change no row, so the call answers false.
  J g = realistic_book();
  g["zorvBooks"][0]["book_id"] = "unknown-book";
  g["chapters"][0]["title"] = "Changé";
  g["chapters"][1]["chapter_id"] = "b1-new";
  for (const char* keyed_by_book : {"plotPoints", "incidents", "worlds", "issues", "guideLine",
                                    "aiGuideLine"})
    g[keyed_by_book] = J::array();
  EXPECT_EQ(store.ok("sync_book_to_client", data(g)), "false");
  EXPECT_EQ(dump_store(), before);
}

TEST_F(BookSync, ARowStoredUnderAnotherBookFailsWithItsMessageAndWritesNothing) {
  ASSERT_TRUE(save(realistic_book("b1")));
  ASSERT_TRUE(save(realistic_book("b2")));
  std::string before = dump_store();
  J g = realistic_book("b2");
  g["chapters"][0]["title"] = "Changé";
  g["plotPoints"].push_back(realistic_book("b1")["plotPoints"][0]);
  EXPECT_EQ(store.err("sync_book_to_client", data(g)), q("Impossible d'insérer le point d'intrigue."));
  store.set_english(true);
  EXPECT_EQ(store.err("sync_book_to_client", data(g)), q("Unable to insert plot point."));
  EXPECT_EQ(dump_store(), before);
}

// A received row whose id is no id of the program (a network's page a client took for one) is
// refused by every writer of received rows, and nothing of the book is written.
TEST_F(BookSync, AReceivedIdNotOfTheProgramsFormIsRefusedAndWritesNothing) {
  ASSERT_TRUE(save(realistic_book("b1")));
  std::string before = dump_store();
  const std::string page = "<!DOCTYPE html><html><body>Wi-Fi Gare</body></html>";
  for (const char* table : {"chapters", "plotPoints", "zorvBooks"}) {
    J g = realistic_book("b1");
    g[table][0][std::string(table) == "chapters" ? "chapter_id" : std::string(table) == "plotPoints" ? "plot_point_id" : "book_id"] = page;
    for (const char* cmd : {"sync_book_to_client", "sync_book_rows_by_time", "sync_save_book"}) {
      store.set_english(false);
      EXPECT_EQ(store.err(cmd, data(g)), q("Identifiant invalide : il n'a pas la forme de ceux que le programme crée.")) << cmd << " " << table;
      store.set_english(true);
      EXPECT_EQ(store.err(cmd, data(g)), q("Invalid identifier: it is not of the form the program makes.")) << cmd << " " << table;
    }
  }
  EXPECT_EQ(dump_store(), before);
}

TEST_F(BookSync, CommandErrors) {
  struct Case {
    const char* cmd;
    std::string args;
    std::string error;
  } cases[] = {
      {"upload_book_to_server", "{}",
       "invalid args `bookId` for command `upload_book_to_server`: command upload_book_to_server "
       "missing required key bookId"},
      {"upload_book_to_server", R"({"bookId":5})",
       "invalid args `bookId` for command `upload_book_to_server`: invalid type: integer `5`, "
       "expected a string"},
      {"sync_save_book", "{}",
       "invalid args `data` for command `sync_save_book`: command sync_save_book missing required "
       "key data"},
      {"sync_save_book", data(J{{"zorvBooks", J::array()}}),
       "invalid args `data` for command `sync_save_book`: missing field `actSummaries`"},
  };
  for (const auto& c : cases) EXPECT_EQ(store.err(c.cmd, c.args), q(c.error)) << c.cmd << c.args;
}

TEST_F(BookSync, NoSessionAndNoDatabase) {
  TestStore fresh;
  for (const char* cmd : {"get_synced_books", "upload_book_to_server", "sync_book_to_server",
                          "sync_book_to_client", "sync_save_book"}) {
    std::string args = std::string(cmd) == "upload_book_to_server"
                           ? R"({"bookId":"b1"})"
                           : std::string(cmd) == "sync_book_to_server"
                                 ? data(compare_all(realistic_book()))
                                 : data(realistic_book());
    EXPECT_EQ(fresh.err(cmd, args), q("No user session. Please log in first.")) << cmd;
  }
  store.state().session.lock()->user_id = "nobody";
  for (const char* cmd : {"get_synced_books", "sync_save_book"})
    EXPECT_EQ(store.err(cmd, data(realistic_book())),
              q("Invalid parameter name: No database connection for user: nobody"));
}

TEST_F(BookSync, EmptyBookListAndStoredBook) {
  J g = realistic_book();
  J empty_books = g;
  empty_books["zorvBooks"] = J::array();
  EXPECT_EQ(store.err("sync_save_book", data(empty_books)), q("No book data to download."));
  EXPECT_EQ(store.ok("sync_book_to_client", data(empty_books)), "false");
  EXPECT_EQ(rows_of_all_tables(), 0);
  ASSERT_TRUE(save(g));
  std::string before = dump_store();
  EXPECT_EQ(store.err("sync_save_book", data(g)), q("Impossible d'insérer le livre synchronisé."));
  store.set_english(true);
  EXPECT_EQ(store.err("sync_save_book", data(g)), q("Unable to insert synced book."));
  EXPECT_EQ(dump_store(), before);
}

TEST_F(BookSync, KeyErrorComesBeforeAnyReadOrWrite) {
  ASSERT_TRUE(platform::credential_store().remove(helpers::encryption_key_entry("u1")));
  const std::string no_key = q("No encryption key for user u1");
  J empty_books = realistic_book();
  empty_books["zorvBooks"] = J::array();
  EXPECT_EQ(store.err("sync_save_book", data(empty_books)), no_key);
  EXPECT_EQ(store.err("sync_save_book", data(realistic_book())), no_key);
  EXPECT_EQ(store.err("sync_book_to_client", data(realistic_book())), no_key);
  EXPECT_EQ(store.err("upload_book_to_server", R"({"bookId":"none"})"), no_key);
  EXPECT_EQ(store.err("sync_book_to_server", data(J{{"id", "none"}, {"chapters", J::array()}, {"chapterContents", J::array()}, {"chapterInfos", J::array()}, {"characters", J::array()}, {"characterAttributes", J::array()}, {"locations", J::array()}, {"locationElements", J::array()}, {"locationSubElements", J::array()}, {"worlds", J::array()}, {"worldElements", J::array()}, {"incidents", J::array()}, {"plotPoints", J::array()}, {"issues", J::array()}, {"actSummaries", J::array()}, {"guideLine", false}, {"aiGuideLine", false}, {"bookTools", false}, {"spells", J::array()}, {"spellTags", J::array()}, {"notes", J::array()}, {"noteTags", J::array()}})), no_key);
  EXPECT_EQ(store.err("get_synced_books"), no_key);
  EXPECT_EQ(rows_of_all_tables(), 0);
}

TEST_F(BookSync, SyncedTreeLeavesOrphansOutAndReadsBadNamesAsEmpty) {
  EXPECT_EQ(store.ok("get_synced_books"), "[]");
  ASSERT_TRUE(save(realistic_book()));
  auto& c = store.conn();
  ASSERT_TRUE(c.execute_batch(
      "PRAGMA foreign_keys=OFF;"
      "INSERT INTO book_chapter_infos (chapter_info_id, chapter_id, act_id, author_id) "
      "VALUES ('orphan-link', NULL, 1, 'u1');"
      "INSERT INTO book_chapter_content (content_id, chapter_id, author_id, version, words_count) "
      "VALUES ('orphan-content', 'gone', 'u1', 1, 0);"
      "INSERT INTO notes (note_id, owner_type, owner_id, user_id, title, title_hash) "
      "VALUES ('series-note', 'series', 'b1', 'u1', 'x', 'y'), "
      "('capital-note', 'Book', 'b1', 'u1', 'x', 'y');"
      "UPDATE book_tools SET characters_enabled=2;"
      "UPDATE book_chapters SET title='not-encrypted' WHERE chapter_id='b1-ch2';"
      "UPDATE zorv_books SET sub_title='';"
      "PRAGMA foreign_keys=ON;"));
  J books = synced();
  ASSERT_EQ(books.size(), 1u);
  const J& b = books[0];
  EXPECT_EQ(b["title"], "Le Château d’Ombre");
  EXPECT_TRUE(b["subTitle"].is_null());
  ASSERT_EQ(b["chapters"].size(), 2u);
  for (const auto& ch : b["chapters"]) {
    EXPECT_EQ(ch["contents"].size(), 5u);
    EXPECT_FALSE(ch["info"].is_null());
  }
  EXPECT_EQ(b["chapters"][0]["name"].get<std::string>().empty() ||
                b["chapters"][1]["name"].get<std::string>().empty(),
            true);
  ASSERT_EQ(b["notes"].size(), 1u);
  EXPECT_EQ(b["notes"][0]["id"], "b1-n1");
  EXPECT_EQ(b["notes"][0]["lastUpdate"], 1700001900);
  EXPECT_EQ(b["notes"][0]["name"], "Idées à creuser");
  // Downloaded, the note is as the service holds it: its digest is the one last exchanged.
  EXPECT_EQ(b["notes"][0]["digest"].get<std::string>().size(), 16u);
  EXPECT_EQ(b["notes"][0]["base"], b["notes"][0]["digest"]);
  EXPECT_FALSE(b["bookTools"]["charactersEnabled"].get<bool>());
  EXPECT_TRUE(b["bookTools"]["worldsEnabled"].get<bool>());
  EXPECT_EQ(b["guideLine"], J({{"lastUpdate", 1700000700}}));
  EXPECT_EQ(b["characters"][0]["attributes"].size(), 2u);
  EXPECT_EQ(b["locations"][0]["elements"][0]["subElements"][0]["name"], "La lanterne");
  EXPECT_EQ(b["worlds"][0]["elements"][0]["name"], "Guilde des Glaces");
  EXPECT_EQ(b["actSummaries"].size(), 3u);
  EXPECT_EQ(b["spellTags"][0]["name"], "Élémentaire");
}

TEST_F(BookSync, StoredEmptyTextsUploadAsAbsent) {
  ASSERT_TRUE(save(realistic_book()));
  auto& c = store.conn();
  ASSERT_TRUE(c.execute_batch(
      "UPDATE book_plot_points SET summary='';"
      "UPDATE book_spells SET notes='', description='';"
      "UPDATE book_world SET history='';"
      "UPDATE location_element SET element_description='';"
      "UPDATE book_chapters SET hashed_title=NULL;"
      "UPDATE book_act_summaries SET summary=NULL WHERE act_index=1;"
      "UPDATE book_act_summaries SET summary='' WHERE act_index=2;"));
  ASSERT_TRUE(db::execute(c, "UPDATE book_act_summaries SET summary=?1 WHERE act_index=3",
                          cipher("")));
  J up = upload();
  EXPECT_TRUE(up["plotPoints"][0]["summary"].is_null());
  EXPECT_TRUE(up["spells"][0]["notes"].is_null());
  EXPECT_TRUE(up["spells"][0]["description"].is_null());
  EXPECT_TRUE(up["worlds"][0]["history"].is_null());
  EXPECT_TRUE(up["locationElements"][0]["element_description"].is_null());
  EXPECT_EQ(up["chapters"][0]["hashed_title"], "");
  for (const auto& a : up["actSummaries"]) EXPECT_TRUE(a["summary"].is_null());
  J picked = J::parse(store.ok("sync_book_to_server", data(compare_all(realistic_book()))));
  EXPECT_TRUE(picked["plotPoints"][0]["summary"].is_null());
  EXPECT_EQ(picked["chapters"].size(), 2u);
}

// Every text of the record that may be null, by array.
const std::pair<const char*, std::vector<const char*>> kOptionalTexts[] = {
    {"actSummaries", {"summary"}},
    {"aiGuideLine", {"global_resume", "themes", "tone", "atmosphere", "current_resume"}},
    {"chapterContents", {"content"}},
    {"chapterInfos", {"summary", "goal"}},
    {"characters", {"last_name", "nickname", "age", "gender", "species", "nationality", "status",
                    "title", "image", "role", "biography", "history", "speech_pattern",
                    "catchphrase", "residence", "notes", "color"}},
    {"guideLine", {"tone", "atmosphere", "writing_style", "themes", "symbolism", "motifs",
                   "narrative_voice", "pacing", "intended_audience", "key_messages"}},
    {"incidents", {"summary"}},
    {"plotPoints", {"summary"}},
    {"worlds", {"history", "politics", "economy", "religion", "languages"}},
    {"worldElements", {"description"}},
    {"locationElements", {"element_description"}},
    {"locationSubElements", {"sub_elem_description"}},
    {"spells", {"description", "appearance", "tags", "power_level", "components", "limitations", "notes"}},
    {"notes", {"content", "tags"}},
};

J without_optional_texts(J g) {
  for (const auto& [list, keys] : kOptionalTexts)
    for (auto& row : g[list])
      for (const char* k : keys) row[k] = nullptr;
  return g;
}

// A missing text is kept missing whichever command writes it: a whole download, received rows
// that update stored ones, and received rows that are new here.
TEST_F(BookSync, AMissingOptionalTextStaysNullThroughBothCommands) {
  struct Case {
    const char* book;
    const char* how;
  };
  for (Case c : {Case{"b1", "saved whole"}, Case{"b2", "received over stored rows"},
                 Case{"b3", "received as new rows"}}) {
    SCOPED_TRACE(c.how);
    J g = without_optional_texts(realistic_book(c.book));
    if (std::string_view(c.book) == "b1") {
      ASSERT_TRUE(save(g));
    } else {
      J before = realistic_book(c.book);
      if (std::string_view(c.book) == "b3")
        for (auto& [k, rows] : before.items())
          if (k != "zorvBooks") rows = J::array();
      ASSERT_TRUE(save(before));
      ASSERT_TRUE(apply(g));
    }
    J up = upload(c.book);
    for (const auto& [list, keys] : kOptionalTexts) {
      ASSERT_FALSE(up[list].empty()) << list;
      for (const auto& row : up[list])
        for (const char* k : keys) EXPECT_TRUE(row[k].is_null()) << list << "." << k << " = " << row[k];
    }
    // The character panel reads no age, not 0.
    J list = J::parse(store.ok("get_character_list", data({{"bookId", c.book}})))["characters"];
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0]["age"].is_null()) << list[0].dump();
  }
}

// A chapter linked twice: the summary names its latest link whichever order the links were
// stored in, so two stores holding the same links list the same one.
TEST_F(BookSync, AChapterWithTwoLinksNamesItsLatestInEitherOrder) {
  for (const char* b : {"b1", "b2"}) {
    J g = realistic_book(b);
    J later = g["chapterInfos"][0];
    later["chapter_info_id"] = std::string(b) + "-ci3";
    later["act_id"] = 3;
    later["last_update"] = 1700009000;
    auto& infos = g["chapterInfos"];
    if (std::string_view(b) == "b1") infos.push_back(later);
    else infos.insert(infos.begin(), later);
    ASSERT_TRUE(save(g));
  }
  for (const auto& book : synced())
    for (const auto& ch : book["chapters"])
      if (ch["id"] == book["id"].get<std::string>() + "-ch1")
        EXPECT_EQ(ch["info"]["id"], book["id"].get<std::string>() + "-ci3") << book["id"];
}

TEST_F(BookSync, UploadEdgeCases) {
  // An unknown book: 22 empty arrays.
  J none = upload("nothing");
  EXPECT_EQ(none.size(), 22u);
  for (const auto& [k, v] : none.items()) EXPECT_EQ(v, J::array()) << k;
  ASSERT_TRUE(save(realistic_book()));
  auto& c = store.conn();
  ASSERT_TRUE(db::execute(c, "UPDATE book_chapter_content SET content=?1 WHERE version=1",
                          cipher("not json {")));
  ASSERT_TRUE(c.execute_batch("UPDATE book_chapter_content SET content=NULL WHERE version=2;"));
  ASSERT_TRUE(db::execute(c, "UPDATE book_chapter_content SET content=?1 WHERE version=3",
                          cipher("\"abc\"")));
  J up = upload();
  for (const auto& row : up["chapterContents"]) {
    int64_t v = row["version"];
    if (v <= 2) {
      EXPECT_TRUE(row["content"].is_null());
    } else if (v == 3) {
      EXPECT_EQ(row["content"], "abc");
    } else {
      EXPECT_TRUE(row["content"].is_object());
    }
  }
  // A title stored in the clear fails the whole upload.
  ASSERT_TRUE(c.execute_batch("UPDATE book_chapters SET title='plain' WHERE chapter_id='b1-ch1';"));
  EXPECT_EQ(store.err("upload_book_to_server", R"({"bookId":"b1"})"),
            q("Invalid encrypted data format, expected 'iv:data'"));
}

TEST_F(BookSync, SelectedRowsFollowTheNamedIds) {
  ASSERT_TRUE(save(realistic_book()));
  J cmp = compare_all(realistic_book());
  for (auto& [k, v] : cmp.items())
    if (v.is_array()) v = J::array();
  cmp["chapters"] = {"b1-ch2", "missing", "b1-ch1", "b1-ch2"};
  cmp["guideLine"] = false;
  cmp["bookTools"] = false;
  J out = J::parse(store.ok("sync_book_to_server", data(cmp)));
  ASSERT_EQ(out["chapters"].size(), 3u);
  EXPECT_EQ(out["chapters"][0]["chapter_id"], "b1-ch2");
  EXPECT_EQ(out["chapters"][1]["chapter_id"], "b1-ch1");
  EXPECT_EQ(out["guideLine"], J::array());
  EXPECT_EQ(out["aiGuideLine"].size(), 1u);
  EXPECT_EQ(out["bookTools"].size(), 1u);
  EXPECT_EQ(out["zorvBooks"][0]["title"], "Le Château d’Ombre");
}

// A version saved online 18 times (its base each time the text saved), a new data generation in
// between: the row sent to the service names the 16 bases before the present one, the latest
// last, without their stale mark, each once however often the same base is recorded again; the
// whole book, which the service stores as it comes, names none.
TEST_F(BookSync, ARowSentToTheServiceNamesTheBasesItsTextHadBefore) {
  ASSERT_TRUE(save(realistic_book()));
  auto digest = [&] { return v3_digest(); };
  std::vector<std::string> bases;
  for (int i = 0; i < 18; ++i) {
    store.ok("save_chapter_content",
             data({{"chapterId", "b1-ch1"}, {"version", 3}, {"synced", true}, {"totalWordCount", 1},
                   {"content", {{"type", "doc"}, {"content", {{{"type", "paragraph"}, {"content", {{{"type", "text"}, {"text", "Texte " + std::to_string(i)}}}}}}}}}}));
    bases.push_back(digest());
    // Recorded again as it stands: no earlier base of its own.
    store.ok("record_synced_texts", data({{"contents", {{{"id", "b1-ch1-v3"}, {"digest", bases.back()}}}}, {"notes", J::array()}}));
    if (i == 9) {
      store.ok("set_sync_state", data({{"basesGeneration", "g1"}}));
      store.ok("set_sync_state", data({{"basesGeneration", "g2"}}));
    }
  }
  J cmp = compare_all(realistic_book());
  for (auto& [k, v] : cmp.items())
    if (v.is_array()) v = J::array();
  cmp["chapterContents"] = {"b1-ch1-v3", "b1-ch1-v1"};
  J out = J::parse(store.ok("sync_book_to_server", data(cmp)));
  ASSERT_EQ(out["chapterContents"].size(), 2u);
  EXPECT_EQ(out["chapterContents"][0]["earlier_bases"], J(std::vector<std::string>(bases.begin() + 1, bases.end() - 1)));
  EXPECT_FALSE(out["chapterContents"][1].contains("earlier_bases"));
  const J whole = upload();
  for (const auto& v : whole["chapterContents"]) EXPECT_FALSE(v.contains("earlier_bases")) << v.dump();
}

// Saved here over a text changed here since its base, once a summary listed that text (a refresh
// may have sent it): the row sent names it as typed over; over the base itself, or over a text no
// summary listed since it was written, nothing.
TEST_F(BookSync, ARowSentToTheServiceNamesTheListedTextsTypedOverHere) {
  ASSERT_TRUE(save(realistic_book()));
  auto save_v3 = [&](const std::string& text) {
    store.ok("save_chapter_content",
             data({{"chapterId", "b1-ch1"}, {"version", 3}, {"totalWordCount", 1},
                   {"content", {{"type", "doc"}, {"content", {{{"type", "paragraph"}, {"content", {{{"type", "text"}, {"text", text}}}}}}}}}}));
  };
  auto digest = [&] { return v3_digest(); };
  auto typed_over = [&] {
    J cmp = compare_all(realistic_book());
    for (auto& [k, v] : cmp.items())
      if (v.is_array()) v = J::array();
    cmp["chapterContents"] = {"b1-ch1-v3"};
    return J::parse(store.ok("sync_book_to_server", data(cmp)))["chapterContents"][0].value("typed_over", J());
  };
  store.ok("record_synced_texts", data({{"contents", {{{"id", "b1-ch1-v3"}, {"digest", digest()}}}}, {"notes", J::array()}}));
  save_v3("Sur la base");
  EXPECT_EQ(typed_over(), J());
  const std::string listed = digest();
  save_v3("Par-dessus le texte listé");
  EXPECT_EQ(typed_over(), J({listed}));
  save_v3("Par-dessus un texte jamais listé");
  EXPECT_EQ(typed_over(), J({listed}));
}

// What an online write may name as typed over (`texts_seen`'s typedOver): a text stored here as
// last exchanged (a refresh may have stored it while the editor showed another) is not among
// them, though a deletion's record names it; a text changed here and not sent is, with its base.
TEST_F(BookSync, AnOnlineWriteNamesAsTypedOverOnlyTheTextsTypedHere) {
  ASSERT_TRUE(save(realistic_book()));
  auto seen = [&] { return J::parse(store.ok("texts_seen", data({{"chapterId", "b1-ch1"}, {"read", J::array()}}))); };
  auto has = [](const J& list, const std::string& entry) { return std::find(list.begin(), list.end(), J(entry)) != list.end(); };
  const std::string received = "3:" + v3_digest();
  store.ok("record_synced_texts", data({{"contents", {{{"id", "b1-ch1-v3"}, {"digest", v3_digest()}}}}, {"notes", J::array()}}));
  J s = seen();
  EXPECT_TRUE(has(s["held"], received));
  EXPECT_FALSE(has(s["typedOver"], received)) << s.dump();
  EXPECT_TRUE(has(s["stored"], received));

  store.ok("save_chapter_content",
           data({{"chapterId", "b1-ch1"}, {"version", 3}, {"totalWordCount", 1},
                 {"content", {{"type", "doc"}, {"content", {{{"type", "paragraph"}, {"content", {{{"type", "text"}, {"text", "Écrit ici"}}}}}}}}}}));
  const std::string typed = "3:" + v3_digest();
  s = seen();
  EXPECT_TRUE(has(s["typedOver"], typed)) << s.dump();
  EXPECT_TRUE(has(s["typedOver"], received)) << "the base it was typed on";
  EXPECT_TRUE(has(s["held"], typed));
}

TEST_F(BookSync, ReceivedRowsTakeTheSessionUserAndTheOwnerRule) {
  J g = realistic_book("b1", "someone-else");
  g["notes"][0]["series_id"] = "s1";
  g["noteTags"][0]["book_id"] = nullptr;
  ASSERT_TRUE(save(g));
  EXPECT_EQ(db::query_one(store.conn(), "SELECT COUNT(*) FROM book_chapters WHERE author_id='u1'",
                          [](db::Row& r) { return r.i64(0); })
                .value(),
            2);
  auto owner = [&](const std::string& sql) {
    return db::query_one(store.conn(), sql, [](db::Row& r) { return r.text(0) + "/" + r.text(1); })
        .value();
  };
  EXPECT_EQ(owner("SELECT owner_type, owner_id FROM notes"), "series/s1");
  EXPECT_EQ(owner("SELECT owner_type, owner_id FROM note_tags"), "book/");
}

}  // namespace
}  // namespace pennox::testing
