/*
 * Pins how records are read from JSON and written back, with the exact error texts. A record lists
 * its fields once in `fields()`; reading accepts an object or an array in that field order, and
 * writing always yields an object in that order. Most tests go through tables of input and
 * expected text, so a changed message or number form shows up as a plain string difference. The
 * last two tests leave records aside and cover the form of floating-point numbers and the refusal
 * of repeated keys.
 */
#include "helpers/record.h"

#include <gtest/gtest.h>

#include "helpers/json_read.h"

namespace pennox::rec {
namespace {

// The six-field shape the record rules are pinned on.
struct ActSummary {
  std::string act_sum_id;
  std::string book_id;
  std::string user_id;
  int64_t act_index = 0;
  int64_t last_update = 0;
  // The one field that may be missing or null in object form. The array form still needs a place
  // for it, as the length 5 case below shows.
  std::optional<std::string> summary;

  static constexpr std::string_view kRecordName = "BookActSummariesTable";
  static constexpr auto fields() {
    return std::tuple{field("act_sum_id", &ActSummary::act_sum_id),
                      field("book_id", &ActSummary::book_id),
                      field("user_id", &ActSummary::user_id),
                      field("act_index", &ActSummary::act_index),
                      field("last_update", &ActSummary::last_update),
                      field("summary", &ActSummary::summary)};
  }
};

// Adds what the flat record lacks: nested records, a list of texts, a free document and a boolean.
struct Holder {
  std::vector<ActSummary> acts;
  std::vector<std::string> names;
  std::optional<Json> content;
  bool enabled = false;
  static constexpr std::string_view kRecordName = "Holder";
  static constexpr auto fields() {
    return std::tuple{field("acts", &Holder::acts), field("names", &Holder::names),
                      field("content", &Holder::content), field("enabled", &Holder::enabled)};
  }
};

// Dereferences the result without a check, so the text given here must be valid JSON.
Json parse(std::string_view text) { return *json::parse(text); }

// Success turns into `<ok>`, so a case that wrongly reads well fails with a visible text instead
// of reaching for an error that is not there.
std::string read_error(std::string_view text) {
  auto r = read<ActSummary>(parse(text));
  return r ? std::string("<ok>") : r.error();
}

// The keys stand in field order with no white space, so the same text serves as input and as the
// expected output of the writer.
constexpr std::string_view kFull =
    R"({"act_sum_id":"a","book_id":"b","user_id":"u","act_index":1,"last_update":2,"summary":"s"})";

TEST(RecordReader, ObjectFormErrorsFollowKeyOrderThenFieldOrder) {
  struct Case {
    std::string_view json;
    std::string_view error;
  };
  // Present keys are read first, in the sorted order the JSON object keeps them: with `user_id` 1
  // and `act_index` true, the boolean is reported because `act_index` sorts earlier. Missing
  // fields are looked for only after that, in field order, so `{"summary":5}` gives the type error
  // and `{}` names `act_sum_id`. 9223372036854775808 is one above the largest i64, hence a wrong
  // value and not a wrong type. Keys that differ in case or spelling are ignored.
  const std::vector<Case> cases = {
      {"{}", "missing field `act_sum_id`"},
      {R"({"act_sum_id":"a","book_id":"b","user_id":"u","summary":null})",
       "missing field `act_index`"},
      {R"({"summary":5})", "invalid type: integer `5`, expected a string"},
      {R"({"act_sum_id":"a","book_id":"b","user_id":1,"act_index":true,"last_update":2})",
       "invalid type: boolean `true`, expected i64"},
      {R"({"act_sum_id":"a","book_id":"b","user_id":"u","act_index":2.0,"last_update":2})",
       "invalid type: floating point `2.0`, expected i64"},
      {R"({"act_sum_id":"a","book_id":"b","user_id":"u","act_index":9223372036854775808,"last_update":2})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"act_sum_id":"a","book_id":"b","user_id":"u","act_index":"3","last_update":2})",
       "invalid type: string \"3\", expected i64"},
      {R"({"act_sum_id":null})", "invalid type: null, expected a string"},
      {R"({"act_sum_id":[1]})", "invalid type: sequence, expected a string"},
      {R"({"act_sum_id":{}})", "invalid type: map, expected a string"},
      {R"({"act_sum_id":"a\"\\\t\n"})", "missing field `book_id`"},
      {R"({"Act_index":[],"actIndex":{},"act_sum_id":"a","book_id":"b","user_id":"u","last_update":1})",
       "missing field `act_index`"},
      {"[]", "invalid length 0, expected struct BookActSummariesTable with 6 elements"},
      {R"(["a","b","u",1,2])", "invalid length 5, expected struct BookActSummariesTable with 6 elements"},
      {R"(["a","b","u",1,2,null,7])", "invalid length 7, expected fewer elements in array"},
      {"[5]", "invalid type: integer `5`, expected a string"},
      {"12", "invalid type: integer `12`, expected struct BookActSummariesTable"},
      {"null", "invalid type: null, expected struct BookActSummariesTable"},
      {R"("x")", "invalid type: string \"x\", expected struct BookActSummariesTable"},
      {"false", "invalid type: boolean `false`, expected struct BookActSummariesTable"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error(c.json), c.error) << c.json;
}

TEST(RecordReader, AcceptsExtremesAbsentOptionalsAndLastRepeatedKey) {
  // `act_sum_id` appears twice and the later `a` wins. The index is the smallest i64, which must
  // not be rejected or wrapped, and an empty `book_id` is a value, not a missing field.
  auto r = read<ActSummary>(parse(
      R"({"act_sum_id":"x","act_sum_id":"a","book_id":"","user_id":"u","act_index":-9223372036854775808,"last_update":0})"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->act_sum_id, "a");
  EXPECT_EQ(r->book_id, "");
  EXPECT_EQ(r->act_index, INT64_MIN);
  EXPECT_FALSE(r->summary);

  // In array form the sixth place must be there even when it holds nothing, so null is written
  // out.
  auto arr = read<ActSummary>(parse(R"(["a","b","u",1,2,null])"));
  ASSERT_TRUE(arr) << arr.error();
  EXPECT_FALSE(arr->summary);
  EXPECT_EQ(arr->last_update, 2);
}

TEST(RecordWriter, WritesEveryKeyInFieldOrderWithAbsentAsNull) {
  // The input keys run backwards, so the expected text can only come from the order of `fields()`.
  auto r = read<ActSummary>(parse(R"({"summary":null,"last_update":2,"act_index":1,"user_id":"u","book_id":"b","act_sum_id":"a"})"));
  ASSERT_TRUE(r);
  EXPECT_EQ(to_json(*r),
            R"({"act_sum_id":"a","book_id":"b","user_id":"u","act_index":1,"last_update":2,"summary":null})");
  auto full = read<ActSummary>(parse(kFull));
  ASSERT_TRUE(full);
  EXPECT_EQ(to_json(*full), kFull);
}

TEST(RecordWriter, EscapesStringsExactly) {
  ActSummary a;
  // The length 16 counts bytes, and É takes two of them.
  a.act_sum_id = std::string("q\"b\\n\nc\x01\x1b\x7f\b\f\r\tÉ", 16);
  EXPECT_EQ(to_json(a).substr(0, 50),
            std::string(R"({"act_sum_id":"q\"b\\n\nc\u0001\u001b)") + "\x7f" + R"(\b\f\r\tÉ",)");
}

TEST(RecordReader, NestedArraysAndDocuments) {
  struct Case {
    std::string_view json;
    std::string_view result;  // written back, or the error
  };
  // Record keys keep field order, but the keys inside `content` come back sorted and `2e3` comes
  // back as `2000.0`. An act given as an array is written as an object. When two list elements are
  // bad, the first one decides the message.
  const std::vector<Case> cases = {
      {R"({"acts":[],"names":["a"],"content":{"z":1,"a":[1.5,2e3,null]},"enabled":true})",
       R"({"acts":[],"names":["a"],"content":{"a":[1.5,2000.0,null],"z":1},"enabled":true})"},
      {R"({"acts":[["a","b","u",1,2,"s"]],"names":[],"enabled":false})",
       R"({"acts":[{"act_sum_id":"a","book_id":"b","user_id":"u","act_index":1,"last_update":2,"summary":"s"}],"names":[],"content":null,"enabled":false})"},
      {R"({"acts":null,"names":[],"enabled":true})", "invalid type: null, expected a sequence"},
      {R"({"acts":[{"act_sum_id":"a"},5],"names":[],"enabled":true})",
       "missing field `book_id`"},
      {R"({"acts":[5],"names":[],"enabled":true})",
       "invalid type: integer `5`, expected struct BookActSummariesTable"},
      {R"({"acts":[],"names":[1],"enabled":true})", "invalid type: integer `1`, expected a string"},
      {R"({"acts":[],"names":[],"enabled":1})", "invalid type: integer `1`, expected a boolean"},
  };
  for (const auto& c : cases) {
    auto r = read<Holder>(parse(c.json));
    EXPECT_EQ(r ? to_json(*r) : r.error(), c.result) << c.json;
  }
}

TEST(JsonWriter, ShortestFloatForms) {
  struct Case {
    double v;
    std::string_view text;
  };
  // The cases sit on both sides of each switch of form: 0.00001 is plain but 9.9e-6 has an
  // exponent, and 9999999999999998.0 is plain but 1e16 is not. Whole numbers keep `.0`, so they
  // read back as floating point.
  const std::vector<Case> cases = {
      {0.0, "0.0"},      {1.0, "1.0"},         {0.25, "0.25"},         {0.00001, "0.00001"},
      {2000.0, "2000.0"}, {1e16, "1e+16"},      {1.5e-7, "1.5e-7"},     {-1.5, "-1.5"},
      {5e-324, "5e-324"}, {1.2345678901234568e+20, "1.2345678901234568e+20"},
      {9999999999999998.0, "9999999999999998.0"}, {0.1, "0.1"},        {123456.789, "123456.789"},
      {1e-5 * 0.99, "9.9e-6"},
  };
  for (const auto& c : cases) EXPECT_EQ(json::format_double(c.v), c.text) << c.text;
}

TEST(JsonRead, StrictParseRefusesRepeatedKeysAtAnyDepth) {
  EXPECT_TRUE(json::parse(R"({"a":1,"a":2})"));
  EXPECT_EQ((*json::parse(R"({"a":1,"a":2})"))["a"], 2);
  auto top = json::parse_strict(R"({"a":1,"a":2})");
  ASSERT_FALSE(top);
  EXPECT_EQ(top.error().message(), "duplicate field `a`");
  EXPECT_FALSE(json::parse_strict(R"({"x":{"b":1,"b":1}})"));
  // Repeats are counted per object, so the same key in two sibling objects is accepted.
  EXPECT_TRUE(json::parse_strict(R"({"x":{"b":1},"y":{"b":1}})"));
  EXPECT_EQ(json::parse("{").error().kind(), ErrorKind::Json);
}

}  // namespace
}  // namespace pennox::rec
