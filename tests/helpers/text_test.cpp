/*
 * Checks the text helpers: turning HTML into plain text, Unicode white space and trimming,
 * lower-casing, UTF-8 writing and list splitting. Expected results are spelled out as bytes
 * wherever the encoding matters, and ICU serves as the independent reference for white space. Two
 * kinds of large input guard the running time of the HTML conversion as well as its result.
 */
#include "helpers/text.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace pennox::helpers {
namespace {

TEST(HtmlToTextTest, FollowsTheStepsInOrder) {
  struct Case {
    std::string html;
    std::string want;
  };
  // Many cases depend on the order of the steps. `&amp;lt;` ends as `<` because `&amp;` is decoded
  // before `&lt;`, whereas `&amp;apos;` stops at `&apos;` because that step has already passed.
  // Tags are removed before entities are decoded, so a decoded `<` is not taken for a tag.
  const std::vector<Case> cases = {
      {"<p>Hello</p><p>World</p>", "Hello\nWorld"},
      {"<P class=\"x\">a<BR/>b</P>", "a\nb"},
      {"<h2>Title</h2><p>Text</p>", "Title\nText"},
      {"&amp;lt;", "<"},         // &amp; is decoded before &lt;
      {"&amp;apos;", "&apos;"},  // ...and after &apos;
      {"&amp;amp;", "&amp;"},
      {"&apos;&quot;&amp;&lt;&gt;&#39;&nbsp;", "'\"&<>'&nbsp;"},
      {"a\n\n\n\nb", "a\nb"},
      {"a\t \tb", "a b"},
      {"<b>bold</b> <em>x</em>", "<b>bold</b> <em>x</em>"},
      {"<p\nclass='long'\n>a</p>", "a"},  // line breaks inside a tag
      {"a<br>b<br />c<BR\t/>d<br\n>e", "a\nb\nc\nd\ne"},
      {"a<br\x0B>b", "a\nb"},                        // VT is white space
      {"a<br class=\"x\">b", "a<br class=\"x\">b"},  // not a line-break tag
      {"<span style=\"c\">in</span> <SPAN>x</SPAN><h7>y</h7>", "in x<h7>y</h7>"},
      {"<\xC5\xBFpan>long s</\xC5\xBFPAN>", "long s"},  // U+017F folds to s
      {"<pre>code</pre>", "code"},                      // any tag opening with p
      {"x <p unclosed", "x <p unclosed"},
      {"a\r\n\r\nb", "a\nb"},
      {"a\r\nb", "a\r\nb"},
      {"a\n \t \n  b", "a\n b"},                     // white space after the last break stays
      {"a\n\xC2\xA0\xE3\x80\x80\nb", "a\nb"},        // U+00A0 and U+3000 are white space
      {"a\n\xE2\x80\x8B\nb", "a\n\xE2\x80\x8B\nb"},  // U+200B is not
      {"\xE3\x80\x80 text \xC2\x85", "text"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(html_to_text(c.html), c.want) << c.html;
}

TEST(HtmlToTextTest, LongChaptersTakeLinearWork) {
  std::string chapter;
  const int kParagraphs = 20000;
  for (int i = 0; i < kParagraphs; ++i) {
    chapter += "<p class=\"para\">Line " + std::to_string(i) +
               " with <span>a span</span> &amp; more</p>\n";
  }
  // Guards the test itself: if the paragraphs were shortened, the input would no longer be large
  // enough to show slow growth.
  ASSERT_GT(chapter.size(), 1u << 20);
  std::string text = html_to_text(chapter);
  // The end of a paragraph and the line break after it collapse into one break, and the last one
  // is trimmed, so 20000 paragraphs leave 19999 breaks.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kParagraphs - 1);
  EXPECT_TRUE(text.starts_with("Line 0 with a span & more\nLine 1 "));
  EXPECT_TRUE(text.ends_with("Line 19999 with a span & more"));

  // Inputs that make a backtracking matcher rescan: tag openings with no ">" anywhere after
  // them, and one line break followed by a megabyte of blanks.
  std::string open_tags;
  for (int i = 0; i < 200000; ++i) open_tags += "<p<span";
  // With no `>` at all, none of the openings is a tag, so the text must come back unchanged.
  EXPECT_EQ(html_to_text(open_tags), open_tags);
  std::string blanks = "a\n" + std::string(1 << 20, ' ') + "b";
  // The million blanks shrink to one space, and the single line break before them stays.
  EXPECT_EQ(html_to_text(blanks), "a\n b");
}

TEST(TextTest, WhiteSpaceIsTheUnicodeProperty) {
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    // Surrogates are not characters and have no valid UTF-8 form, so they are left out.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    bool want = u_isUWhiteSpace(c);
    ASSERT_EQ(is_white_space(static_cast<char32_t>(c)), want) << std::hex << c;
    // Four bytes is the longest UTF-8 form; the macro below writes without checking the size.
    char buf[4];
    int32_t len = 0;
    U8_APPEND_UNSAFE(buf, len, c);
    // Built with an explicit length, so that U+0000 stays a one-byte string and does not become an
    // empty one.
    std::string s(buf, static_cast<size_t>(len));
    ASSERT_EQ(white_space_length_at(s, 0), want ? s.size() : 0u) << std::hex << c;
    // White space between other characters must survive; only the two ends are trimmed.
    ASSERT_EQ(trim_white_space("x" + s + "x"), "x" + s + "x");
    ASSERT_EQ(trim_white_space(s + "x" + s), want ? "x" : s + "x" + s) << std::hex << c;
  }
}

TEST(TextTest, LowerCasingIsFullUnicodeWithFinalSigma) {
  struct Case {
    std::string in, want;
  };
  // Lower-casing may change the byte length: İ goes from two bytes to three. In the last case a
  // byte that is not valid UTF-8 becomes U+FFFD, and the letters before it are still lowered.
  const std::vector<Case> cases = {
      {"HeLLo", "hello"},
      {"\xC3\x89LODIE", "\xC3\xA9lodie"},                                        // ÉLODIE
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},  // ΟΔΟΣ -> οδος
      {"\xCE\xA3\xCE\x9F", "\xCF\x83\xCE\xBF"},  // Σ inside a word: σ
      {"\xC4\xB0", "i\xCC\x87"},  // İ -> i + combining dot (root locale, not Turkish)
      {"ABC\xFF", "abc\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_lower_unicode(c.in), c.want) << c.in;
}

TEST(TextTest, CodePointsAreWrittenAsUtf8AndWhatItCannotCarryAsTheReplacement) {
  // The pairs 0x7F and 0x80, 0x7FF and 0x800, 0xFFFF and 0x10000 are the borders where the
  // encoding grows by a byte. Surrogates and values above 0x10FFFF become U+FFFD.
  const std::pair<char32_t, std::string_view> cases[] = {
      {U'A', "A"},          {0x7F, "\x7F"},        {0x80, "\xC2\x80"},
      {U'é', "é"},          {0x7FF, "\xDF\xBF"},   {0x800, "\xE0\xA0\x80"},
      {U'€', "€"},          {0xFFFF, "\xEF\xBF\xBF"}, {0x10000, "\xF0\x90\x80\x80"},
      {U'😀', "😀"},        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0xD800, "\uFFFD"},  {0xDFFF, "\uFFFD"},    {0x110000, "\uFFFD"},
      {0xFFFFFFFF, "\uFFFD"}};
  for (auto [cp, utf8] : cases) {
    // Starts with a character to show that the function appends and keeps what was there.
    std::string out = "x";
    append_utf8(out, cp);
    EXPECT_EQ(out, "x" + std::string(utf8)) << std::hex << static_cast<uint32_t>(cp);
  }
}

TEST(TextTest, ListsSplitIntoTheirNonEmptyPiecesUpToTheCap) {
  struct Case {
    std::string_view in;
    size_t most;
    std::vector<std::string> want;
  };
  constexpr size_t kAll = std::numeric_limits<size_t>::max();
  // The cap counts pieces that are kept. With a cap of 2, `a,b,c` drops `c` and does not leave
  // `b,c` as the second piece; a cap of 0 keeps nothing.
  const Case cases[] = {
      {"", kAll, {}},
      {",", kAll, {}},
      {"a", kAll, {"a"}},
      {",a,,b,", kAll, {"a", "b"}},
      {"a,b,c", 2, {"a", "b"}},
      {"a,b", 0, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_nonempty(c.in, ',', c.most), c.want) << c.in << " " << c.most;
}

}  // namespace
}  // namespace pennox::helpers
