// Reading from a value that is given away (moved texts and documents) reads exactly what reading
// from a kept value does, with the same messages.
#include <gtest/gtest.h>

#include "helpers/json_read.h"
#include "helpers/record.h"

namespace pennox::rec {
namespace {

// `note` may be absent while `id` and `n` may not, so one type gives both readable inputs and
// failing ones.
struct Leaf {
  std::string id;
  std::optional<std::string> note;
  int64_t n = 0;
  static constexpr std::string_view kRecordName = "Leaf";
  static constexpr auto fields() {
    return std::tuple{field("id", &Leaf::id), field("note", &Leaf::note), field("n", &Leaf::n)};
  }
};

// One field for each shape a moving read has to handle: a text, a free-form document, a list of
// records, a list of texts and an optional record.
struct Tree {
  std::string name;
  std::optional<Json> doc;
  std::vector<Leaf> leaves;
  std::vector<std::string> tags;
  std::optional<Leaf> first;
  static constexpr std::string_view kRecordName = "Tree";
  static constexpr auto fields() {
    return std::tuple{field("name", &Tree::name), field("doc", &Tree::doc),
                      field("leaves", &Tree::leaves), field("tags", &Tree::tags),
                      field("first", &Tree::first)};
  }
};

TEST(RecordReader, MovingReadMatchesCopyingRead) {
  // Some inputs fail only after earlier parts were read: the third reads leaf `l1` before it meets
  // `note` 5 in `l2`, and the fourth reads tag `a` before the number 1. The message must be the
  // same even when those parts have already been moved out.
  const std::vector<std::string_view> inputs = {
      R"({"name":"Élise","doc":{"b":[1,{"z":"x","a":null}],"a":"long text that is moved"},"leaves":[{"id":"l1","note":"n","n":1},["l2",null,-2]],"tags":["a","b"],"first":{"id":"f","n":3}})",
      R"(["t",null,[],[],null])",
      R"({"name":"t","leaves":[{"id":"l1","n":1},{"id":"l2","note":5,"n":2}],"tags":[]})",
      R"({"name":"t","leaves":[],"tags":["a",1]})",
      R"({"leaves":[],"tags":[]})",
      R"({"name":"t","leaves":[["l",null]],"tags":[]})",
      R"("tree")",
  };
  for (auto text : inputs) {
    const Json kept = *json::parse(text);
    auto copied = read<Tree>(kept);
    // `Json(kept)` is a temporary copy, so this call gets a value it may empty, while the call
    // above gets a const one it has to copy from.
    auto moved = read<Tree>(Json(kept));
    ASSERT_EQ(copied.has_value(), moved.has_value()) << text;
    if (copied)
      EXPECT_EQ(to_json(*moved), to_json(*copied)) << text;
    else
      EXPECT_EQ(moved.error(), copied.error()) << text;
    EXPECT_EQ(kept, *json::parse(text)) << "a kept value is left as it was";
  }
}

}  // namespace
}  // namespace pennox::rec
