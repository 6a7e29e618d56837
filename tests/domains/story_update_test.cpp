// The story update (update_book_story): the plan the front end sends back, written to act
// summaries, incidents, plot points, chapter links and chapters.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "db/sqlite/sqlite.h"
#include "helpers/crypto.h"
#include "helpers/field_cipher.h"
#include "platform/credential_store.h"
#include "support/test_store.h"

namespace pennox::testing {
namespace {

// Sends story plans to update_book_story and checks what reached the tables. Each test starts from
// a fresh Plan: a signed-in store with one book, three chapters, four incidents, a plot point and
// six links chosen so that near matches can be told apart. update() sends the acts and main
// chapters as raw JSON and returns the success or error text; text(), raw() and count() then read
// the columns. SQL triggers make a chosen step fail, which shows the order of the writes and what
// stays after a failure.
struct Plan {
  TestStore store;
  std::string book;  // JSON string of the book id

  Plan() {
    store.sign_in();
    book = store.ok("create_book", R"({"data":{"title":"Le Livre"}})");
    // The first element names std::tuple so that the list's type can be deduced from it; the plain
    // braces after it then convert to that type.
    for (auto [id, title, order] :
         {std::tuple{"c1", "Un", 1}, {"c2", "Deux", 2}, {"c3", "Trois", 3}})
      store.ok("add_chapter", R"({"data":{"bookId":)" + book + R"(,"title":")" + title +
                                  R"(","chapterOrder":)" + std::to_string(order) +
                                  R"(,"chapterId":")" + id + "\"}}");
    // The names start with "old" so that a rewritten title can be told from an untouched one, as
    // with "old i4" after a failed update.
    for (auto id : {"i1", "i2", "i3", "i4"})
      store.ok("add_incident", R"({"data":{"bookId":)" + book + R"(,"name":"old )" + id +
                                   R"(","incidentId":")" + id + "\"}}");
    store.ok("add_plot_point", R"({"data":{"bookId":)" + book +
                                   R"(,"name":"old p1","incidentId":"i1","plotId":"p1"}})");
    // The links are picked to collide. l2 and l3 share chapter c2 and act 2 and differ just in
    // their incident. l6 is in act 2 without an incident, to show whether act 2's own chapters are
    // written. l5 sits in act 7, outside the five acts of the story, and belongs to a plot point.
    link("l1", "c1", 1);
    link("l2", "c2", 2, "i1");
    link("l3", "c2", 2, "i2");
    link("l4", "c3", 2, "i3");
    link("l5", "c3", 7, "", "p1");
    link("l6", "c1", 2);  // act 2 without incident
  }
  // Adds a link row to the store and takes bare ids, where an empty incident or plot means null.
  // The free function link() further down is a different thing: it builds a link element for an
  // update plan and stores nothing.
  void link(std::string_view id, std::string_view chapter, int act, std::string_view incident = "",
            std::string_view plot = "") {
    auto opt = [](std::string_view v) { return v.empty() ? std::string("null") : q(v); };
    store.ok("add_chapter_information", R"({"data":{"bookId":)" + book + R"(,"chapterId":)" +
                                            q(chapter) + R"(,"actId":)" + std::to_string(act) +
                                            R"(,"incidentId":)" + opt(incident) + R"(,"plotId":)" +
                                            opt(plot) + R"(,"chapterInfoId":)" + q(id) + "}}");
  }
  // Uses call() instead of ok() or err(), so one helper serves both outcomes: json is "true" on
  // success or the quoted error message. Both arguments are raw JSON and go in unescaped, and
  // mainChapters is always sent because the command refuses a plan without it.
  CallResult update(std::string_view acts, std::string_view main_chapters = "[]") {
    return store.call("update_book_story", R"({"data":{"bookId":)" + book + R"(,"acts":)" +
                                               std::string(acts) + R"(,"mainChapters":)" +
                                               std::string(main_chapters) + "}}");
  }
  std::string clear(const std::string& stored) {
    return helpers::FieldCipher(store.key()).decrypt_or_empty(stored).value();
  }
  // The stored text of a column, decrypted.
  std::string text(std::string_view sql) {
    return clear(
        db::query_one(store.conn(), sql, [](db::Row& r) { return r.text_or_empty(0); }).value());
  }
  // Returns the column without decrypting it: for ids and digests, which are compared as stored,
  // and for showing that an empty text was stored as it is.
  std::string raw(std::string_view sql) {
    return db::query_one(store.conn(), sql, [](db::Row& r) { return r.text_or_empty(0); }).value();
  }
  // Reads any single integer, a text length or a chapter order as well as a COUNT. COUNT(*) gives
  // one row even when nothing matches, so it is the way to check that a row is absent.
  int64_t count(std::string_view sql) {
    return db::query_one(store.conn(), sql, [](db::Row& r) { return r.i64(0); }).value();
  }
};

