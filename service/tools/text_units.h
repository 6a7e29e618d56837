// Offsets between the encodings the tools meet: Grammalecte counts code points, ICU and the
// editor count UTF-16 units, our strings are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pennox::service::tools {

// For each code point index i of utf8 (0..count), the UTF-16 offset where it starts: a code point
// above U+FFFF takes two units. The text must be valid UTF-8 (as every parsed JSON text is).
std::vector<uint32_t> utf16_offsets_of_code_points(std::string_view utf8);

// The lines of a text split at line feeds (a trailing line feed gives a last, empty line).
std::vector<std::string_view> split_lines(std::string_view text);

// The text with surrounding white space (ASCII) removed.
std::string_view trim_ascii(std::string_view s);

// Trimmed of Unicode white space and lower-cased (full Unicode).
std::string lower_trimmed(std::string_view s);

}  // namespace pennox::service::tools
