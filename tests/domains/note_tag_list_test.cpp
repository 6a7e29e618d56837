// A note's tag list text: written compactly, and read only when it is a JSON array of strings.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "domains/note/tag_list.h"

namespace pennox::domains::note {
namespace {

// What a full JSON reader makes of the text.
std::optional<std::vector<std::string>> reference(const std::string& text) {
  auto doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& e : doc) {
    if (!e.is_string()) return std::nullopt;
    out.push_back(e.get<std::string>());
  }
  return out;
}

TEST(NoteTagList, ReadsExactlyWhatAJsonReaderReads) {
  const std::vector<std::string> texts = {
      "[]", " [ ] ", R"(["a"])", R"(["a","b","a"])", "\t[\"a\" ,\r\n \"b\" ]\n", R"([""])",
      R"(["a",])", "[,]", R"(["a")", R"(["a"]x)", R"(["a"][])", R"(["\u00e9"])", R"(["é"])",
      R"(["a\"b"])", R"(["a\\"])", "[\"tab\there\"]", "[1]", R"(["a",2])", "{}", "", "null",
      R"("a")", R"([["a"]])", R"(["a" "b"])", "[\"\xff\"]",
  };
  for (const auto& t : texts) EXPECT_EQ(read_tag_list(t), reference(t)) << t;
  EXPECT_EQ(*read_tag_list(R"(["\u00e9\n"])"), std::vector<std::string>{"é\n"});
}

TEST(NoteTagList, WritesCompactly) {
  EXPECT_EQ(write_tag_list({}), "[]");
  EXPECT_EQ(write_tag_list({"a", "b\"c"}), R"(["a","b\"c"])");
}

}  // namespace
}  // namespace pennox::domains::note