// A chapter link element as the front end sends it; only chapterId, summary and goal are used.
std::string link(std::string_view chapter, std::string_view summary, std::string_view goal,
                 std::string_view info = "ignored") {
  // Order 9, act 99 and the "zz" ids match nothing in the fixture, so an update that relied on
  // them would miss its row and the checks would show it.
  return R"({"chapterInfoId":)" + q(info) + R"(,"chapterId":)" + q(chapter) +
         R"(,"title":"t","chapterOrder":9,"actId":99,"incidentId":"zz","plotPointId":"zz","summary":)" +
         q(summary) + R"(,"goal":)" + q(goal) + "}";
}

TEST(StoryUpdate, AnEmptyPlanWritesNothing) {
  Plan p;
  EXPECT_EQ(p.update("[]").json, "true");
  EXPECT_EQ(p.count("SELECT COUNT(*) FROM book_act_summaries"), 0);
  // It still needs the key.
  ASSERT_TRUE(platform::credential_store().remove("encryption_key:u1"));
  // The same plan succeeded above, so the key is asked for before it is known whether there is
  // anything to encrypt.
  EXPECT_EQ(p.update("[]").json, R"("No encryption key for user u1")");
}

TEST(StoryUpdate, ActSummariesAreInsertedOnceThenUpdated) {
  Plan p;
  // Three forms in one plan: a text, an empty string and no summary key at all. Each one creates a
  // row, so the count below is 3.
  ASSERT_EQ(p.update(R"([{"id":1,"summary":"Début"},{"id":4,"summary":""},{"id":5}])").json,
            "true");
  EXPECT_EQ(p.count("SELECT COUNT(*) FROM book_act_summaries"), 3);
  // The plan carries no row id, so the id is generated on insert; its length is all that can be
  // checked here.
  EXPECT_EQ(p.count("SELECT length(act_sum_id) FROM book_act_summaries WHERE act_index = 1"), 36);
  EXPECT_EQ(p.text("SELECT summary FROM book_act_summaries WHERE act_index = 1"), "Début");
  // Empty, absent and null summaries store the empty text, unencrypted.
  EXPECT_EQ(p.raw("SELECT summary FROM book_act_summaries WHERE act_index = 4"), "");
  EXPECT_EQ(p.raw("SELECT summary FROM book_act_summaries WHERE act_index = 5"), "");
  // Kept to show that the next update changes the same row: a delete followed by an insert would
  // also leave 3 rows, but with another id.
  std::string first_id = p.raw("SELECT act_sum_id FROM book_act_summaries WHERE act_index = 1");

  ASSERT_EQ(p.update(R"([{"id":1,"summary":"Suite"}])").json, "true");
  EXPECT_EQ(p.count("SELECT COUNT(*) FROM book_act_summaries"), 3);
  EXPECT_EQ(p.raw("SELECT act_sum_id FROM book_act_summaries WHERE act_index = 1"), first_id);
  EXPECT_EQ(p.text("SELECT summary FROM book_act_summaries WHERE act_index = 1"), "Suite");
  // A null summary clears the stored text. It does not mean "leave unchanged", so a caller that
  // sends null loses what was there.
  ASSERT_EQ(p.update(R"([{"id":1,"summary":null}])").json, "true");
  EXPECT_EQ(p.raw("SELECT summary FROM book_act_summaries WHERE act_index = 1"), "");
  EXPECT_EQ(nlohmann::json::parse(
                p.store.ok("get_book_story", R"({"data":[)" + p.book + "]}"))["acts"][0]["summary"],
            "");
}

