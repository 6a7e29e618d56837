#include "domains/note/tag_list.h"

#include "helpers/json_read.h"
#include "helpers/record.h"

namespace pennox::domains::note {

std::string write_tag_list(const std::vector<std::string>& ids) { return rec::to_json(ids); }

std::optional<std::vector<std::string>> read_tag_list(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed) return std::nullopt;
  auto ids = rec::read<std::vector<std::string>>(std::move(*parsed));
  if (!ids) return std::nullopt;
  return std::move(*ids);
}

}  // namespace pennox::domains::note
