// Chapter links: a chapter placed under acts, incidents and plot points, the story of a chapter,
// and the link reads and writes that the story tree and the story update use.
#include <gtest/gtest.h>

#include <map>

#include "db/sqlite/sqlite.h"
#include "domains/chapter/repo.h"
#include "domains/chapter/service.h"
#include "helpers/crypto.h"
#include "support/test_store.h"

namespace pennox::testing {
namespace {

namespace CR = domains::chapter::ChapterRepository;
namespace CS = domains::chapter::ChapterService;

// Fixture that gives each test its own store, signed in, holding one book with two chapters, three
// incidents, one plot point and an act summary. Tests drive the link commands through the store as
// JSON and then look at the tables or call the repository directly. The seeded rows belong to user
// u1 and book b1. Links have to name these seeded ids, since a link to an unknown chapter,
// incident or plot point is refused.
class ChapterLinks : public ::testing::Test {
 protected:
  // Order matters: the book row must be there before the chapters, incidents and plot point that
  // name b1, and sign-in comes before the add_chapter commands, which run as the signed-in user.
  // Only act 1 gets a summary, so a story with links in acts 2 or 4 shows an empty summary for
  // them.
  void SetUp() override {
    store.sign_in();
    exec(
        "INSERT INTO zorv_books (book_id, author_id, title, hashed_title) VALUES ('b1', 'u1', 't', "
        "'h')");
    store.ok("add_chapter", R"({"data":["b1","Chapitre un",1,"c1"]})");
    store.ok("add_chapter", R"({"data":["b1","Chapitre deux",2,"c2"]})");
    add_plot("book_incidents", "incident_id", "i1", "Incendie", "La forge brûle");
    add_plot("book_incidents", "incident_id", "i2", "Fuite", "");
    add_plot("book_incidents", "incident_id", "i3", "Incendie",
             "La forge brûle");  // same texts as i1
    add_plot("book_plot_points", "plot_point_id", "p1", "Retour", "Elle revient");
    exec(
        "INSERT INTO book_act_summaries (act_sum_id, book_id, user_id, act_index, summary) "
        "VALUES ('s1', 'b1', 'u1', 1, ?1)",
        enc("Exposition"));
  }

  // Runs one statement with args bound to ?1, ?2 and so on. It has to return void because
  // ASSERT_TRUE leaves by a plain return; a failed statement therefore ends this helper and marks
  // the test failed, but the test body keeps running.
  template <class... A>
  void exec(const std::string& sql, const A&... args) {
    auto r = db::execute(store.conn(), sql, args...);
    ASSERT_TRUE(r) << r.error().message();
  }
  std::string enc(const std::string& s) { return helpers::encrypt_field(s, store.key()).value(); }
  // Incidents and plot points are written straight into their tables, as their own commands would.
  void add_plot(const std::string& table, const std::string& id_column, const std::string& id,
                const std::string& title, const std::string& summary) {
    // Table and column names are joined into the text because SQL parameters can stand for values
    // only. An empty summary is stored as a plain empty string and not encrypted, the same form
    // the link rows use for empty text.
    exec("INSERT INTO " + table + " (" + id_column +
             ", author_id, book_id, title, hashed_title, summary) VALUES (?1, 'u1', 'b1', ?2, 'h', "
             "?3)",
         id, enc(title), summary.empty() ? std::string() : enc(summary));
  }
  // Takes either an object or an array. The array order is chapterId, actId, bookId, plotId,
  // incidentId, chapterInfoId, so the plot point comes before the incident. The result is raw JSON
  // with its quotes: an id of mine comes back as six characters.
  std::string link(const std::string& data) {
    return store.ok("add_chapter_information", "{\"data\":" + data + "}");
  }
  // Reads the first column of the first row, so the statement must yield a row; a COUNT without
  // GROUP BY always does.
  int64_t count(const std::string& sql) {
    return db::query_one(store.conn(), sql, [](db::Row& r) { return r.i64(0); }).value();
  }