TEST(StoryUpdate, EachActWritesOnlyWhatItsNumberCarries) {
  Plan p;
  // Every act here also carries something that must not be written, marked "dropped". Act 1 writes
  // its summary and chapters, act 2 its incidents, and act 7 its plot points. The link under i1
  // names l3 in chapterInfoId although its chapter, act and incident point to l2, and "unknown"
  // stands between two real incidents to show that it does not stop the loop.
  const std::string acts =
      R"([{"id":1,"summary":"A1","chapters":[)" + link("c1", "s-l1", "") +
      R"(]},)"
      R"({"id":2,"summary":"dropped","chapters":[)" +
      link("c1", "dropped", "dropped") +
      R"(],"incidents":[)"
      R"({"incidentId":"i1","title":"Nouveau","summary":"","chapters":[)" +
      link("c2", "s-l2", "g-l2", "l3") +
      R"(]},)"
      R"({"incidentId":"unknown","title":"X","summary":"Y","chapters":[)" +
      link("c2", "s-none", "") +
      R"(]},)"
      R"({"incidentId":"i2","title":"","summary":"Deux"}]},)"
      R"({"id":7,"summary":"dropped","plotPoints":[{"plotPointId":"p1","title":"Point","summary":"Pp",)"
      R"("linkedIncidentId":"i4","chapters":[)" +
      link("c3", "s-l5", "g-l5") + R"(]}]}])";
  ASSERT_EQ(p.update(acts).json, "true");
  // Act 1: its summary and its direct link.
  EXPECT_EQ(p.count("SELECT COUNT(*) FROM book_act_summaries"), 1);
  // c1 is linked in act 1 by l1 and in act 2 by l6, so the number of the enclosing act decides
  // which row gets the text, not the actId 99 inside the element.
  EXPECT_EQ(p.text("SELECT summary FROM book_chapter_infos WHERE chapter_info_id = 'l1'"), "s-l1");
  // An empty goal is stored as the empty text without encryption, unlike an empty title further
  // down.
  EXPECT_EQ(p.raw("SELECT goal FROM book_chapter_infos WHERE chapter_info_id = 'l1'"), "");
  // Act 2: the incidents only; its own summary and chapters are dropped (l6 untouched).
  EXPECT_EQ(p.raw("SELECT summary FROM book_chapter_infos WHERE chapter_info_id = 'l6'"), "");
  EXPECT_EQ(p.text("SELECT title FROM book_incidents WHERE incident_id = 'i1'"), "Nouveau");
  EXPECT_EQ(p.raw("SELECT summary FROM book_incidents WHERE incident_id = 'i1'"), "");
  // The digest has to follow the new title. Were it left as it was, the row would hold a title and
  // a digest that no longer belong together.
  EXPECT_EQ(p.raw("SELECT hashed_title FROM book_incidents WHERE incident_id = 'i1'"),
            helpers::hash_name("Nouveau"));
  // The link is chosen by chapter, act and incident, whatever chapterInfoId says.
  EXPECT_EQ(p.text("SELECT summary FROM book_chapter_infos WHERE chapter_info_id = 'l2'"), "s-l2");
  EXPECT_EQ(p.text("SELECT goal FROM book_chapter_infos WHERE chapter_info_id = 'l2'"), "g-l2");
  EXPECT_EQ(p.raw("SELECT summary FROM book_chapter_infos WHERE chapter_info_id = 'l3'"), "");
  // An unknown incident changes nothing and the next one still follows; an empty title is
  // encrypted and digested like any other.
  EXPECT_EQ(p.count("SELECT COUNT(*) FROM book_incidents WHERE incident_id = 'unknown'"), 0);
  EXPECT_EQ(p.text("SELECT title FROM book_incidents WHERE incident_id = 'i2'"), "");
  // Together with the check above: the title decrypts to "" but the column is not empty, so an
  // empty title is encrypted where an empty summary is not.
  EXPECT_NE(p.raw("SELECT title FROM book_incidents WHERE incident_id = 'i2'"), "");
  EXPECT_EQ(p.raw("SELECT hashed_title FROM book_incidents WHERE incident_id = 'i2'"),
            helpers::hash_name(""));
  EXPECT_EQ(p.text("SELECT summary FROM book_incidents WHERE incident_id = 'i2'"), "Deux");
  // Act 7: its plot points, their links under act 7; linkedIncidentId is not written.
  EXPECT_EQ(p.text("SELECT title FROM book_plot_points WHERE plot_point_id = 'p1'"), "Point");
  EXPECT_EQ(p.text("SELECT summary FROM book_plot_points WHERE plot_point_id = 'p1'"), "Pp");
  // The plan sent i4, and the column still holds the i1 given when the plot point was created.
  EXPECT_EQ(p.raw("SELECT linked_incident_id FROM book_plot_points WHERE plot_point_id = 'p1'"),
            "i1");
  // c3 also has l4 in act 2 under i3; the text lands on l5 because the search uses act 7 and the
  // plot point.
  EXPECT_EQ(p.text("SELECT summary FROM book_chapter_infos WHERE chapter_info_id = 'l5'"), "s-l5");
}

