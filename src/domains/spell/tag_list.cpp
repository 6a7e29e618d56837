#include "domains/spell/tag_list.h"

#include "helpers/json_read.h"
#include "helpers/record.h"

namespace pennox::domains::spell {

std::string write_tag_list(const std::vector<std::string>& ids) { return rec::to_json(ids); }

std::vector<std::string> read_tag_list(std::string_view clear_text) {
  auto parsed = json::parse(clear_text);
  if (!parsed) return {};
  auto ids = rec::read<std::vector<std::string>>(std::move(*parsed));
  if (!ids) return {};
  return std::move(*ids);
}

}  // namespace pennox::domains::spell