  TestStore store;
};

TEST_F(ChapterLinks, LinkIdsAndWhatANewLinkStores) {
  std::string generated = link(R"({"chapterId":"c1","actId":1,"bookId":"b1"})");
  // A 36-character generated id plus the two JSON quotes around it makes 38. Leaving chapterInfoId
  // out, as here, and sending null, as in the next call, both lead to a generated id.
  EXPECT_EQ(generated.size(), 38u);
  EXPECT_EQ(
      link(R"({"chapterId":"c1","actId":2,"bookId":"b1","chapterInfoId":null,"incidentId":"i1"})")
          .size(),
      38u);
  EXPECT_EQ(link(R"({"chapterId":"c1","actId":3,"bookId":"b1","chapterInfoId":"","plotId":"p1"})"),
            R"("")");
  EXPECT_EQ(link(R"(["c2",4,"b1",null,null,"mine"])"), R"("mine")");

  // The four links above come back with their raw columns. A new link starts with empty strings
  // for summary and goal, not NULL, which the optional comparisons below tell apart.
  auto rows = CR::get_book_chapter_infos(store.conn(), "u1", "b1", false).value();
  ASSERT_EQ(rows.size(), 4u);
  for (const auto& r : rows) {
    EXPECT_EQ(r.summary, std::optional<std::string>(""));
    EXPECT_EQ(r.goal, std::optional<std::string>(""));
    EXPECT_EQ(r.author_id, "u1");
    EXPECT_GT(r.last_update, 0);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_chapter_infos WHERE chapter_info_id = 'mine' AND "
                  "incident_id IS NULL AND plot_point_id IS NULL AND act_id = 4"),
            1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_chapter_infos WHERE chapter_info_id = '' AND "
                  "plot_point_id = 'p1' AND incident_id IS NULL"),
            1);
}

// A link counts as the same when chapter, act, and incident or lack of one agree. The four links
// set up here each differ in one of these, so all are accepted, and the refused ones must leave
// the count at 4.
TEST_F(ChapterLinks, TheSameLinkTwiceIsRefused) {
  link(R"(["c1",1,"b1",null,null,null])");
  link(R"(["c1",2,"b1",null,"i1",null])");
  link(R"(["c1",2,"b1",null,"i2",null])");  // another incident of the same act
  link(R"(["c2",1,"b1",null,null,null])");  // another chapter
  struct Case {
    std::string data;
  };
  // The second case brings its own new id and is still refused, so the id plays no part in the
  // comparison. The third repeats the i1 link in object form, with the plot point left out instead
  // of null.
  const std::vector<Case> refused = {
      {R"(["c1",1,"b1",null,null,null])"},
      {R"(["c1",1,"b1",null,null,"fresh-id"])"},
      {R"({"chapterId":"c1","actId":2,"bookId":"b1","incidentId":"i1"})"},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(store.err("add_chapter_information", "{\"data\":" + c.data + "}"),
              R"("Le chapitre est déjà lié.")")
        << c.data;
  }
  store.set_english(true);
  EXPECT_EQ(store.err("add_chapter_information", R"({"data":["c1",1,"b1",null,null,null]})"),
            R"("Chapter is already linked.")");
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_chapter_infos"), 4);
}

