/*
 * Turns UTF-8 text into the bytes a PDF viewer shows with the built-in Helvetica, and measures
 * such bytes. Text is composed to NFC, then each code point is looked up on its own; one without a
 * code gets a second try through its compatibility decomposition before it ends as a question
 * mark. Measuring works on the encoded bytes, not on UTF-8, so text has to be encoded before its
 * width means anything. The functions share nothing but constant tables.
 */
#include "export/helvetica.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <array>

namespace pennox::export_::helvetica {
namespace {

// Helvetica's advance widths for WinAnsiEncoding codes 0-255 (codes without a glyph: 0 below 32,
// the space's width elsewhere; they are never written).
// clang-format off
constexpr std::array<uint16_t, 256> kWidths = {
      0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
      0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    278,  278,  355,  556,  556,  889,  667,  191,  333,  333,  389,  584,  278,  333,  278,  278,
    556,  556,  556,  556,  556,  556,  556,  556,  556,  556,  278,  278,  584,  584,  584,  556,
   1015,  667,  667,  722,  722,  667,  611,  778,  722,  278,  500,  667,  556,  833,  722,  778,
    667,  778,  722,  667,  611,  722,  667,  944,  667,  667,  611,  278,  278,  278,  469,  556,
    333,  556,  556,  500,  556,  556,  278,  556,  556,  222,  222,  500,  222,  833,  556,  556,
    556,  556,  333,  500,  278,  556,  500,  722,  500,  500,  500,  334,  260,  334,  584,  278,
    556,  278,  222,  556,  333, 1000,  556,  556,  333, 1000,  667,  333, 1000,  278,  611,  278,
    278,  222,  222,  333,  333,  350,  556, 1000,  333, 1000,  500,  333,  944,  278,  500,  667,
    278,  333,  556,  556,  556,  556,  260,  556,  333,  737,  370,  556,  584,  278,  737,  333,
    400,  584,  333,  333,  333,  556,  537,  278,  333,  333,  365,  556,  834,  834,  834,  611,
    667,  667,  667,  667,  667,  667, 1000,  722,  667,  667,  667,  667,  278,  278,  278,  278,
    722,  722,  778,  778,  778,  778,  778,  584,  778,  722,  722,  722,  722,  667,  667,  611,
    556,  556,  556,  556,  556,  556,  889,  500,  556,  556,  556,  556,  278,  278,  278,  278,
    556,  556,  556,  556,  556,  556,  556,  584,  611,  556,  556,  556,  556,  500,  556,  500,
};

// Code points of WinAnsiEncoding codes 0x80-0x9F (0: no character).
constexpr std::array<char16_t, 32> kHighCodes = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};
// clang-format on

constexpr int kNothing = -1;

// Gives the WinAnsi byte for a code point, kNothing for one that is dropped, or '?' for one the
// font lacks. A real question mark also gives '?', so callers compare the code point as well to
// tell the two apart.
int code_for(UChar32 cp) {
  if (cp >= 0x20 && cp < 0x7F) return static_cast<int>(cp);
  // Has to stand before the 0xA0-0xFF range, which would otherwise print it.
  if (cp == 0xAD) return kNothing;  // soft hyphen: shown only where a line is hyphenated
  if (cp >= 0xA0 && cp <= 0xFF) return static_cast<int>(cp);
  if (cp == '\t') return ' ';
  // The index is the distance from 0x80: U+2014 stands at index 23 and becomes 0x97. The test for
  // 0 keeps U+0000 from matching one of the empty slots.
  for (size_t k = 0; k < kHighCodes.size(); ++k)
    if (kHighCodes[k] != 0 && kHighCodes[k] == cp) return static_cast<int>(0x80 + k);
  switch (cp) {
    case 0x202F:  // narrow no-break space, before ; : ! ? and inside guillemets
    case 0x2007:  // figure space
      return 0xA0;
    case 0x2010:  // hyphen
    case 0x2011:  // non-breaking hyphen
      return '-';
    case 0x200B:  // zero-width space, joiners, word joiner, byte-order mark
    case 0x200C:
    case 0x200D:
    case 0x2060:
    case 0xFEFF:
      return kNothing;
    default:
      break;
  }
  // The figure space U+2007 lies in this range too, but the switch has already made it a no-break
  // space.
  if (cp >= 0x2000 && cp <= 0x200A) return ' ';
  return '?';
}

// A character the font lacks, by its compatibility decomposition (a ligature as its letters,
// a styled letter as the letter) when the font has all of that; else "?".
std::string compatibility_form(UChar32 cp) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  if (U_FAILURE(status)) return "?";
  icu::UnicodeString plain = nfkc->normalize(icu::UnicodeString(cp), status);
  if (U_FAILURE(status) || plain == icu::UnicodeString(cp)) return "?";
  std::string out;
  for (int32_t k = 0; k < plain.length(); k = plain.moveIndex32(k, 1)) {
    // One part without a code spoils the whole form, so no half-translated character is printed.
    // The ligature U+FB01 gives "fi", while U+2153 decomposes to 1, U+2044 and 3 and becomes a
    // single "?", because U+2044 has no code.
    const UChar32 part = plain.char32At(k);
    const int code = code_for(part);
    if (code == '?' && part != '?') return "?";
    if (code != kNothing) out += static_cast<char>(code);
  }
  return out;
}

}  // namespace

std::string encode(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  bool ascii = true;
  for (const char c : utf8) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) {
    // ASCII is already in composed form, so ICU is not needed here. For these values code_for
    // never returns kNothing, so the cast always gets a real byte: a tab becomes a space, other
    // control characters "?".
    for (const char c : utf8) out += static_cast<char>(code_for(static_cast<unsigned char>(c)));
    return out;
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  // Malformed UTF-8 reads as U+FFFD, which prints as "?".
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  // If the normalizer cannot be had or fails, the text goes on uncomposed instead of being lost.
  // Composed, e followed by U+0301 is the one byte 0xE9; uncomposed it would print as "e?".
  if (U_SUCCESS(status)) {
    icu::UnicodeString composed = nfc->normalize(text, status);
    if (U_SUCCESS(status)) text = std::move(composed);
  }
  // Steps by code point, so a surrogate pair is looked up once and not as two halves.
  for (int32_t k = 0; k < text.length(); k = text.moveIndex32(k, 1)) {
    const UChar32 cp = text.char32At(k);
    const int code = code_for(cp);
    if (code == '?' && cp != '?') {
      out += compatibility_form(cp);
      continue;
    }
    if (code != kNothing) out += static_cast<char>(code);
  }
  return out;
}

// The table has 256 entries, so no byte value can fall outside it.
int width(unsigned char code) {
  return kWidths[code];
}

double text_width(std::string_view encoded, double size_pt) {
  long total = 0;
  // The cast matters where char is signed: byte 0xE9 would otherwise be a negative index. "Hi" at
  // 12 pt adds 722 and 222 to 944, which gives 11.328 pt; no kerning is counted.
  for (const char c : encoded) total += kWidths[static_cast<unsigned char>(c)];
  return static_cast<double>(total) * size_pt / 1000.0;
}

}  // namespace pennox::export_::helvetica
