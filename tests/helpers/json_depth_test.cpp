// Documents from outside may be nested to any depth: parsing, writing and the depth check work
// without recursion, and the strict file parser holds nesting to json::kMaxDepth.
#include <gtest/gtest.h>

#include "helpers/json_read.h"
#include "helpers/json_writer.h"

namespace pennox::json {
namespace {

// `inner` sits in the deepest array. Left empty, depth 3 gives `[[[]]]`, so the number of
// containers is exactly `depth`, which the limit checks below count on.
std::string nested_arrays(size_t depth, std::string_view inner = "") {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

// The innermost value is the number 1, so depth 2 gives `{"a":{"a":1}}` and `depth` counts the
// objects alone.
std::string nested_objects(size_t depth) {
  std::string s;
  for (size_t i = 0; i < depth; ++i) s += "{\"a\":";
  s += "1";
  s += std::string(depth, '}');
  return s;
}

TEST(JsonDepth, AHundredThousandLevelsParseWriteAndDropWithoutRecursion) {
  // Both texts have no white space and one key per object, so writing the parsed value must give
  // back the same bytes; any reordering or added space would fail the comparison.
  for (const std::string& text : {nested_arrays(100000, "1"), nested_objects(100000)}) {
    auto v = parse(text);
    ASSERT_TRUE(v);
    EXPECT_EQ(dump(*v), text);
    EXPECT_FALSE(nesting_within(*v));
    auto noted = parse_noting_repeats(text);
    ASSERT_TRUE(noted);
    EXPECT_EQ(dump(noted->value), text);
  }
}

TEST(JsonDepth, NestingIsCountedInContainersUpToTheLimit) {
  struct Case {
    std::string text;
    size_t limit;
    bool within;
  };
  // A bare scalar counts as zero containers and passes a limit of 0. In `{"a":[{"b":[]}],"c":1}`
  // the outer object, the array, the inner object and the empty array make four, so limit 4 holds
  // and limit 3 does not; the sibling `c` adds nothing.
  const std::vector<Case> cases = {
      {"1", 0, true},
      {"[]", 1, true},
      {"[[]]", 1, false},
      {R"({"a":[{"b":[]}],"c":1})", 4, true},
      {R"({"a":[{"b":[]}],"c":1})", 3, false},
      {nested_arrays(kMaxDepth), kMaxDepth, true},
      {nested_arrays(kMaxDepth + 1), kMaxDepth, false},
  };
  for (const auto& c : cases) EXPECT_EQ(nesting_within(*parse(c.text), c.limit), c.within) << c.text;
}

TEST(JsonDepth, TheStrictParserRefusesNestingBeyondTheLimit) {
  EXPECT_TRUE(parse_strict(nested_arrays(kMaxDepth)));
  auto deep = parse_strict(nested_arrays(kMaxDepth + 1));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().kind(), ErrorKind::Json);
  EXPECT_EQ(deep.error().message(), too_deep_text());
  // Twice the depth used above, this time through objects: the refusal must come back as an
  // ordinary error and not as an exhausted stack.
  EXPECT_FALSE(parse_strict(nested_objects(200000)));
}

TEST(JsonDepth, RepeatedKeysKeepTheLastValueAndAreNotedWhereTheyStand) {
  // The inner `pin` repeats before the outer `a` does, so the notes come in the order the repeats
  // are met in the text, not in key order or from the outside in.
  auto p = parse_noting_repeats(R"({"a":1,"x":{"pin":"1","pin":"2"},"a":[3]})");
  ASSERT_TRUE(p);
  EXPECT_EQ(dump(p->value), R"({"a":[3],"x":{"pin":"2"}})");
  ASSERT_EQ(p->repeated.size(), 2u);
  EXPECT_EQ(p->repeated[0].key, "pin");
  // Compared by address, not by content: the note must point at the very object held inside
  // `p->value`, and an equal copy elsewhere would fail.
  EXPECT_EQ(p->repeated[0].object, &p->value["x"].get_ref<const nlohmann::json::object_t&>());
  EXPECT_EQ(p->repeated[1].key, "a");
  EXPECT_EQ(p->repeated[1].object, &p->value.get_ref<const nlohmann::json::object_t&>());
  // The same document as nlohmann's own parser builds it, and the same errors.
  for (std::string_view text : {R"({"k":[1,2.5,-3,"s",null,true,{}],"e":[]})", "[1,]", "{", ""}) {
    auto mine = parse_noting_repeats(text);
    auto theirs = parse(text);
    ASSERT_EQ(bool(mine), bool(theirs)) << text;
    if (mine) EXPECT_EQ(mine->value, *theirs);
    else EXPECT_EQ(mine.error(), theirs.error());
  }
}

}  // namespace
}  // namespace pennox::json
