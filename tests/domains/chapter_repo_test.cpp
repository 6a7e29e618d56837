// The chapter store reads and writes that no chapter command reaches: those of the export and of
// the synchronisation, with the rows that synchronisation may leave behind.
#include <gtest/gtest.h>

#include <algorithm>

#include "db/sqlite/sqlite.h"
#include "domains/chapter/repo.h"
#include "domains/chapter_content/repo.h"
#include "support/test_store.h"

namespace pennox::testing {
namespace {

namespace CR = domains::chapter::ChapterRepository;
namespace CCR = domains::chapter_content::ChapterContentRepository;

// Calls the chapter and chapter content repositories directly on a test store's connection, with
// no command in between, so titles and texts are plain strings here. SetUp signs in, inserts books
// b1 and b2, then gives b1 three chapters without texts; b2 stays empty until a test fills it.
// Tests add rows through the helpers or the synchronisation inserts and read them back to see
// which ones a query takes. Rows of u1 and u9 side by side show where the author counts. The
// closing bool, where a call takes one, picks the language of error messages: false for French,
// true for English.
class ChapterStore : public ::testing::Test {
 protected:
  void SetUp() override {
    store.sign_in();
    exec(
        "INSERT INTO zorv_books (book_id, author_id, title, hashed_title) VALUES "
        "('b1', 'u1', 't', 'h'), ('b2', 'u1', 't', 'h')");
    chapter("c1", "b1", "T1", 1);
    chapter("c2", "b1", "T2", 2);
    chapter("c3", "b1", "T3", 3);
  }
  // An ASSERT in a helper ends the helper and not the test that called it, so after a failed
  // statement the test runs on and later checks may fail as well.
  void exec(const std::string& sql) {
    auto r = db::execute(c(), sql);
    ASSERT_TRUE(r) << r.error().message();
  }
  void chapter(const std::string& id, const std::string& book, const std::string& title,
               int order) {
    ASSERT_TRUE(CR::insert_chapter(c(), id, "u1", book, title, "d-" + title, 0, order, false));
  }
  // Texts saved here share the word count 1 and the time 10, so tests tell them apart by chapter,
  // version and text.
  void version(const std::string& chapter, int64_t v, const std::string& text) {
    ASSERT_TRUE(CCR::save_content(c(), "u1", chapter, v, text, 1, 10, false).value());
  }
  db::Connection& c() { return store.conn(); }

  TestStore store;
};

TEST_F(ChapterStore, ExportInfoListsEveryChapterWithItsVersions) {
  version("c1", 2, "a");
  version("c1", 3, "b");
  version("c2", 1, "c");
  auto rows = CR::get_chapters_export_info(c(), "u1", "b1", false).value();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].chapter_id, "c1");
  // The order of the versions inside the joined string is left open, unlike the order of the
  // chapters.
  EXPECT_TRUE(rows[0].available_versions == "2,3" || rows[0].available_versions == "3,2");
  EXPECT_EQ(rows[1].available_versions, std::optional<std::string>("1"));
  EXPECT_EQ(rows[2].chapter_id, "c3");
  EXPECT_EQ(rows[2].title, "T3");
  // A chapter without texts still has its row, and its versions are null and not an empty string.
  EXPECT_EQ(rows[2].available_versions, std::nullopt);
  EXPECT_TRUE(CR::get_chapters_export_info(c(), "u2", "b1", false).value().empty());
}

TEST_F(ChapterStore, WholeBookTextsTakeTheHighestVersionAboveOne) {
  version("c1", 1, "one");
  version("c2", 2, "two");
  version("c2", 4, "four");
  // Saved last but numbered lowest: c2 must still give version 4, so the choice goes by number and
  // not by the order of saving.
  version("c2", 1, "c2-one");
  auto rows = CR::get_chapters_with_content(c(), "b1", false).value();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].title, "T1");
  EXPECT_EQ(rows[0].content, std::nullopt);  // only version 1
  EXPECT_EQ(rows[1].content, std::optional<std::string>("four"));
  EXPECT_EQ(rows[2].chapter_order, 3);
  EXPECT_EQ(rows[2].content, std::nullopt);

  // No chapters at all is an error, unlike chapters without a text, which came back above with
  // null content.
  auto none = CR::get_chapters_with_content(c(), "b2", false);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().kind(), ErrorKind::NotFound);
  EXPECT_EQ(none.error().message(), "Aucun chapitre trouvé.");
  EXPECT_EQ(CR::get_chapters_with_content(c(), "b2", true).error().message(), "No chapters found.");
}

