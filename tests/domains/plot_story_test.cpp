// What the story tree gets from the plot elements: decrypted issues, incidents and plot points,
// each incident and plot point with the chapter links that name it; and the JSON forms of these.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domains/incident/service.h"
#include "domains/issue/service.h"
#include "domains/plotpoint/repo.h"
#include "domains/plotpoint/service.h"
#include "helpers/field_cipher.h"
#include "support/test_store.h"

namespace pennox::testing {
namespace {

using domains::incident::ActChapter;
using domains::incident::IncidentProps;
using domains::plotpoint::PlotPointProps;
namespace IncidentService = domains::incident::IncidentService;
namespace IssueService = domains::issue::IssueService;
namespace PlotPointService = domains::plotpoint::PlotPointService;
namespace PlotPointRepository = domains::plotpoint::PlotPointRepository;

// Elements are mostly written through the commands and read back by calling the services and the
// repository on the same connection. Direct SQL sets up states that the commands don't produce,
// such as text that can't be decrypted. GoogleTest builds a new fixture for each test, so no rows
// carry over.
class PlotStory : public ::testing::Test {
 protected:
  // The author 'u1' is also the user id the tests pass to the services, so the two must stay the
  // same. A fatal failure here keeps the test body from running.
  void SetUp() override {
    store.sign_in();
    for (const char* b : {"b1", "b2"})
      ASSERT_TRUE(db::execute(c(), "INSERT INTO zorv_books (book_id, author_id, title, hashed_title) "
                                   "VALUES (?1, 'u1', 't', 'h')",
                              std::string(b)));
  }
  db::Connection& c() { return store.conn(); }
  // Encrypts under the store's own key, so that a value put in by direct SQL can be decrypted by
  // the services.
  std::string enc(const std::string& s) { return helpers::FieldCipher(store.key()).encrypt(s).value(); }

  // Builds a chapter link whose texts derive from info: "l3" gives chapter id "ch-l3" and title
  // "Chapter l3". The incident and the plot point are separate options, so a link may name either,
  // both or neither.
  static ActChapter link(std::string info, std::optional<std::string> incident,
                         std::optional<std::string> plot_point, int64_t act) {
    // The values are given by position and must follow the member order of ActChapter. Here info
    // is copied because it is used three times, while the two options can be moved.
    return {info, "ch-" + info, "Chapter " + info, 1, act, std::move(incident),
            std::move(plot_point), "sum", "goal"};
  }

