// The clear text of a note's tag list: a compact JSON array of tag ids.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pennox::domains::note {

// ["id1","id2"], "[]" when empty.
std::string write_tag_list(const std::vector<std::string>& ids);
// The ids of a JSON array of strings with nothing but white space around it; none when the text
// is anything else.
std::optional<std::vector<std::string>> read_tag_list(std::string_view text);

}  // namespace pennox::domains::note
