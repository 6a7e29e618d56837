/*
 * Checks the hex, base64 and UTF-8 helpers for their results and for the exact text that describes
 * a fault. The decoders return either bytes or a description, and the crypto tests expect these
 * descriptions after a prefix, so a change of wording here reaches them too. Tables cover chosen
 * faults, random bytes cover round trips, and UTF-8 validity is also compared with ICU on
 * thousands of damaged strings.
 */
#include "helpers/encoding.h"

#include <gtest/gtest.h>
#include <unicode/ustring.h>

#include <random>

#include "platform/random.h"

namespace pennox::helpers {
namespace {

std::vector<uint8_t> bytes(std::string_view s) {
  return {s.begin(), s.end()};
}

TEST(HexTest, RoundTripsEveryLengthInLowerCase) {
  // Lengths around the vector widths, so both the wide and the scalar paths run.
  for (size_t n : {0, 1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 1000, 4099}) {
    std::vector<uint8_t> data(n);
    platform::fill_random(data);
    std::string hex = hex_encode(data);
    ASSERT_EQ(hex.size(), 2 * n);
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(hex_decode(hex).value(), data) << n;
    std::string upper = hex;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(hex_decode(upper).value(), data) << n;
  }
  EXPECT_EQ(hex_encode(bytes(std::string_view("\x00\x01\xab\xff", 4))), "0001abff");
}

TEST(HexTest, DescribesTheFirstBadDigit) {
  std::string long_valid(64, 'a');
  struct Case {
    std::string digits;
    std::string want;
  };
  // Positions count from the start of the whole text, not of a block: 64 valid digits, a 0 and
  // then x give position 65. The newline, quote and 0x01 rows expect the character escaped, so the
  // message stays readable.
  const std::vector<Case> cases = {
      {"0", "Odd number of digits"},
      {"abc", "Odd number of digits"},
      {"zz0", "Odd number of digits"},  // the length is judged before the digits
      {"z0", "Invalid character 'z' at position 0"},
      {"0g", "Invalid character 'g' at position 1"},
      {long_valid + "0x" + long_valid, "Invalid character 'x' at position 65"},
      {std::string(36, '0') + "G0" + std::string(26, '0'), "Invalid character 'G' at position 36"},
      {long_valid + std::string(5, '0') + "q" + std::string(26, '0'),
       "Invalid character 'q' at position 69"},  // in the last 32 digits
      {"0\n", "Invalid character '\\n' at position 1"},
      {"'0", "Invalid character '\\'' at position 0"},
      {"\xC3\xA9", "Invalid character '\xC3\x83' at position 0"},  // the byte 0xC3 as Latin-1 'Ã'
      {std::string("\x01", 1) + "0", "Invalid character '\\u{1}' at position 0"},
  };
  for (const auto& c : cases) {
    auto r = hex_decode(c.digits);
    ASSERT_FALSE(r) << c.digits;
    EXPECT_EQ(r.error(), c.want) << c.digits;
  }
}

TEST(Base64Test, EncodesWithPadding) {
  EXPECT_EQ(base64_encode(bytes("")), "");
  EXPECT_EQ(base64_encode(bytes("f")), "Zg==");
  EXPECT_EQ(base64_encode(bytes("fo")), "Zm8=");
  EXPECT_EQ(base64_encode(bytes("foo")), "Zm9v");
  EXPECT_EQ(base64_encode(bytes("\xfb\xff")), "+/8=");
}

TEST(Base64Test, DecodesOnlyCanonicalText) {
  struct Case {
    std::string text;
    std::string want;  // the decoded bytes, or the fault's description after "!"
  };
  // In Zh== the symbol h is 33, binary 100001, and its low four bits belong to no byte; they must
  // be zero, as in g, which is 32. Zm9= breaks the same rule with two spare bits: 9 is 61, where 8
  // is 60. Accepting them would give one byte string several spellings.
  const std::vector<Case> cases = {
      {"", ""},
      {"Zm9v", "foo"},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"+/8=", "\xfb\xff"},
      {"Zh==", "!Invalid last symbol 104, offset 1."},  // trailing bits set
      {"Zm9=", "!Invalid last symbol 57, offset 2."},
      {"Zg", "!Invalid padding"},
      {"Zm8", "!Invalid padding"},
      {"Zg=", "!Invalid padding"},
      {"Z", "!Invalid input length: 1"},
      {"Zm9vZ", "!Invalid input length: 5"},
      {"Zm=v", "!Invalid symbol 61, offset 2."},
      {"Z===", "!Invalid symbol 61, offset 1."},
      {"=Zm9", "!Invalid symbol 61, offset 0."},
      {"Zg==Zm9v", "!Invalid symbol 61, offset 2."},  // padding before the last quad
      {"Zm9=v", "!Invalid symbol 61, offset 3."},
      {"Zm*v", "!Invalid symbol 42, offset 2."},
      {"Zm9v\n", "!Invalid symbol 10, offset 4."},
      {"!m9v\n", "!Invalid symbol 10, offset 4."},  // a stray last symbol is named first
      {"Zm9v Zm9v", "!Invalid symbol 32, offset 4."},
      {"Zm9vZm9vZm9vZm9vZm9vZm9vZm9vZm9v-m9vZm9v", "!Invalid symbol 45, offset 32."},
  };
  for (const auto& c : cases) {
    // With one symbol left over after whole groups of four, a bad last symbol is named and a good
    // one yields the length error: compare "!m9v\n" with "Zm9vZ".
    auto r = base64_decode(c.text);
    if (c.want.starts_with("!")) {
      ASSERT_FALSE(r) << c.text;
      EXPECT_EQ(r.error(), c.want.substr(1)) << c.text;
    } else {
      ASSERT_TRUE(r) << c.text << ": " << r.error();
      EXPECT_EQ(std::string(r->begin(), r->end()), c.want) << c.text;
    }
  }
}

TEST(Base64Test, RoundTripsEveryLength) {
  // Consecutive lengths take in all three remainders modulo 3, so texts with two, one and no
  // padding symbols occur.
  for (size_t n = 0; n < 200; ++n) {
    std::vector<uint8_t> data(n);
    platform::fill_random(data);
    EXPECT_EQ(base64_decode(base64_encode(data)).value(), data) << n;
  }
}

TEST(Utf8Test, DescribesTheFirstBadSequence) {
  struct Case {
    std::string bytes;
    std::optional<std::string> want;
  };
  const std::string ascii(40, 'a');
  // A sequence is incomplete when the text ends within it and more bytes could still make it
  // valid. An invalid one counts the bytes that fitted before the fault: E2 82 followed by ( gives
  // 2, while E2 followed by ( gives 1. The index is in bytes, so 40 letters, a two-byte character
  // and 40 more letters put FF at 82.
  const std::vector<Case> cases = {
      {"", std::nullopt},
      {"plain", std::nullopt},
      {"\xc3\xa9\xe2\x98\x83\xf0\x9f\x93\x96", std::nullopt},
      {"\xff", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xc0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // overlong
      {"ab\xc3", "incomplete utf-8 byte sequence from index 2"},
      {"\xc3(", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xe2\x98", "incomplete utf-8 byte sequence from index 0"},
      {"\xe2(\xa1", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xe2\x82(", "invalid utf-8 sequence of 2 bytes from index 0"},
      {"\xed\xa0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // surrogate
      {"\xf0\x9f\x98(", "invalid utf-8 sequence of 3 bytes from index 0"},
      {"\xf0\x9f\x98", "incomplete utf-8 byte sequence from index 0"},
      {"\xf4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // above U+10FFFF
      {ascii + "\xc3\xa9" + ascii + "\xff", "invalid utf-8 sequence of 1 bytes from index 82"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_error(c.bytes), c.want) << c.bytes;
    EXPECT_EQ(is_valid_utf8(c.bytes), !c.want.has_value());
  }
}

// ICU's strict conversion as the independent judge of validity.
bool icu_says_valid(const std::string& s) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t needed = 0;
  // A null target of capacity 0 only measures the text. Valid text then overflows it, empty text
  // gives the not-terminated warning, and malformed text gives an error of another kind.
  u_strFromUTF8(nullptr, 0, &needed, s.data(), static_cast<int32_t>(s.size()), &status);
  return status == U_ZERO_ERROR || status == U_BUFFER_OVERFLOW_ERROR ||
         status == U_STRING_NOT_TERMINATED_WARNING;
}

TEST(Utf8Test, AgreesWithIcuOnMangledText) {
  // Valid text of every sequence length, cut and corrupted at random places, at lengths that
  // straddle the 32-byte blocks of the vector check.
  std::mt19937 rng(20240601);
  // The last three pieces sit at the edges of the allowed range: U+D7FF and U+E000 on either side
  // of the surrogates, and U+10FFFF at the top.
  const std::vector<std::string> pieces = {"a",
                                           "z ",
                                           "\xC3\xA9",
                                           "\xE2\x98\x83",
                                           "\xF0\x9F\x93\x96",
                                           "\xED\x9F\xBF",
                                           "\xEE\x80\x80",
                                           "\xF4\x8F\xBF\xBF"};
  const std::vector<std::string> faults = {"\x80",
                                           "\xBF",
                                           "\xC0",
                                           "\xC1\x80",
                                           "\xE0\x80\x80",
                                           "\xED\xA0\x80",
                                           "\xF0\x80\x80\x80",
                                           "\xF4\x90\x80\x80",
                                           "\xF5",
                                           "\xFF",
                                           "\xC3",
                                           "\xE2\x98",
                                           "\xF0\x9F\x93"};
  int invalid = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string s;
    size_t length = rng() % 100;
    while (s.size() < length) s += pieces[rng() % pieces.size()];
    // The insertion point may fall inside a sequence, and the cut below may leave half of one or
    // remove the fault again. The outcome is therefore not predicted here; ICU decides it.
    if (rng() % 2) s.insert(rng() % (s.size() + 1), faults[rng() % faults.size()]);
    if (rng() % 4 == 0 && !s.empty()) s.resize(rng() % s.size());
    bool want = icu_says_valid(s);
    invalid += !want;
    ASSERT_EQ(is_valid_utf8(s), want) << ::testing::PrintToString(s);
    ASSERT_EQ(!utf8_error(s).has_value(), want) << ::testing::PrintToString(s);
  }
  // Guards the test itself: if hardly any string were invalid, agreement would say little about
  // fault detection.
  EXPECT_GT(invalid, 5000);
}

}  // namespace
}  // namespace pennox::helpers