TEST_F(ChapterStore, SelectedTextsAreTheChosenVersionsThatExist) {
  version("c1", 2, "c1v2");
  version("c1", 3, "c1v3");
  version("c3", 2, "c3v2");
  // Order 0 would put x1 ahead of c1 if the query did not keep to one book.
  chapter("x1", "b2", "Other book", 0);
  version("x1", 2, "x1v2");
  // Three of the five choices match a stored text of b1. They are listed with c3 first, while the
  // rows must come back in chapter order.
  std::vector<domains::chapter::ChapterVersionChoice> choices = {
      {"c3", 2}, {"c1", 3}, {"c1", 2}, {"c2", 2} /* no text */, {"x1", 2} /* other book */};
  auto rows = CR::get_selected_chapters_content(c(), "b1", choices, false).value();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].chapter_id, "c1");
  EXPECT_EQ(rows[1].chapter_id, "c1");
  // The two versions of c1 may come in either order, so they are sorted before the comparison.
  std::vector<std::string> c1_texts = {rows[0].content, rows[1].content};
  std::sort(c1_texts.begin(), c1_texts.end());
  EXPECT_EQ(c1_texts, (std::vector<std::string>{"c1v2", "c1v3"}));
  EXPECT_EQ(rows[2].chapter_id, "c3");
  EXPECT_EQ(rows[2].version, 2);
  EXPECT_EQ(rows[2].title, "T3");

  // A long book's choices are more than SQLite's bound parameters in one statement.
  // A choice made twice is read once.
  std::vector<domains::chapter::ChapterVersionChoice> many = {{"c3", 2}, {"c3", 2}};
  // Brings the list to 20002 choices. Bound one by one with their chapter ids they would need
  // 40004 parameters, over SQLite's default limit of 32766. Of the versions asked of c1 just 2 and
  // 3 have texts, and c3 version 2 counts once, which gives three rows.
  for (int64_t v = 1; v <= 20000; ++v) many.push_back({"c1", v});
  auto long_book = CR::get_selected_chapters_content(c(), "b1", many, false);
  ASSERT_TRUE(long_book) << long_book.error().message();
  ASSERT_EQ(long_book->size(), 3u);
  EXPECT_EQ((*long_book)[1].content, "c1v3");
  EXPECT_EQ(long_book->back().content, "c3v2");

  EXPECT_EQ(CR::get_selected_chapters_content(c(), "b2-none", {{"c1", 2}}, true).error().message(),
            "No chapters found.");

  auto empty = CR::get_selected_chapters_content(c(), "b1", {}, false);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(),
            "Impossible de récupérer le contenu des chapitres sélectionnés.");
  EXPECT_EQ(CR::get_selected_chapters_content(c(), "b1", {}, true).error().message(),
            "Unable to retrieve selected chapters content.");
}

TEST_F(ChapterStore, SyncedChaptersAndTheirWholeRows) {
  // The nulls are the digest, word count and order, which a received row may lack; 55 is its last
  // update.
  ASSERT_TRUE(CR::insert_synced_chapter(c(), "s1", "b2", "u1", "enc", std::nullopt, std::nullopt,
                                        std::nullopt, 55, false)
                  .value());
  // Another author's row in the same store.
  ASSERT_TRUE(
      CR::insert_synced_chapter(c(), "s2", "b2", "u9", "enc2", "d", 7, 1, 56, false).value());
  // The insert does not replace a row with the same id, even when the values are identical: it
  // fails, and changing the row is left to update_chapter.
  auto dup = CR::insert_synced_chapter(c(), "s1", "b2", "u1", "enc", std::nullopt, std::nullopt,
                                       std::nullopt, 55, true);
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().message(), "Unable to insert chapter.");

  auto synced = CR::get_synced_chapters(c(), "u1", false).value();
  EXPECT_EQ(synced.size(), 4u);
  // A row received without digest, count and order is sent back with "" and 0, not refused.
  auto book = CR::get_book_chapters(c(), "u1", "b2", false);
  ASSERT_TRUE(book) << book.error().message();
  ASSERT_EQ(book->size(), 1u);
  EXPECT_EQ((*book)[0].hashed_title, "");
  // The missing count stays null, whereas the missing digest and order read as an empty string and
  // 0.
  EXPECT_EQ((*book)[0].words_count, std::nullopt);
  EXPECT_EQ((*book)[0].chapter_order, 0);
  EXPECT_EQ((*book)[0].last_update, 55);
  // And it does not fail the chapter list or the reopening either.
  EXPECT_EQ(CR::get_chapters(c(), "u1", "b2", false).value().size(), 1u);
  EXPECT_EQ(CCR::get_last_chapter(c(), "u1", "b2", false).value().size(), 1u);

  auto theirs = CR::get_complete_chapter(c(), "s2", false).value();  // no user condition
  ASSERT_EQ(theirs.size(), 1u);
  EXPECT_EQ(theirs[0].author_id, "u9");
  EXPECT_EQ(theirs[0].words_count, std::optional<int64_t>(7));
  EXPECT_TRUE(CR::get_complete_chapter(c(), "nope", false).value().empty());

  EXPECT_TRUE(CR::chapter_exists(c(), "u1", "s1"));
  // s2 is in the store, but the check also needs the author to match.
  EXPECT_FALSE(CR::chapter_exists(c(), "u1", "s2"));
  // update_chapter is the synchronisation's too: false for another author's row.
  EXPECT_FALSE(CR::update_chapter(c(), "u1", "s2", "t", "h", 1, 2, false).value());
  EXPECT_TRUE(CR::update_chapter(c(), "u1", "s1", "t", "h", 1, 2, false).value());
}

