// The answer of get_book_tags: the four tag lists the chapter editor offers.
#pragma once

#include <string>
#include <vector>

#include "helpers/record.h"

namespace pennox::domains::book_tags {

// One offered thing: its name in clear as the label, its id as the value.
struct TagOption {
  std::string label;
  std::string value;
  static constexpr std::string_view kRecordName = "TagOption";
  static constexpr auto fields() {
    return std::tuple{rec::field("label", &TagOption::label),
                      rec::field("value", &TagOption::value)};
  }
};

struct BookTags {
  std::vector<TagOption> characters;
  std::vector<TagOption> locations;
  std::vector<TagOption> objects;  // the book's spells
  std::vector<TagOption> world_elements;
  static constexpr std::string_view kRecordName = "BookTags";
  static constexpr auto fields() {
    return std::tuple{rec::field("characters", &BookTags::characters),
                      rec::field("locations", &BookTags::locations),
                      rec::field("objects", &BookTags::objects),
                      rec::field("worldElements", &BookTags::world_elements)};
  }
};

}  // namespace pennox::domains::book_tags