TEST_F(ChapterLinks, LinksToRowsThatDoNotExistAreRefused) {
  link(R"(["c1",1,"b1",null,null,"l1"])");
  // None of these repeats an existing chapter and act pairing, so they get past the duplicate
  // check and fail at the insert, with the general message. The last one links c2 to act 5, which
  // is new, but reuses the id l1.
  const std::vector<std::string> refused = {
      R"(["c1",2,"b1",null,"no-incident",null])", R"(["c1",2,"b1","no-plot",null,null])",
      R"(["no-chapter",2,"b1",null,null,null])",
      R"(["c2",5,"b1",null,null,"l1"])",  // the id of an existing link
  };
  for (const auto& data : refused) {
    EXPECT_EQ(store.err("add_chapter_information", "{\"data\":" + data + "}"),
              R"("Impossible d'ajouter l'information du chapitre.")")
        << data;
  }
  store.set_english(true);
  EXPECT_EQ(store.err("add_chapter_information", R"({"data":["c1",2,"b1",null,"x",null]})"),
            R"("Unable to add chapter information.")");
  // Five elements fail while the arguments are being read, before any link is tried, so the answer
  // is the argument error and not the chapter message.
  EXPECT_EQ(store.err("add_chapter_information", R"({"data":["c1",2,"b1",null,null]})"),
            q("invalid args `data` for command `add_chapter_information`: invalid length 5, "
              "expected struct AddChapterInfoData with 6 elements"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_chapter_infos"), 1);
}

// The story of a chapter is built from its links: one entry per act that has a link, in act order,
// with the incidents and plot points of that act nested inside. A chapter without links gives an
// empty array.
TEST_F(ChapterLinks, ChapterStoryGroupsTheLinksByAct) {
  EXPECT_EQ(store.ok("get_chapter_story", R"({"chapterId":"c1"})"), "[]");
  link(R"(["c1",1,"b1",null,null,"l1"])");
  link(R"(["c1",2,"b1",null,"i1","l2"])");
  link(R"(["c1",2,"b1",null,"i2","l3"])");
  link(R"(["c1",2,"b1",null,"i3","l4"])");  // same title and summary as i1: listed once
  link(R"(["c1",4,"b1","p1",null,"l5"])");
  // Belongs to c2, so it must not show up in the story of c1 although it shares act 2 and incident
  // i1.
  link(R"(["c2",2,"b1",null,"i1","other"])");
  // The story update writes a link's summary and goal encrypted; an empty one stays "".
  exec("UPDATE book_chapter_infos SET summary = ?1, goal = ?2 WHERE chapter_info_id = 'l1'",
       enc("Il arrive"), enc("Poser le décor"));
  exec("UPDATE book_chapter_infos SET summary = ?1 WHERE chapter_info_id = 'l2'", enc("Il voit"));
  exec("UPDATE book_chapter_infos SET goal = ?1 WHERE chapter_info_id = 'l5'", enc("Revenir"));

  // Act 3 has no link and no entry. In act 2, l2 supplies "Il voit" both for the act and for its
  // incident, l3 adds "Fuite" with empty texts, and l4 vanishes because i3 reads the same as i1.
  // In act 4 the goal of l5 likewise appears at both levels.
  EXPECT_EQ(
      store.ok("get_chapter_story", R"({"chapterId":"c1"})"),
      R"([{"actId":1,"summary":"Exposition","chapterSummary":"Il arrive","chapterGoal":"Poser le décor","incidents":[],"plotPoints":[]},)"
      R"({"actId":2,"summary":"","chapterSummary":"Il voit","chapterGoal":"","incidents":[)"
      R"({"incidentTitle":"Incendie","incidentSummary":"La forge brûle","chapterSummary":"Il voit","chapterGoal":""},)"
      R"({"incidentTitle":"Fuite","incidentSummary":"","chapterSummary":"","chapterGoal":""}],"plotPoints":[]},)"
      R"({"actId":4,"summary":"","chapterSummary":"","chapterGoal":"Revenir","incidents":[],"plotPoints":[)"
      R"({"plotTitle":"Retour","plotSummary":"Elle revient","chapterSummary":"","chapterGoal":"Revenir"}]}])");
}

// Removal answers true when a link was deleted and false when there was none, and a false answer
// must leave no record. Of the four calls two succeed, so two records are expected, carrying the
// deletedAt values the caller gave, 100 and 200.
TEST_F(ChapterLinks, RemovingALinkRecordsItsDeletion) {
  link(R"(["c1",1,"b1",null,null,"l1"])");
  link(R"(["c1",2,"b1",null,"i1","l2"])");
  // The bookId given goes into the record, whatever the link's own book.
  EXPECT_EQ(store.ok("remove_chapter_information",
                     R"({"data":{"chapterInfoId":"l1","bookId":"elsewhere","deletedAt":100}})"),
            "true");
  EXPECT_EQ(store.ok("remove_chapter_information", R"({"data":["l2","b1",200]})"), "true");
  EXPECT_EQ(store.ok("remove_chapter_information", R"({"data":["l2","b1",300]})"), "false");
  EXPECT_EQ(store.ok("remove_chapter_information", R"({"data":["nope","b1",300]})"), "false");
  EXPECT_EQ(
      store.ok("get_tombstones_since", R"({"since":0})"),
      R"([{"table_name":"book_chapter_infos","entity_id":"l1","book_id":"elsewhere","deleted_at":100},)"
      R"({"table_name":"book_chapter_infos","entity_id":"l2","book_id":"b1","deleted_at":200}])");
  // Each record gets an id of its own, different from the others and from the id of the link it
  // reports.
  EXPECT_EQ(count("SELECT COUNT(DISTINCT removal_id) FROM removed_items"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM removed_items WHERE removal_id <> entity_id"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_chapter_infos"), 0);
  // Deleting an incident takes its links with it (and records nothing here).
  link(R"(["c1",2,"b1",null,"i1","l3"])");
  exec("DELETE FROM book_incidents WHERE incident_id = 'i1'");
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_chapter_infos"), 0);
}

TEST_F(ChapterLinks, ALinkRemovalThatCannotBeRecordedRemovesNothing) {
  link(R"(["c1",1,"b1",null,null,"l1"])");
  // Makes each insert into removed_items abort, so the deletion record cannot be written. The link
  // must then still be there: deleting and recording succeed or fail together.
  exec("CREATE TRIGGER full BEFORE INSERT ON removed_items BEGIN SELECT RAISE(ABORT, 'full'); END");
  EXPECT_EQ(store.err("remove_chapter_information", R"({"data":["l1","b1",1]})"),
            R"("Impossible d'enregistrer la suppression.")");
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_chapter_infos"), 1);
}

// The list has one element per link and not per chapter, so c1 appears three times and c2 once. It
// covers plain, incident and plot point links alike, and the last check shows that another user
// gets nothing for the same book.
TEST_F(ChapterLinks, ChaptersForActsListsEveryLinkOfTheBookWithItsChapter) {
  EXPECT_TRUE(CR::get_chapters_for_acts(store.conn(), "b1", "u1", false).value().empty());
  link(R"(["c1",1,"b1",null,null,"l1"])");
  link(R"(["c1",2,"b1",null,"i1","l2"])");
  link(R"(["c1",4,"b1","p1",null,"l3"])");
  link(R"(["c2",2,"b1",null,"i1","l4"])");
  auto links = CR::get_chapters_for_acts(store.conn(), "b1", "u1", false).value();
  ASSERT_EQ(links.size(), 4u);
  // Keyed by link id so that the checks don't depend on the order of the rows. The size check
  // above comes first because operator[] would quietly create an empty element for a missing id.
  std::map<std::string, domains::chapter::ActChapter> by_id;
  for (auto& l : links) by_id[l.chapter_info_id] = l;
  EXPECT_EQ(by_id["l3"].chapter_id, "c1");
  // The repository returns the title as stored, still encrypted; decrypting is left to its caller.
  EXPECT_EQ(helpers::decrypt_field(by_id["l3"].title, store.key()).value(), "Chapitre un");
  EXPECT_EQ(by_id["l3"].act_id, 4);
  EXPECT_EQ(by_id["l3"].plot_point_id, std::optional<std::string>("p1"));
  EXPECT_EQ(by_id["l3"].incident_id, std::nullopt);
  EXPECT_EQ(by_id["l4"].chapter_order, 2);
  EXPECT_EQ(by_id["l4"].incident_id, std::optional<std::string>("i1"));
  EXPECT_TRUE(CR::get_chapters_for_acts(store.conn(), "b1", "u2", false).value().empty());
}

TEST_F(ChapterLinks, ReceivedLinksWithNullActSummaryAndGoalReadAsEmpty) {
  // Stores a link with no act, incident, plot point, summary or goal, which
  // add_chapter_information cannot produce: it writes empty texts. The 42 is the last update time,
  // checked again at the end.
  ASSERT_TRUE(CR::insert_synced_chapter_info(store.conn(), "r1", "c1", std::nullopt, std::nullopt,
                                             std::nullopt, "b1", "u1", std::nullopt, std::nullopt,
                                             42, false)
                  .value());
  link(R"(["c1",1,"b1",null,null,"l1"])");
  auto links = CR::get_chapters_for_acts(store.conn(), "b1", "u1", false);
  ASSERT_TRUE(links) << links.error().message();
  ASSERT_EQ(links->size(), 2u);
  for (const auto& l : *links) {
    if (l.chapter_info_id != "r1") continue;
    // ActChapter has a plain integer and plain strings here, so a NULL act becomes 0 and NULL
    // texts become empty instead of making the whole read fail.
    EXPECT_EQ(l.act_id, 0);
    EXPECT_EQ(l.summary, "");
    EXPECT_EQ(l.goal, "");
  }
  // The link without an act forms a group of its own under act 0, ahead of act 1.
  EXPECT_EQ(
      store.ok("get_chapter_story", R"({"chapterId":"c1"})"),
      R"([{"actId":0,"summary":"","chapterSummary":"","chapterGoal":"","incidents":[],"plotPoints":[]},)"
      R"({"actId":1,"summary":"Exposition","chapterSummary":"","chapterGoal":"","incidents":[],"plotPoints":[]}])");
  // The synchronisation's own readers keep the NULLs.
  auto complete = CR::get_complete_chapter_info(store.conn(), "r1", false).value();
  ASSERT_EQ(complete.size(), 1u);
  EXPECT_EQ(complete[0].act_id, std::nullopt);
  EXPECT_EQ(complete[0].summary, std::nullopt);
  EXPECT_EQ(complete[0].last_update, 42);
  EXPECT_TRUE(CR::get_complete_chapter_info(store.conn(), "nope", false).value().empty());
}

// An update finds its link by chapter, act, book and the exact pair of incident and plot point,
// where none matches only a link that has none. The four links cover the four combinations, and
// each step checks that a neighbour of another shape kept its old text.
TEST_F(ChapterLinks, UpdateChapterInfoWritesOnlyTheLinksOfThatShape) {
  link(R"(["c1",2,"b1",null,null,"plain"])");
  link(R"(["c1",2,"b1",null,"i1","inc"])");
  link(R"(["c1",2,"b1","p1",null,"plot"])");
  // Turns this link into one with both i1 and p1. It is done before plot-only is added, so that no
  // two links ever share the same act and ids.
  exec("UPDATE book_chapter_infos SET incident_id = 'i1' WHERE chapter_info_id = 'plot'");
  link(R"(["c1",2,"b1","p1",null,"plot-only"])");
  // Returns the raw columns as optionals, so a test can tell NULL, an empty string and encrypted
  // text apart.
  auto stored = [&](const std::string& id) {
    return db::query_one(
               store.conn(),
               "SELECT summary, goal FROM book_chapter_infos WHERE chapter_info_id=?1",
               [](db::Row& r) {
                 return std::pair{r.opt_text(0), r.opt_text(1)};
               },
               id)
        .value();
  };
  // Dereferences its argument, so use it only on a column expected to hold a value.
  auto decrypt = [&](const std::optional<std::string>& s) {
    return helpers::decrypt_field(*s, store.key()).value();
  };
  domains::chapter::ActChapter ch;
  ch.chapter_id = "c1";
  ch.chapter_info_id = "ignored";
  ch.act_id = 5;  // the act comes from the caller, not the element

  ch.summary = "";
  ch.goal = "But";
  // The act argument 2 decides, not the 5 in the element. The plain link gets an encrypted goal,
  // its empty summary stays an empty string, and the incident link is untouched.
  ASSERT_TRUE(CS::update_chapter_info(store.conn(), {ch}, "u1", 2, "b1", std::nullopt, std::nullopt,
                                      false));
  EXPECT_EQ(stored("plain").first, std::optional<std::string>(""));
  EXPECT_EQ(decrypt(stored("plain").second), "But");
  EXPECT_EQ(stored("inc").second, std::optional<std::string>(""));

  ch.summary = "Sur l'incident";
  ch.goal = "";
  // Incident without plot point: inc is written, while plot, which also carries i1, keeps its
  // empty summary because it has p1 as well.
  ASSERT_TRUE(
      CS::update_chapter_info(store.conn(), {ch}, "u1", 2, "b1", "i1", std::nullopt, false));
  EXPECT_EQ(decrypt(stored("inc").first), "Sur l'incident");
  EXPECT_EQ(stored("plot").first, std::optional<std::string>(""));

  ch.summary = "Les deux";
  ASSERT_TRUE(CS::update_chapter_info(store.conn(), {ch}, "u1", 2, "b1", "i1", "p1", false));
  EXPECT_EQ(decrypt(stored("plot").first), "Les deux");
  EXPECT_EQ(stored("plot-only").first, std::optional<std::string>(""));

  ch.summary = "Point seul";
  ASSERT_TRUE(
      CS::update_chapter_info(store.conn(), {ch}, "u1", 2, "b1", std::nullopt, "p1", false));
  EXPECT_EQ(decrypt(stored("plot-only").first), "Point seul");
  EXPECT_EQ(decrypt(stored("plot").first), "Les deux");

  // A goal of none stores NULL; a missing link is no error.
  EXPECT_TRUE(CR::update_chapter_info(store.conn(), "u1", "c1", 2, "b1", std::nullopt, std::nullopt,
                                      "", std::nullopt, 1, false)
                  .value());
  EXPECT_EQ(stored("plain").second, std::nullopt);
  EXPECT_FALSE(CR::update_chapter_info(store.conn(), "u1", "c9", 2, "b1", std::nullopt,
                                       std::nullopt, "", std::nullopt, 1, false)
                   .value());
  EXPECT_TRUE(
      CS::update_chapter_info(store.conn(), {}, "u1", 2, "b1", std::nullopt, std::nullopt, false));
}

// The existence checks return a plain bool, so a failing statement gives the same false as a
// missing row. Callers cannot tell the two apart. The user is part of the lookup, hence false for
// u2.
TEST_F(ChapterLinks, LinkExistenceNeverFails) {
  EXPECT_FALSE(CR::chapter_info_exists(store.conn(), "u1", "c1"));
  link(R"(["c1",3,"b1",null,null,null])");
  EXPECT_TRUE(CR::chapter_info_exists(store.conn(), "u1", "c1"));
  EXPECT_FALSE(CR::chapter_info_exists(store.conn(), "u2", "c1"));
  auto bare = db::Connection::open_memory().value();  // no tables: the statement cannot be prepared
  EXPECT_FALSE(CR::chapter_info_exists(bare, "u1", "c1"));
  EXPECT_FALSE(CR::chapter_exists(bare, "u1", "c1"));
}

}  // namespace
}  // namespace pennox::testing
