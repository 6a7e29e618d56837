#include "domains/spell/tag_list.h"

#include <optional>

#include "helpers/json_read.h"
#include "helpers/record.h"

namespace pennox::domains::spell {

namespace {

bool is_json_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The list as this system writes it (plain texts, no escapes), read without building a JSON
// document; none when the text holds anything else, which the full parser then decides on.
std::optional<std::vector<std::string>> read_plain_list(std::string_view s) {
  size_t i = 0;
  auto skip = [&] {
    while (i < s.size() && is_json_space(s[i])) ++i;
  };
  skip();
  if (i == s.size() || s[i] != '[') return std::nullopt;
  ++i;
  skip();
  std::vector<std::string> ids;
  if (i < s.size() && s[i] == ']') {
    ++i;
  } else {
    while (true) {
      if (i == s.size() || s[i] != '"') return std::nullopt;
      size_t start = ++i;
      while (i < s.size() && s[i] != '"') {
        if (s[i] == '\\' || static_cast<unsigned char>(s[i]) < 0x20) return std::nullopt;
        ++i;
      }
      if (i == s.size()) return std::nullopt;
      ids.emplace_back(s.substr(start, i - start));
      ++i;
      skip();
      if (i < s.size() && s[i] == ',') {
        ++i;
        skip();
        continue;
      }
      if (i < s.size() && s[i] == ']') {
        ++i;
        break;
      }
      return std::nullopt;
    }
  }
  skip();
  if (i != s.size()) return std::nullopt;
  return ids;
}

}  // namespace

std::string write_tag_list(const std::vector<std::string>& ids) {
  return rec::to_json(ids);
}

std::vector<std::string> read_tag_list(std::string_view clear_text) {
  if (auto plain = read_plain_list(clear_text)) return std::move(*plain);
  auto parsed = json::parse(clear_text);
  if (!parsed) return {};
  auto ids = rec::read<std::vector<std::string>>(std::move(*parsed));
  if (!ids) return {};
  return std::move(*ids);
}

}  // namespace pennox::domains::spell
