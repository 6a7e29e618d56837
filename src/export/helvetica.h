// The built-in Helvetica of every PDF reader: text put into its WinAnsiEncoding, and measured
// with the font's own advance widths (Adobe's Helvetica metrics).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pennox::export_::helvetica {

// The UTF-8 text (composed first, so that a letter typed with a combining accent shows as the
// accented letter) as WinAnsiEncoding bytes. Spaces of other widths become a space or a
// no-break space, zero-width characters and the soft hyphen vanish as they would on screen, a
// character the font lacks is printed as its compatibility decomposition when the font has that
// (the ligature "ﬁ" as "fi"), and any other character the font cannot show becomes "?". Line feeds are not expected: callers split
// lines first, and a control character prints as "?" like any other.
std::string encode(std::string_view utf8);

// Advance width of one encoded byte in thousandths of the font size.
int width(unsigned char code);

// Width of encoded text at the given size, in points.
double text_width(std::string_view encoded, double size_pt);

}  // namespace pennox::export_::helvetica
