/*
 * Helpers that map code points to UTF-16 offsets, split lines, trim and lower-case; split_lines
 * and trim_ascii return views, so the caller's text must outlive them.
 */
#include "service/tools/text_units.h"

#include "helpers/text.h"

namespace pennox::service::tools {

std::vector<uint32_t> utf16_offsets_of_code_points(std::string_view utf8) {
  std::vector<uint32_t> out;
  // There are at most as many code points as bytes, plus the closing entry, so the vector never
  // grows again.
  out.reserve(utf8.size() + 1);
  uint32_t units = 0;
  for (size_t i = 0; i < utf8.size();) {
    auto b = static_cast<unsigned char>(utf8[i]);
    // The lead byte alone gives the sequence's length.
    size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : 4;
    out.push_back(units);
    units += len == 4 ? 2 : 1;
    i += len;
  }
  // The closing entry makes an end offset valid too: "a😀b" gives 0, 1, 3, 4.
  out.push_back(units);
  return out;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      // Empty text therefore gives one empty line, never an empty list.
      lines.push_back(text.substr(start));
      return lines;
    }
    // A carriage return before the line feed stays in the line.
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
}

std::string_view trim_ascii(std::string_view s) {
  constexpr std::string_view kBlank = " \t\r\n\f\v";
  size_t a = s.find_first_not_of(kBlank);
  if (a == std::string_view::npos) return {};
  size_t b = s.find_last_not_of(kBlank);
  return s.substr(a, b - a + 1);
}

std::string lower_trimmed(std::string_view s) {
  return helpers::to_lower_unicode(helpers::trim_white_space(s));
}

}  // namespace pennox::service::tools