TEST(StoryUpdate, MainChaptersTakeTheirOrderFromTheRecordNotThePosition) {
  Plan p;
  ASSERT_EQ(
      p.update(
           "[]",
           R"([{"chapterId":"c2","title":"Deuxième","chapterOrder":1,"chapterContent":{"x":1}},)"
           R"(["c1","Premier",2]])")
          .json,
      "true");
  EXPECT_EQ(p.count("SELECT chapter_order FROM book_chapters WHERE chapter_id = 'c2'"), 1);
  EXPECT_EQ(p.count("SELECT chapter_order FROM book_chapters WHERE chapter_id = 'c1'"), 2);
  EXPECT_EQ(p.text("SELECT title FROM book_chapters WHERE chapter_id = 'c2'"), "Deuxième");
  // As with incidents, renaming a chapter also renews the digest of its title.
  EXPECT_EQ(p.raw("SELECT hashed_title FROM book_chapters WHERE chapter_id = 'c1'"),
            helpers::hash_name("Premier"));
  // The list read back follows the new orders, so c2 now comes first although c1 was created
  // before it.
  auto main = nlohmann::json::parse(
      p.store.ok("get_book_story", R"({"data":[)" + p.book + "]}"))["mainChapter"];
  EXPECT_EQ(main[0]["chapterId"], "c2");
  EXPECT_EQ(main[1]["title"], "Premier");
}

