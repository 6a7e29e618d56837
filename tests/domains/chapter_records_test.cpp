// The chapter records as the story plan reads them and the chapter commands write them.
#include <gtest/gtest.h>

#include "domains/chapter/records.h"
#include "helpers/json_read.h"

namespace pennox::domains::chapter {
namespace {

// Turns a read into one comparable string: "<ok>" on success, otherwise the error text. The parse
// result is dereferenced unchecked, so the text must be valid JSON; only the reading into T may
// fail.
template <class T>
std::string read_error(std::string_view text) {
  auto r = rec::read<T>(*json::parse(text));
  return r ? std::string("<ok>") : r.error();
}

TEST(ChapterRecords, ActChapterReading) {
  struct Case {
    std::string_view json, error;
  };
  // In object form the incident and plot point may be left out, but the goal may not. In array
  // form position decides, so all nine elements are needed, with null holding the place of a
  // missing incident; eight or ten are refused. A float is refused for an integer even when whole,
  // as 3.0 is.
  const std::vector<Case> cases = {
      {R"({"chapterInfoId":"l","chapterId":"c","title":"t","chapterOrder":-1,"actId":2,"summary":"","goal":""})",
       "<ok>"},
      {R"({"chapterInfoId":"l","chapterId":"c","title":"t","chapterOrder":1,"actId":2,"summary":""})",
       "missing field `goal`"},
      {R"({"chapterInfoId":5,"chapterId":"c","title":"t","chapterOrder":1,"actId":2,"summary":"","goal":""})",
       "invalid type: integer `5`, expected a string"},
      {R"({"chapterInfoId":"l","chapterId":"c","title":"t","chapterOrder":3.0,"actId":2,"summary":"","goal":""})",
       "invalid type: floating point `3.0`, expected i64"},
      {R"(["l","c","t",1,2,null,"p","s","g"])", "<ok>"},
      {R"(["l","c","t",1,2,null,"p","s"])",
       "invalid length 8, expected struct ActChapter with 9 elements"},
      {R"(["l","c","t",1,2,null,"p","s","g",0])",
       "invalid length 10, expected fewer elements in array"},
      {R"("l")", "invalid type: string \"l\", expected struct ActChapter"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<ActChapter>(c.json), c.error) << c.json;

  auto read = rec::read<ActChapter>(*json::parse(
      R"({"chapterInfoId":"l","chapterId":"c","title":"t","chapterOrder":-1,"actId":2,"summary":"s","goal":"g"})"));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->incident_id, std::nullopt);
  EXPECT_EQ(read->plot_point_id, std::nullopt);
  EXPECT_EQ(read->chapter_order, -1);
}

TEST(ChapterRecords, ChapterPropsIsReadWithoutItsContent) {
  // The content here has the wrong shape and x is unknown, yet the read succeeds because neither
  // key is looked at. An array has no keys to skip by, so a fourth element is refused below, even
  // a null.
  auto r = rec::read<ChapterPropsInput>(*json::parse(
      R"({"chapterId":"c","title":"t","chapterOrder":2,"chapterContent":{"version":"bad"},"x":1})"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->chapter_id, "c");
  EXPECT_EQ(r->chapter_order, 2);
  EXPECT_EQ(read_error<ChapterPropsInput>(R"(["c","t",2])"), "<ok>");
  EXPECT_EQ(read_error<ChapterPropsInput>(R"(["c","t",2,null])"),
            "invalid length 4, expected fewer elements in array");
  EXPECT_EQ(read_error<ChapterPropsInput>(R"(["c","t"])"),
            "invalid length 2, expected struct ChapterProps with 3 elements");
  EXPECT_EQ(read_error<ChapterPropsInput>("7"),
            "invalid type: integer `7`, expected struct ChapterProps");
}

TEST(ChapterRecords, WrittenInDeclarationOrderWithNulls) {
  // A missing content is written as an explicit null and the key is kept.
  ChapterProps listed{"c", "T", 3, std::nullopt};
  EXPECT_EQ(rec::to_json(listed),
            R"({"chapterId":"c","title":"T","chapterOrder":3,"chapterContent":null})");
  // The content is itself JSON held in a string, so its quotes come out escaped and it is not
  // nested as an object.
  ChapterProps opened{"c", "T", 3, ChapterContent{2, "{\"a\":1}", 10}};
  EXPECT_EQ(
      rec::to_json(opened),
      R"({"chapterId":"c","title":"T","chapterOrder":3,"chapterContent":{"version":2,"content":"{\"a\":1}","wordsCount":10}})");
  // The initialiser follows the order of the fields, which is also the order of the keys in the
  // JSON; moving a field would change both.
  ActChapter link{"l", "c", "T", 1, 4, std::nullopt, "p", "", ""};
  EXPECT_EQ(
      rec::to_json(link),
      R"({"chapterInfoId":"l","chapterId":"c","title":"T","chapterOrder":1,"actId":4,"incidentId":null,"plotPointId":"p","summary":"","goal":""})");
}

}  // namespace
}  // namespace pennox::domains::chapter
