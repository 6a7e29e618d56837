/*
 * Admits an address by a pattern on its start, then returns it unchanged unless it is a mailto
 * address, which is rebuilt field by field from a fixed list. Field names are decoded for the
 * comparison only; kept fields go out as written, apart from their question marks.
 */
#include "shell/core/opener.h"

#include <array>
#include <cctype>
#include <regex>
#include <string>

namespace pennox::shell {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A field name as the mail program reads it: percent-decoded, case-insensitive.
std::string field_name(std::string_view raw) {
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    // An escape needs two hex digits: s%55bject gives 0x55, 'U', lowered to 'u', so it compares as
    // subject. A broken escape stays literal.
    if (raw[i] == '%' && i + 2 < raw.size()) {
      int hi = hex_value(raw[i + 1]), lo = hex_value(raw[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(std::tolower(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(raw[i])));
  }
  return out;
}

bool kept_field(std::string_view name) {
  static constexpr std::array<std::string_view, 4> kKept = {"subject", "body", "cc", "bcc"};
  for (auto k : kKept)
    if (name == k) return true;
  return false;
}

// For example, mailto:ab?attach=f&cc=x?y#z becomes mailto:ab?cc=x%3Fy.
std::string mailto_target(std::string_view url) {
  // No fragment in a mail address; whatever follows a '#' is not handed on.
  url = url.substr(0, url.find('#'));
  size_t q = url.find('?');
  std::string out(url.substr(0, q));
  if (q == std::string_view::npos) return out;
  std::string_view query = url.substr(q + 1);
  // Turns to '&' only once a field is kept, so dropping the first field still leaves the next one
  // after '?'.
  char sep = '?';
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view field = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (!kept_field(field_name(field.substr(0, field.find('='))))) continue;
    out += sep;
    sep = '&';
    // A second '?' inside a value would start a new field list for some readers.
    for (char c : field) out += c == '?' ? std::string("%3F") : std::string(1, c);
  }
  return out;
}

}  // namespace

bool opener_allows(std::string_view url) {
  // The final .+ needs one character beyond \w+: tel:1 is refused, while tel:12 passes by
  // backtracking.
  static const std::regex kPattern(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
  return std::regex_search(std::string(url), kPattern);
}

std::optional<std::string> opener_target(std::string_view url) {
  if (!opener_allows(url)) return std::nullopt;
  if (url.starts_with("mailto:")) return mailto_target(url);
  return std::string(url);
}

}  // namespace pennox::shell
