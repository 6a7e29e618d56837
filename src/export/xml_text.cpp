/*
 * Decodes UTF-8 one code point at a time and writes text as escaped XML. append_xml_escaped deals
 * with ASCII bytes itself and passes other lead bytes to next_code_point, which moves the shared
 * index on. What is_xml_char refuses comes out as U+FFFD.
 */
#include "export/xml_text.h"

#include "helpers/text.h"

namespace pennox::export_ {

// Needs i < s.size(): the first byte is read without a check.
char32_t next_code_point(std::string_view s, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  size_t len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return kReplacementChar;
  }
  if (i + len > s.size()) {
    ++i;
    return kReplacementChar;
  }
  for (size_t k = 1; k < len; ++k) {
    const unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) {
      // Skips one byte, not len, so the byte that broke the sequence is read again: C3 41 gives
      // U+FFFD, then "A".
      ++i;
      return kReplacementChar;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // min catches overlong forms: C1 81 decodes to 0x41, below the two-byte minimum 0x80.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kReplacementChar;
  }
  i += len;
  return cp;
}

bool is_xml_char(char32_t cp) {
  if (cp < 0x20) return cp == 0x09 || cp == 0x0A || cp == 0x0D;
  if (cp >= 0xD800 && cp <= 0xDFFF) return false;
  return cp != 0xFFFE && cp != 0xFFFF && cp <= 0x10FFFF;
}

void append_xml_escaped(std::string& out, std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      switch (c) {
        case '&':
          out += "&amp;";
          break;
        case '<':
          out += "&lt;";
          break;
        case '>':
          out += "&gt;";
          break;
        case '"':
          out += "&quot;";
          break;
        default:
          if (is_xml_char(c)) {
            out += static_cast<char>(c);
          } else {
            helpers::append_utf8(out, kReplacementChar);
          }
      }
      continue;
    }
    const size_t start = i;
    const char32_t cp = next_code_point(text, i);
    // U+FFFD may stand for a malformed byte, so the source bytes are copied only for other
    // results. A genuine U+FFFD in the text is simply written anew.
    if (cp != kReplacementChar && is_xml_char(cp)) {
      out.append(text.substr(start, i - start));
    } else {
      helpers::append_utf8(out, kReplacementChar);
    }
  }
}

std::string xml_escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  append_xml_escaped(out, text);
  return out;
}

}  // namespace pennox::export_
