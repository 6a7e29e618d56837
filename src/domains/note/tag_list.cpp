#include "domains/note/tag_list.h"

#include "helpers/json_read.h"
#include "helpers/record.h"

namespace pennox::domains::note {

namespace {

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The lists this system writes hold plain ASCII ids: those are read here without building a JSON
// document. Anything else (an escape, a control or non-ASCII byte, a syntax this does not expect)
// answers none and goes to the general reader, so the outcome is the same either way.
std::optional<std::vector<std::string>> read_plain_list(std::string_view t) {
  size_t i = 0;
  auto skip = [&] {
    while (i < t.size() && is_json_space(t[i])) ++i;
  };
  skip();
  if (i == t.size() || t[i] != '[') return std::nullopt;
  ++i;
  skip();
  std::vector<std::string> ids;
  if (i < t.size() && t[i] == ']') {
    ++i;
  } else {
    while (true) {
      if (i == t.size() || t[i] != '"') return std::nullopt;
      size_t start = ++i;
      while (i < t.size() && t[i] != '"') {
        auto b = static_cast<unsigned char>(t[i]);
        if (b < 0x20 || b >= 0x80 || b == '\\') return std::nullopt;
        ++i;
      }
      if (i == t.size()) return std::nullopt;
      ids.emplace_back(t.substr(start, i - start));
      ++i;
      skip();
      if (i < t.size() && t[i] == ',') {
        ++i;
        skip();
        continue;
      }
      if (i < t.size() && t[i] == ']') {
        ++i;
        break;
      }
      return std::nullopt;
    }
  }
  skip();
  if (i != t.size()) return std::nullopt;
  return ids;
}

}  // namespace

std::string write_tag_list(const std::vector<std::string>& ids) { return rec::to_json(ids); }

std::optional<std::vector<std::string>> read_tag_list(std::string_view text) {
  if (auto plain = read_plain_list(text)) return plain;
  auto parsed = json::parse(text);
  if (!parsed) return std::nullopt;
  auto ids = rec::read<std::vector<std::string>>(std::move(*parsed));
  if (!ids) return std::nullopt;
  return std::move(*ids);
}

}  // namespace pennox::domains::note