  TestStore store;
};

TEST_F(PlotStory, IssuesAreListedWithTheirClearNames) {
  store.ok("add_issue", R"({"data":{"bookId":"b1","name":"Who stole it?","issueId":"is1"}})");
  store.ok("add_issue", R"({"data":{"bookId":"b1","name":"","issueId":"is2"}})");
  store.ok("add_issue", R"({"data":{"bookId":"b2","name":"Elsewhere","issueId":"is3"}})");
  // The issue is3 belongs to b2 and must not show up in this list.
  auto issues = IssueService::get_issues(c(), "u1", "b1", false);
  ASSERT_TRUE(issues) << issues.error().message();
  // Fatal, because the lines below index both elements.
  ASSERT_EQ(issues->size(), 2u);
  EXPECT_EQ(rec::to_json((*issues)[0]), R"({"id":"is1","name":"Who stole it?"})");
  EXPECT_EQ((*issues)[1].name, "");
  // Names are stored encrypted, the digest beside them.
  auto stored = db::query_one(c(), "SELECT name FROM book_issues WHERE issue_id='is1'",
                              [](db::Row& r) { return r.text(0); });
  // The column must not hold the clear name, although the service returns it.
  EXPECT_NE(stored.value(), "Who stole it?");

  // A book without issues lists nothing, yet still needs the user's key.
  EXPECT_TRUE(IssueService::get_issues(c(), "u1", "none", false)->empty());
  // Calling the service directly goes past the session step, which makes it possible to pass a
  // user who has no key.
  auto no_key = IssueService::get_issues(c(), "nokey", "b1", false);
  ASSERT_FALSE(no_key);
  EXPECT_EQ(no_key.error().message(), "No encryption key for user nokey");
  auto add_no_key = IssueService::add_issue(c(), "nokey", "b1", "x", false, std::nullopt);
  EXPECT_EQ(add_no_key.error().message(), "No encryption key for user nokey");

  // One name that does not decrypt fails the whole list.
  ASSERT_TRUE(db::execute(c(), "UPDATE book_issues SET name='plain' WHERE issue_id='is2'"));
  // The name of is1 can still be decrypted, but the result is an error and not a shorter list.
  auto broken = IssueService::get_issues(c(), "u1", "b1", false);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().kind(), ErrorKind::Encryption);
}

TEST_F(PlotStory, IncidentsCarryTheLinksThatNameThem) {
  store.ok("add_incident", R"({"data":{"bookId":"b1","name":"The letter","incidentId":"in1"}})");
  store.ok("add_incident", R"({"data":{"bookId":"b1","name":"The storm","incidentId":"in2"}})");
  store.ok("add_incident", R"({"data":{"bookId":"b2","name":"Other book","incidentId":"in3"}})");
  // Between them the links cover a match by incident, one by plot point alone, one by both, and
  // one for an incident that doesn't exist. Only l1 and l3 belong to an incident in this book; l2
  // and l4 must be left out without causing an error.
  const std::vector<ActChapter> links = {
      link("l1", "in2", std::nullopt, 2), link("l2", std::nullopt, "pp1", 3),
      link("l3", "in2", "pp1", 5),  // any act; listed under both its incident and its plot point
      link("l4", "ghost", std::nullopt, 2),
  };
  auto incidents = IncidentService::get_incidents(c(), "u1", "b1", links, false);
  ASSERT_TRUE(incidents) << incidents.error().message();
  // The expectations below rely on the incidents coming back in the order they were added.
  ASSERT_EQ(incidents->size(), 2u);
  // A new incident has no summary and, here, no chapters.
  EXPECT_EQ(rec::to_json((*incidents)[0]),
            R"({"incidentId":"in1","title":"The letter","summary":"","chapters":[]})");
  const auto& storm = (*incidents)[1];
  EXPECT_EQ(storm.title, "The storm");
  ASSERT_TRUE(storm.chapters);
  ASSERT_EQ(storm.chapters->size(), 2u);
  // The matching links keep the order in which they were passed in.
  EXPECT_EQ((*storm.chapters)[0].chapter_info_id, "l1");
  EXPECT_EQ((*storm.chapters)[1].chapter_info_id, "l3");
  EXPECT_EQ(rec::to_json((*storm.chapters)[1]),
            R"({"chapterInfoId":"l3","chapterId":"ch-l3","title":"Chapter l3","chapterOrder":1,)"
            R"("actId":5,"incidentId":"in2","plotPointId":"pp1","summary":"sum","goal":"goal"})");

  // Stored empty texts read as empty without decryption; a summary that does not decrypt fails all.
  ASSERT_TRUE(db::execute(c(), "UPDATE book_incidents SET title='', summary='' WHERE incident_id='in1'"));
  ASSERT_TRUE(db::execute(c(), "UPDATE book_incidents SET summary=?1 WHERE incident_id='in2'",
                          enc("Rain at last")));
  // This assignment replaces the list that storm refers to, so storm must not be used from here
  // on.
  incidents = IncidentService::get_incidents(c(), "u1", "b1", {}, false);
  ASSERT_TRUE(incidents) << incidents.error().message();
  EXPECT_EQ((*incidents)[0].title, "");
  EXPECT_EQ((*incidents)[1].summary, "Rain at last");
  // The text 'nope' was not made by the cipher. One such summary fails the call, even though in1
  // can still be read.
  ASSERT_TRUE(db::execute(c(), "UPDATE book_incidents SET summary='nope' WHERE incident_id='in2'"));
  EXPECT_EQ(IncidentService::get_incidents(c(), "u1", "b1", {}, false).error().kind(),
            ErrorKind::Encryption);

  // Links alone produce no incidents: a book without any gives an empty list whatever links are
  // passed.
  EXPECT_TRUE(IncidentService::get_incidents(c(), "u1", "none", links, false)->empty());
  EXPECT_EQ(IncidentService::get_incidents(c(), "nokey", "b1", links, false).error().message(),
            "No encryption key for user nokey");
}

TEST_F(PlotStory, PlotPointsCarryTheLinksThatNameThem) {
  // No incident in1 is ever added in this test, so a plot point can be stored with a link to an
  // incident that doesn't exist.
  store.ok("add_plot_point",
           R"({"data":{"bookId":"b1","name":"Midpoint","incidentId":"in1","plotId":"pp1"}})");
  // An empty plotId counts as a given id, so no UUID is made and the row is stored under the empty
  // id.
  store.ok("add_plot_point", R"({"data":{"bookId":"b1","name":"Climax","incidentId":"","plotId":""}})");
  // Ids are matched exactly: l4 names "PP1" and must not be listed under pp1. The act plays no
  // part, as l1 and l3 have different acts and both are expected.
  const std::vector<ActChapter> links = {
      link("l1", std::nullopt, "pp1", 3), link("l2", "in1", std::nullopt, 3),
      link("l3", std::nullopt, "pp1", 1), link("l4", std::nullopt, "PP1", 3)};
  auto points = PlotPointService::get_plot_points(c(), "u1", "b1", links, false);
  ASSERT_TRUE(points) << points.error().message();
  ASSERT_EQ(points->size(), 2u);
  const auto& mid = (*points)[0];
  EXPECT_EQ(mid.title, "Midpoint");
  EXPECT_EQ(mid.summary, "");  // NULL summary
  // Comparing the optional with a text holds only if a value is present and equal, so no separate
  // check for presence is needed.
  EXPECT_EQ(mid.linked_incident_id, "in1");
  ASSERT_EQ(mid.chapters->size(), 2u);
  EXPECT_EQ((*mid.chapters)[0].chapter_info_id, "l1");
  EXPECT_EQ((*mid.chapters)[1].chapter_info_id, "l3");
  // An empty given id and an empty linked incident are kept as present, empty texts.
  EXPECT_EQ(rec::to_json((*points)[1]),
            R"({"plotPointId":"","title":"Climax","summary":"","linkedIncidentId":"","chapters":[]})");
  // The sync read keeps the NULL summary absent.
  auto rows = PlotPointRepository::get_book_plot_points(c(), "u1", "b1", false).value();
  // The repository passes the NULL on, while the service above turned the same column into an
  // empty text.
  EXPECT_FALSE(rows[0].summary);

  // The row is found by its empty id. Its link changes from an empty text to NULL, which must now
  // come out as null in the JSON where "" stood before.
  ASSERT_TRUE(db::execute(c(), "UPDATE book_plot_points SET linked_incident_id=NULL, title='' "
                               "WHERE plot_point_id=''"));
  points = PlotPointService::get_plot_points(c(), "u1", "b1", {}, false);
  EXPECT_EQ(rec::to_json((*points)[1]),
            R"({"plotPointId":"","title":"","summary":"","linkedIncidentId":null,"chapters":[]})");
  // A title that is neither empty nor made by the cipher has to fail the whole list.
  ASSERT_TRUE(db::execute(c(), "UPDATE book_plot_points SET title='x:y' WHERE plot_point_id='pp1'"));
  EXPECT_EQ(PlotPointService::get_plot_points(c(), "u1", "b1", {}, false).error().kind(),
            ErrorKind::Encryption);
  EXPECT_EQ(PlotPointService::get_plot_points(c(), "nokey", "b1", {}, false).error().message(),
            "No encryption key for user nokey");
}

TEST_F(PlotStory, RemovingAnElementTakesItsChapterLinksAlong) {
  store.ok("add_incident", R"({"data":{"bookId":"b1","name":"x","incidentId":"in1"}})");
  store.ok("add_plot_point", R"({"data":["b1","y","in1","pp1"]})");
  ASSERT_TRUE(db::execute(c(), "INSERT INTO book_chapters (chapter_id, book_id, author_id, title) "
                               "VALUES ('ch1', 'b1', 'u1', 't')"));
  // One link names just the incident and the other just the plot point, so each removal has a link
  // of its own to take away.
  ASSERT_TRUE(db::execute(c(), "INSERT INTO book_chapter_infos (chapter_info_id, chapter_id, act_id, "
                               "incident_id, plot_point_id, book_id, author_id) VALUES "
                               "('l1','ch1',2,'in1',NULL,'b1','u1'), ('l2','ch1',3,NULL,'pp1','b1','u1')"));
  store.ok("remove_incident", R"({"data":["b1","in1",1]})");
  store.ok("remove_plot_point", R"({"data":["pp1","b1",1]})");
  // If one of the two removals left its link behind, the count would be 1.
  EXPECT_EQ(db::query_one(c(), "SELECT COUNT(*) FROM book_chapter_infos",
                          [](db::Row& r) { return r.i64(0); }).value(),
            0);
}

// No store is needed here, since the records are read from and written to plain JSON.
TEST(PlotRecords, StoryRecordsReadTheirObjectAndArrayForms) {
  struct Case {
    std::string json, error;
  };
  // An object may leave out chapters or set it to null, but an array must have all 4 elements. The
  // errors also reach into nested links, as in the one that lacks its chapterId.
  const std::vector<Case> incidents = {
      {R"({"incidentId":"i","title":"t","summary":"s"})", ""},
      {R"({"incidentId":"i","title":"t","summary":"s","chapters":null})", ""},
      {R"(["i","t","s",[["l","c","t",1,2,null,null,"s","g"]]])", ""},
      {R"(["i","t","s"])", "invalid length 3, expected struct IncidentProps with 4 elements"},
      {R"({"incidentId":"i","title":"t","summary":"s","chapters":{}})",
       "invalid type: map, expected a sequence"},
      {R"({"incidentId":"i","title":"t","summary":null})", "invalid type: null, expected a string"},
      {R"({"incidentId":"i","title":"t","summary":"s","chapters":[{"chapterInfoId":"l"}]})",
       "missing field `chapterId`"},
      {R"(5)", "invalid type: integer `5`, expected struct IncidentProps"},
  };
  for (const auto& c : incidents) {
    auto r = rec::read<IncidentProps>(nlohmann::json::parse(c.json));
    // If a read succeeds where an error was expected, the empty text stands in for the message.
    // The comparison then fails normally, without asking a successful result for its error.
    if (c.error.empty()) EXPECT_TRUE(r) << c.json << ": " << r.error();
    else EXPECT_EQ(r ? "" : r.error(), c.error) << c.json;
  }
  // Both optional members are given as null, since the array form has to be complete.
  auto p = rec::read<PlotPointProps>(nlohmann::json::parse(R"(["p","t","s",null,null])"));
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->linked_incident_id);
  EXPECT_FALSE(p->chapters);
  // What is written reads back unchanged.
  PlotPointProps written{"p", "t", "", std::nullopt, std::vector<ActChapter>{}};
  std::string text = rec::to_json(written);
  EXPECT_EQ(text, R"({"plotPointId":"p","title":"t","summary":"","linkedIncidentId":null,"chapters":[]})");
  // The records are compared by their text: written, read and written again. The empty chapter
  // list must come back as [] and not turn into null.
  EXPECT_EQ(rec::to_json(rec::read<PlotPointProps>(nlohmann::json::parse(text)).value()), text);
}

}  // namespace
}  // namespace pennox::testing
