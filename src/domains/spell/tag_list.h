// A spell's tag list: the tag ids kept, encrypted, in the spell's `tags` column as the compact
// JSON array of their texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pennox::domains::spell {

// ["t1","t2"], [] for an empty list; order and repeats kept.
std::string write_tag_list(const std::vector<std::string>& ids);
// The ids of a clear text that is a JSON array of strings (white space around it allowed);
// any other text reads as the empty list.
std::vector<std::string> read_tag_list(std::string_view clear_text);

}  // namespace pennox::domains::spell
