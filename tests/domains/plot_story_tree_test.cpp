// Plot elements added and removed through their commands, as the story tree then shows them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/test_store.h"

namespace pennox::testing {
namespace {

// Builds one book through the commands, reads its story, removes the elements one at a time and
// reads again. The steps depend on their order: the plot point and the first link name in1, and
// both links name ch1.
TEST(PlotStoryTree, AddedElementsAppearAndRemovedOnesLeaveWithTheirLinks) {
  TestStore store;
  store.sign_in();
  std::string book = store.ok("create_book", R"({"data":{"title":"Le Livre"}})");
  // The create_book reply goes in as it came, so it must already be a JSON value. A non-empty
  // `rest` has to start with its own comma.
  auto data = [&](const std::string& rest) { return R"({"data":{"bookId":)" + book + rest + "}}"; };
  store.ok("add_chapter", data(R"(,"title":"One","chapterOrder":1,"chapterId":"ch1")"));
  store.ok("add_issue", data(R"(,"name":"Who wrote it?","issueId":"is1")"));
  store.ok("add_incident", data(R"(,"name":"The letter","incidentId":"in1")"));
  store.ok("add_plot_point", data(R"(,"name":"The reply","incidentId":"in1","plotId":"pp1")"));
  // Each link names either an incident or a plot point and passes null for the other. The story
  // lists acts by position, so actId 2 is read back at acts[1] and actId 3 at acts[2].
  store.ok("add_chapter_information",
           data(R"(,"chapterId":"ch1","actId":2,"incidentId":"in1","plotId":null,"chapterInfoId":"l1")"));
  store.ok("add_chapter_information",
           data(R"(,"chapterId":"ch1","actId":3,"incidentId":null,"plotId":"pp1","chapterInfoId":"l2")"));

  auto story = [&] { return nlohmann::json::parse(store.ok("get_book_story", data(""))); };
  auto s = story();
  EXPECT_EQ(s["issues"].dump(), R"([{"id":"is1","name":"Who wrote it?"}])");
  // This reference and `point` look into `s`, so neither may be used once `s` is assigned again
  // after the first removal.
  const auto& incident = s["acts"][1]["incidents"][0];
  EXPECT_EQ(incident["incidentId"], "in1");
  EXPECT_EQ(incident["title"], "The letter");
  EXPECT_EQ(incident["summary"], "");
  ASSERT_EQ(incident["chapters"].size(), 1u);
  EXPECT_EQ(incident["chapters"][0]["chapterInfoId"], "l1");
  const auto& point = s["acts"][2]["plotPoints"][0];
  EXPECT_EQ(point["plotPointId"], "pp1");
  EXPECT_EQ(point["linkedIncidentId"], "in1");
  ASSERT_EQ(point["chapters"].size(), 1u);
  EXPECT_EQ(point["chapters"][0]["chapterInfoId"], "l2");

  store.ok("remove_incident", data(R"(,"incidentId":"in1","deletedAt":10)"));
  s = story();
  EXPECT_EQ(s["acts"][1]["incidents"].dump(), "[]");
  // The plot point keeps naming the removed incident; its own link stays.
  EXPECT_EQ(s["acts"][2]["plotPoints"][0]["linkedIncidentId"], "in1");
  EXPECT_EQ(s["acts"][2]["plotPoints"][0]["chapters"].size(), 1u);

  store.ok("remove_plot_point", R"({"data":{"plotId":"pp1","bookId":)" + book + R"(,"deletedAt":11}})");
  store.ok("remove_issue", data(R"(,"issueId":"is1","deletedAt":12)"));
  s = story();
  EXPECT_EQ(s["acts"][2]["plotPoints"].dump(), "[]");
  EXPECT_EQ(s["issues"].dump(), "[]");
  // Reading since 0 takes in the deletedAt values 10, 11 and 12. The comparison is exact, so it
  // fixes the order of removal and also fails if a chapter link left an entry of its own.
  auto removed = nlohmann::json::parse(store.ok("get_tombstones_since", R"({"since":0})"));
  std::vector<std::string> tables;
  for (const auto& t : removed) tables.push_back(t["table_name"]);
  EXPECT_EQ(tables, (std::vector<std::string>{"book_incidents", "book_plot_points", "book_issues"}));
}

}  // namespace
}  // namespace pennox::testing
