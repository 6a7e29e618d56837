// UTF-8 walking and XML escaping shared by the DOCX and EPUB writers. Text from the document may
// hold anything; what XML 1.0 cannot carry never reaches a file.
#pragma once

#include <string>
#include <string_view>

namespace pennox::export_ {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// The code point starting at byte i, advancing i past it. A malformed or overlong sequence, a
// surrogate or a value beyond U+10FFFF gives U+FFFD and advances by one byte.
char32_t next_code_point(std::string_view s, size_t& i);

// Whether XML 1.0 allows the character in a document (tab, line feed and carriage return are
// the only controls it takes).
bool is_xml_char(char32_t cp);

// Appends text as character data or a double-quoted attribute value: & < > " escaped, malformed
// UTF-8 and characters XML cannot carry written as U+FFFD.
void append_xml_escaped(std::string& out, std::string_view text);
std::string xml_escaped(std::string_view text);

}  // namespace pennox::export_