TEST_F(ChapterStore, LastOpenedChapterIsOneRowPerBook) {
  EXPECT_EQ(CR::get_last_opened_chapter(c(), "u1", "b1", false).value(), std::nullopt);
  EXPECT_TRUE(CR::save_last_chapter(c(), "u1", "b1", "c1", 2, false).value());
  // Saving again for the same book replaces the earlier record, so c2 at version 5 is what
  // remains.
  EXPECT_TRUE(CR::save_last_chapter(c(), "u1", "b1", "c2", 5, false).value());
  auto last = CR::get_last_opened_chapter(c(), "u1", "b1", false).value();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->chapter_id, "c2");
  EXPECT_EQ(last->version, 5);
  auto bad = CR::save_last_chapter(c(), "u1", "b1-missing", "c1", 2, false);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "Impossible d'enregistrer le dernier chapitre.");
}

TEST_F(ChapterStore, ContentRowsForTheSynchronisation) {
  version("c1", 2, "mine");
  ASSERT_TRUE(
      CCR::insert_synced_content(c(), "k1", "c1", "u1", 3, std::nullopt, 4, 9, 70, false).value());
  // A text by u9 inside u1's chapter c2: the author of a text is stored with the text and need not
  // be the chapter's.
  ASSERT_TRUE(
      CCR::insert_synced_content(c(), "k2", "c2", "u9", 2, "theirs", 1, 0, 71, false).value());
  auto dup = CCR::insert_synced_content(c(), "k1", "c1", "u1", 3, std::nullopt, 4, 9, 70, false);
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().message(), "Impossible d'insérer le contenu du chapitre.");
  EXPECT_FALSE(
      CCR::insert_synced_content(c(), "k3", "nope", "u1", 3, std::nullopt, 4, 9, 70, false));

  auto book = CCR::get_book_contents(c(), "u1", "b1", false).value();
  ASSERT_EQ(book.size(), 2u);
  // save_content gave the other row an id the test does not know, so k1 is found by id and not by
  // position.
  auto received =
      std::find_if(book.begin(), book.end(), [](auto& r) { return r.content_id == "k1"; });
  // Has to stop the test when k1 is absent, since the lines below dereference the iterator.
  ASSERT_NE(received, book.end());
  EXPECT_EQ(received->content, std::nullopt);
  EXPECT_EQ(received->time_on_it, 9);
  EXPECT_EQ(CCR::get_synced_contents(c(), "u1", false).value().size(), 2u);

  EXPECT_TRUE(CCR::content_exists(c(), "u1", "k1", false).value());
  // k2 exists, but as u9's; get_complete_content below reads by id alone and finds it.
  EXPECT_FALSE(CCR::content_exists(c(), "u1", "k2", false).value());
  auto theirs = CCR::get_complete_content(c(), "k2", false).value();
  ASSERT_EQ(theirs.size(), 1u);
  EXPECT_EQ(theirs[0].author_id, "u9");
  EXPECT_TRUE(CCR::get_complete_content(c(), "nope", false).value().empty());
}

TEST_F(ChapterStore, SavingAVersionHeldTwiceUpdatesBothRows) {
  // Rows are unique by content id and not by chapter and version, so both inserts succeed.
  ASSERT_TRUE(CCR::insert_synced_content(c(), "k1", "c1", "u1", 2, "a", 1, 0, 1, false));
  ASSERT_TRUE(CCR::insert_synced_content(c(), "k2", "c1", "u1", 2, "b", 1, 0, 1, false));
  EXPECT_TRUE(CCR::save_content(c(), "u1", "c1", 2, "new", 8, 99, false).value());
  // Reads the whole table: the fixture stores no texts, so two rows also show that the save added
  // no third.
  auto rows = db::query_all(
      c(), "SELECT content, words_count, last_update FROM book_chapter_content", [](db::Row& r) {
        return std::tuple{r.text(0), r.i64(1), r.i64(2)};
      });
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 2u);
  for (const auto& row : *rows)
    EXPECT_EQ(row, std::tuple(std::string("new"), int64_t{8}, int64_t{99}));
}

}  // namespace
}  // namespace pennox::testing
