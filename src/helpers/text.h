// Text helpers shared by the services: Unicode white space and lower-casing, and the plain text
// of a chapter's HTML for the book export.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace pennox::helpers {

// The Unicode White_Space property: tab, LF, VT, FF, CR, space, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_white_space(char32_t c);
// The byte length of the white-space character that starts at s[i] in UTF-8, or 0.
size_t white_space_length_at(std::string_view s, size_t i);
// `s` without white space at either end.
std::string_view trim_white_space(std::string_view s);
// Full Unicode lower-case mapping (root locale, final-sigma rule). Bad UTF-8 becomes U+FFFD.
std::string to_lower_unicode(std::string_view s);
// Appends the UTF-8 form of a code point; a surrogate or a value beyond U+10FFFF, which UTF-8
// cannot carry, is written as U+FFFD.
void append_utf8(std::string& out, char32_t cp);
// The pieces of `s` between `sep`, empty ones left out, at most `most` of them (the first ones).
std::vector<std::string> split_nonempty(std::string_view s, char sep,
                                        size_t most = std::numeric_limits<size_t>::max());

// The plain text of a chapter's HTML, in this order: paragraph tags (any tag "<p..." or
// "</p...") and line-break tags "<br>", "<br/>", "<br />" become a line break; span and h1..h6
// tags are removed (their content stays); &apos; &quot; &amp; &lt; &gt; &#39; are decoded one
// after the other over the whole text (so "&amp;lt;" gives "<"); each line break followed by
// blank or white-space-only lines up to a further line break (an optional CR before the first)
// becomes one line break; runs of spaces and tabs become one space; white space is trimmed at
// both ends. Tag names match in any case; white space is the White_Space property. Other tags
// and references stay as they are. Linear time, no recursion.
std::string html_to_text(std::string_view html);

}  // namespace pennox::helpers
