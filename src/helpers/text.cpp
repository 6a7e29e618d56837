/*
 * Scans UTF-8 text byte by byte to find white space, split lists and turn chapter HTML into plain
 * text, and hands lower-casing to ICU only when a text is not pure ASCII. html_to_text is a chain
 * of passes, each building a new string from the last: tags go first through replace_tags and its
 * matchers, then entities, then line breaks and blanks, then the trim. The scanners look ahead
 * through byte_at and white_space_length_at, and no state outlives a call.
 */
#include "helpers/text.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstring>

namespace pennox::helpers {

namespace {

bool is_ascii_white_space(unsigned char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// Past the end this gives 0, which equals none of the characters the matchers look for, so they
// can test several bytes ahead on a text cut short, such as "<b", without a length check.
unsigned char byte_at(std::string_view s, size_t i) {
  return i < s.size() ? static_cast<unsigned char>(s[i]) : 0;
}

bool is_letter(std::string_view s, size_t i, char lower) {
  unsigned char c = byte_at(s, i);
  return c == static_cast<unsigned char>(lower) ||
         c == static_cast<unsigned char>(lower - 'a' + 'A');
}

// Case-insensitive "s" under Unicode simple case folding: s, S and U+017F (long s).
size_t s_length_at(std::string_view s, size_t i) {
  if (is_letter(s, i, 's')) return 1;
  if (byte_at(s, i) == 0xC5 && byte_at(s, i + 1) == 0xBF) return 2;
  return 0;
}

// Copies `s` to a new text with every non-overlapping match replaced, leftmost first. `match`
// gets the position of a "<" and returns the end of a match there, 0 for none, or npos when no
// match can follow anywhere (no ">" is left).
template <class Match>
std::string replace_tags(std::string_view s, std::string_view replacement, Match match) {
  std::string out;
  out.reserve(s.size());
  size_t copied = 0;
  size_t i = 0;
  while ((i = s.find('<', i)) != std::string_view::npos) {
    size_t end = match(s, i);
    // Stopping here keeps the pass linear: with no ">" left, each further "<p" would scan to the
    // end of the text again.
    if (end == std::string_view::npos) break;
    if (end == 0) {
      // `copied` stays where it is, so the unmatched "<" is kept as text; moving on by one byte
      // lets "<<p>" still match at its second "<".
      ++i;
      continue;
    }
    out.append(s.substr(copied, i - copied));
    out.append(replacement);
    copied = i = end;
  }
  out.append(s.substr(copied));
  return out;
}

// The end of "[^>]*>" from j: just past the next ">", or npos.
size_t through_next_gt(std::string_view s, size_t j) {
  size_t gt = s.find('>', j);
  return gt == std::string_view::npos ? gt : gt + 1;
}

// "</?p[^>]*>"
size_t match_paragraph_tag(std::string_view s, size_t i) {
  size_t j = i + 1;
  if (byte_at(s, j) == '/') ++j;
  if (!is_letter(s, j, 'p')) return 0;
  return through_next_gt(s, j + 1);
}

// "<br\s*/?>"
size_t match_break_tag(std::string_view s, size_t i) {
  if (!is_letter(s, i + 1, 'b') || !is_letter(s, i + 2, 'r')) return 0;
  size_t j = i + 3;
  while (size_t w = white_space_length_at(s, j)) j += w;
  // The slash has to touch the ">": "<br />" matches, while "<br / >" or a "<br" with attributes
  // gives 0 and stays in the text.
  if (byte_at(s, j) == '/') ++j;
  return byte_at(s, j) == '>' ? j + 1 : 0;
}

// "</?(span|h[1-6])[^>]*>"
size_t match_span_or_heading_tag(std::string_view s, size_t i) {
  size_t j = i + 1;
  if (byte_at(s, j) == '/') ++j;
  if (size_t sl = s_length_at(s, j)) {
    // A long s takes two bytes where s takes one, so the rest of the name is read from j + sl.
    size_t k = j + sl;
    if (is_letter(s, k, 'p') && is_letter(s, k + 1, 'a') && is_letter(s, k + 2, 'n')) {
      return through_next_gt(s, k + 3);
    }
  }
  if (is_letter(s, j, 'h') && byte_at(s, j + 1) >= '1' && byte_at(s, j + 1) <= '6') {
    return through_next_gt(s, j + 2);
  }
  return 0;
}

// `from` must not be empty: find would return the same i again and the loop would not end.
// Replaced text is not searched again, so "&amp;amp;" becomes "&amp;" in one pass.
std::string replace_all(std::string_view s, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(s.size());
  size_t copied = 0;
  size_t i = 0;
  while ((i = s.find(from, i)) != std::string_view::npos) {
    out.append(s.substr(copied, i - copied));
    out.append(to);
    copied = i = i + from.size();
  }
  out.append(s.substr(copied));
  return out;
}

// "\r?\n\s*\n" -> "\n": from a line break, the white space that follows up to its last line
// break (the greedy run backs off to it); without a further line break there is no match.
std::string collapse_blank_lines(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t copied = 0;
  size_t i = 0;
  size_t q;
  while ((q = s.find('\n', i)) != std::string_view::npos) {
    // The test q > i keeps s[q - 1] from reading before the text when it opens with a line break.
    size_t start = (q > i && s[q - 1] == '\r') ? q - 1 : q;
    size_t j = q + 1;
    size_t last_break = std::string_view::npos;
    // For "a\r\n \n\n  b" the run starts at 3, last_break ends at 5, and the result is "a\n  b":
    // the indent after the last break is kept.
    while (size_t w = white_space_length_at(s, j)) {
      if (s[j] == '\n') last_break = j;
      j += w;
    }
    if (last_break == std::string_view::npos) {
      // The white space just scanned holds no line break, so the search can resume after it
      // without missing a match or reading it twice.
      i = j;
      continue;
    }
    out.append(s.substr(copied, start - copied));
    out.push_back('\n');
    copied = i = last_break + 1;
  }
  out.append(s.substr(copied));
  return out;
}

// "[ \t]+" -> " "
std::string collapse_blanks(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    if (s[i] == ' ' || s[i] == '\t') {
      out.push_back(' ');
      while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    } else {
      out.push_back(s[i++]);
    }
  }
  return out;
}

}  // namespace

// white_space_length_at holds the same set in its UTF-8 form; a change to one needs the same
// change in the other.
bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

size_t white_space_length_at(std::string_view s, size_t i) {
  unsigned char c = byte_at(s, i);
  // This 0 at the end of the text is what stops the callers' loops that advance by the returned
  // length.
  if (i >= s.size()) return 0;
  if (c < 0x80) return is_ascii_white_space(c) ? 1 : 0;
  unsigned char c1 = byte_at(s, i + 1), c2 = byte_at(s, i + 2);
  switch (c) {
    case 0xC2:
      return (c1 == 0x85 || c1 == 0xA0) ? 2 : 0;  // U+0085, U+00A0
    case 0xE1:
      return (c1 == 0x9A && c2 == 0x80) ? 3 : 0;  // U+1680
    case 0xE2:
      if (c1 == 0x80) {  // U+2000..U+200A, U+2028, U+2029, U+202F
        return ((c2 >= 0x80 && c2 <= 0x8A) || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF) ? 3 : 0;
      }
      return (c1 == 0x81 && c2 == 0x9F) ? 3 : 0;  // U+205F
    case 0xE3:
      return (c1 == 0x80 && c2 == 0x80) ? 3 : 0;  // U+3000
    default:
      return 0;
  }
}

std::string_view trim_white_space(std::string_view s) {
  size_t begin = 0;
  while (size_t w = white_space_length_at(s, begin)) begin += w;
  size_t end = s.size();
  while (end > begin) {
    size_t w = 0;
    // Looks backwards for a character that ends exactly at `end`; white space takes at most 3
    // bytes in UTF-8. For "a" and U+3000 (E3 80 80), lengths 1 and 2 land on continuation bytes
    // and give 0, length 3 matches, and `end` goes from 4 to 1.
    for (size_t len = 1; len <= 3 && len <= end - begin; ++len) {
      if (white_space_length_at(s.substr(0, end), end - len) == len) {
        w = len;
        break;
      }
    }
    if (w == 0) break;
    end -= w;
  }
  return s.substr(begin, end - begin);
}

std::string to_lower_unicode(std::string_view s) {
  bool ascii = true;
  for (unsigned char c : s) {
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  }
  // For pure ASCII the root locale's mapping is just A-Z to a-z, so the conversion to UTF-16 and
  // back is spared.
  if (ascii) {
    std::string out(s);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string html_to_text(std::string_view html) {
  // Tags go before entities, so an escaped "&lt;p&gt;" ends up as the visible text "<p>" and not
  // as a line break. "<p>A</p><p>B</p>" becomes "\nA\n\nB\n", then "\nA\nB\n" once blank lines
  // collapse, and "A\nB" after the trim.
  std::string text = replace_tags(html, "\n", match_paragraph_tag);
  text = replace_tags(text, "\n", match_break_tag);
  text = replace_tags(text, "", match_span_or_heading_tag);
  text = replace_all(text, "&apos;", "'");
  text = replace_all(text, "&quot;", "\"");
  text = replace_all(text, "&amp;", "&");
  text = replace_all(text, "&lt;", "<");
  text = replace_all(text, "&gt;", ">");
  text = replace_all(text, "&#39;", "'");
  text = collapse_blank_lines(text);
  text = collapse_blanks(text);
  return std::string(trim_white_space(text));
}

// The lead byte carries the top bits and each following byte six more: U+00E9 gives C3 (0xC0 | 3)
// and A9 (0x80 | 0x29).
void append_utf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::vector<std::string> split_nonempty(std::string_view s, char sep, size_t most) {
  std::vector<std::string> out;
  for (size_t from = 0; from < s.size() && out.size() < most;) {
    // Without a further separator, find gives npos and min makes it the end of the text; `from`
    // then lies past the end and the loop stops. Empty pieces do not count towards `most`.
    size_t to = std::min(s.find(sep, from), s.size());
    if (to > from) out.emplace_back(s.substr(from, to - from));
    from = to + 1;
  }
  return out;
}

}  // namespace pennox::helpers