TEST(StoryUpdate, AFailureKeepsWhatCameBeforeAndStopsTheRest) {
  Plan p;
  // RAISE(ABORT) undoes just the statement that fired the trigger. Earlier writes survive unless
  // something rolls back a transaction around them, which is what this test tells apart.
  p.store.conn().execute_batch(
      "CREATE TRIGGER no_i3 BEFORE UPDATE ON book_incidents WHEN old.incident_id = 'i3' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // The plan is laid out around i3: act 1, i1 and i2 come before it, while i3's own link, i4 and
  // act 4 come after it. Each of them leaves a trace that the checks below can find or miss.
  const std::string acts =
      R"([{"id":1,"summary":"A1","chapters":[)" + link("c1", "s-l1", "") +
      R"(]},)"
      R"({"id":2,"incidents":[{"incidentId":"i1","title":"N1","summary":"","chapters":[)" +
      link("c2", "s-l2", "") +
      R"(]},)"
      R"({"incidentId":"i2","title":"N2","summary":""},)"
      R"({"incidentId":"i3","title":"N3","summary":"","chapters":[)" +
      link("c3", "s-l4", "") +
      R"(]},)"
      R"({"incidentId":"i4","title":"N4","summary":""}]},)"
      R"({"id":4,"summary":"A4"}])";
  // The renamed chapter is sent along to show that the chapters are written after the acts: it is
  // never reached, and c1 is still "Un".
  EXPECT_EQ(p.update(acts, R"([["c1","Renamed",1]])").json,
            R"("Impossible de mettre à jour l'incident.")");
  EXPECT_EQ(p.text("SELECT summary FROM book_act_summaries WHERE act_index = 1"), "A1");
  EXPECT_EQ(p.text("SELECT summary FROM book_chapter_infos WHERE chapter_info_id = 'l1'"), "s-l1");
  EXPECT_EQ(p.text("SELECT title FROM book_incidents WHERE incident_id = 'i1'"), "N1");
  EXPECT_EQ(p.text("SELECT summary FROM book_chapter_infos WHERE chapter_info_id = 'l2'"), "s-l2");
  EXPECT_EQ(p.text("SELECT title FROM book_incidents WHERE incident_id = 'i2'"), "N2");
  // Nothing after the failing incident.
  EXPECT_EQ(p.raw("SELECT summary FROM book_chapter_infos WHERE chapter_info_id = 'l4'"), "");
  EXPECT_EQ(p.text("SELECT title FROM book_incidents WHERE incident_id = 'i4'"), "old i4");
  EXPECT_EQ(p.count("SELECT COUNT(*) FROM book_act_summaries WHERE act_index = 4"), 0);
  EXPECT_EQ(p.text("SELECT title FROM book_chapters WHERE chapter_id = 'c1'"), "Un");
  p.store.set_english(true);
  // The same plan fails at the same incident again, and just the language of the message differs.
  // Act 1's row exists by now, so this run updates it on its way to i3.
  EXPECT_EQ(p.update(acts).json, R"("Unable to update incident.")");
}

TEST(StoryUpdate, OtherFailuresNameTheirStep) {
  Plan p;
  // Each step below drops the previous trigger and creates the next, so that one kind of write
  // fails at a time and the message can be tied to it.
  auto& c = p.store.conn();
  // An act summary that can be neither updated nor inserted: the insert's message.
  ASSERT_TRUE(
      c.execute_batch("CREATE TRIGGER no_sum BEFORE INSERT ON book_act_summaries "
                      "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  // No row exists for act 1 yet, so the update finds nothing to change and the insert that follows
  // is what the trigger refuses.
  EXPECT_EQ(p.update(R"([{"id":1,"summary":"x"}])").json,
            R"("Impossible d'ajouter le résumé de l'acte.")");
  ASSERT_TRUE(
      c.execute_batch("DROP TRIGGER no_sum; CREATE TRIGGER no_pp BEFORE UPDATE ON book_plot_points "
                      "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  // The plot point is sent as an array of five: id, title, summary, linked incident and chapters.
  // The two nulls are accepted.
  EXPECT_EQ(p.update(R"([{"id":3,"plotPoints":[["p1","t","s",null,null]]}])").json,
            R"("Impossible de mettre à jour le point d'intrigue.")");
  ASSERT_TRUE(c.execute_batch(
      "DROP TRIGGER no_pp; CREATE TRIGGER no_link BEFORE UPDATE ON book_chapter_infos "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  // An UPDATE trigger in SQLite fires per matching row, so the plan must hit a real link: c1 in
  // act 1 is l1. With an unknown chapter nothing would fire and the update would not fail here.
  EXPECT_EQ(p.update(R"([{"id":1,"chapters":[)" + link("c1", "s", "g") + "]}]").json,
            R"("Impossible de mettre à jour les informations du chapitre.")");
  ASSERT_TRUE(
      c.execute_batch("DROP TRIGGER no_link; CREATE TRIGGER no_ch BEFORE UPDATE ON book_chapters "
                      "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  p.store.set_english(true);
  // The acts are empty, so the chapter step is the first write tried, and its message comes in
  // English after the switch.
  EXPECT_EQ(p.update("[]", R"([["c1","x",1]])").json, R"("Unable to update chapter.")");
}

TEST(StoryUpdate, AFaultAnywhereInThePlanRefusesItWhole) {
  Plan p;
  // data is a std::string and not a view because one case is joined from pieces; a view of that
  // temporary would be left dangling.
  struct Case {
    std::string data, error;
  };
  // A valid act placed before a malformed one: the error must come from the second, and the count
  // after the loop shows that the first was not written on the way.
  const std::string ok_act = R"({"id":1,"summary":"never"})";
  // Arrays fail in two ways: too short names the struct and its length, too long says "expected
  // fewer elements". An act has 5 elements, so 4 and 6 give one message each. Null is not treated
  // alike everywhere: an act's summary may be null, but the acts list and an incident's summary
  // may not. An order of 3.0 is refused although its value is whole, because the type has to be an
  // integer.
  const std::vector<Case> cases = {
      {R"({"bookId":"b","acts":[],"mainChapter":[]})", "missing field `mainChapters`"},
      {R"({"bookId":"b","acts":null,"mainChapters":[]})",
       "invalid type: null, expected a sequence"},
      {R"(["b",[]])", "invalid length 2, expected struct UpdateStoryData with 3 elements"},
      {R"("b")", "invalid type: string \"b\", expected struct UpdateStoryData"},
      {R"({"bookId":"b","acts":[)" + ok_act + R"(,[1,null,null,null]],"mainChapters":[]})",
       "invalid length 4, expected struct ActProps with 5 elements"},
      {R"({"bookId":"b","acts":[[1,null,null,null,null,null]],"mainChapters":[]})",
       "invalid length 6, expected fewer elements in array"},
      {R"({"bookId":"b","acts":["x"],"mainChapters":[]})",
       "invalid type: string \"x\", expected struct ActProps"},
      {R"({"bookId":"b","acts":[{"id":1,"chapters":[{"chapterInfoId":"l","chapterId":"c","title":"t",)"
       R"("chapterOrder":1,"actId":1,"summary":""}]}],"mainChapters":[]})",
       "missing field `goal`"},
      {R"({"bookId":"b","acts":[{"id":1,"chapters":[{"chapterInfoId":5,"chapterId":"c","title":"t",)"
       R"("chapterOrder":1,"actId":1,"summary":"","goal":""}]}],"mainChapters":[]})",
       "invalid type: integer `5`, expected a string"},
      {R"({"bookId":"b","acts":[{"id":2,"incidents":[{"incidentId":"i","title":"t","summary":null}]}],"mainChapters":[]})",
       "invalid type: null, expected a string"},
      {R"({"bookId":"b","acts":[{"id":2,"incidents":[["i","t","s"]]}],"mainChapters":[]})",
       "invalid length 3, expected struct IncidentProps with 4 elements"},
      {R"({"bookId":"b","acts":[{"id":3,"plotPoints":[["p","t","s",null]]}],"mainChapters":[]})",
       "invalid length 4, expected struct PlotPointProps with 5 elements"},
      {R"({"bookId":"b","acts":[],"mainChapters":[{"chapterId":"c1","title":"t","chapterOrder":3.0}]})",
       "invalid type: floating point `3.0`, expected i64"},
      {R"({"bookId":"b","acts":[],"mainChapters":[["c1","t",1,null]]})",
       "invalid length 4, expected fewer elements in array"},
      {R"({"bookId":"b","acts":[],"mainChapters":[["c1","t"]]})",
       "invalid length 2, expected struct ChapterProps with 3 elements"},
      {R"({"bookId":"b","acts":[],"mainChapters":[5]})",
       "invalid type: integer `5`, expected struct ChapterProps"},
  };
  // The cases share the start of the message, and EXPECT lets the loop run through the rest after
  // a mismatch, printing the data that caused it.
  for (const auto& c : cases)
    EXPECT_EQ(p.store.err("update_book_story", R"({"data":)" + c.data + "}"),
              q("invalid args `data` for command `update_book_story`: " + c.error))
        << c.data;
  EXPECT_EQ(p.count("SELECT COUNT(*) FROM book_act_summaries"), 0);
  // Values are not checked beyond their type: a negative order is stored as it comes.
  ASSERT_EQ(p.update("[]", R"([["c1","t",-1]])").json, "true");
  // -1 replaces the order 1 from the fixture, so neither a lower bound nor a default is applied.
  EXPECT_EQ(p.count("SELECT chapter_order FROM book_chapters WHERE chapter_id = 'c1'"), -1);
}

TEST(StoryUpdate, ThePlanReadBackAndSentBackIsUnchanged) {
  Plan p;
  // Fills both kinds of link first, one directly under act 1 and one under an incident, so that
  // the round trip has encrypted texts to carry and not just empty ones.
  ASSERT_EQ(
      p.update(
           R"([{"id":1,"summary":"A1","chapters":[)" + link("c1", "s1", "g1") +
           R"(]},)"
           R"({"id":2,"incidents":[{"incidentId":"i1","title":"Ti","summary":"Si","chapters":[)" +
           link("c2", "s2", "g2") + R"(]}]},{"id":5,"summary":"A5"}])")
          .json,
      "true");
  std::string before = p.store.ok("get_book_story", R"({"data":[)" + p.book + "]}");
  // What the front end does: take the plan, send it back with the chapter list renamed.
  auto plan = nlohmann::json::parse(before);
  // Reading uses mainChapter and writing mainChapters, and the answer holds no bookId, so both are
  // adjusted. The rest goes back as it was read, including the issues list and the null lists,
  // which the command has to accept.
  plan["mainChapters"] = plan["mainChapter"];
  plan.erase("mainChapter");
  plan["bookId"] = nlohmann::json::parse(p.book);
  ASSERT_EQ(p.store.ok("update_book_story", R"({"data":)" + plan.dump() + "}"), "true");
  // Compared as text, so a lost summary, a changed order or a "" turned into null anywhere in the
  // story would show.
  EXPECT_EQ(p.store.ok("get_book_story", R"({"data":[)" + p.book + "]}"), before);
  // Acts 1 and 5 had rows from the first update. The plan read back lists act 4 with summary "",
  // which inserts a third row; acts 2 and 3 do not write their summaries. The new row reads as ""
  // too, which is why the story stays the same.
  EXPECT_EQ(p.count("SELECT COUNT(*) FROM book_act_summaries"),
            3);  // act 4's row was created empty
}

TEST(StoryUpdate, NeedsASession) {
  TestStore store;
  // The array form is complete, with id, acts and main chapters, so the arguments parse and the
  // absent session is what fails.
  EXPECT_EQ(store.err("update_book_story", R"({"data":["b",[],[]]})"),
            R"("No user session. Please log in first.")");
}

}  // namespace
}  // namespace pennox::testing
