/*
 * Checks how editor JSON becomes exported text. A JSON value is parsed into a tree of nodes with
 * optional fields, which is then rendered as HTML, as stricter XHTML, or as plain lines for a
 * chapter. Small inputs go through json::parse and parse_rich_text; malformed, very deep or
 * whole-chapter inputs go through ExportService::parse_chapter_content, which takes the raw
 * string. The tests share no state, and most walk a table of cases, printing the input when one
 * fails.
 */
#include "export/rich_text.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>

#include "export/chapter_text.h"
#include "export_fixture.h"

namespace pennox::export_ {
namespace {

using helpers::parse_rich_text;
using helpers::rich_text_to_html;
using helpers::rich_text_to_xhtml;
using nlohmann::json;
using namespace testing;

// The source must be valid JSON, because json::parse throws on anything else. Broken text is
// tested through parse_chapter_content instead.
std::string html_of(const std::string& source) {
  return rich_text_to_html(parse_rich_text(json::parse(source)));
}

// The editor's table (its schema test draws the same lists): the first number of each list.
TEST(RichText, AnOrderedListStartsWhereTheEditorDrawsIt) {
  // The path starts at the source directory, so the test does not depend on the directory it runs
  // from.
  std::ifstream in(std::string(PENNOX_SOURCE_DIR) +
                   "/frontend/src/editor/testing/list-starts.json");
  // If the file cannot be opened, parsing the empty stream throws, so a missing table fails the
  // test.
  const json cases = json::parse(in);
  // With an empty table the loop would check nothing and still pass.
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    // The start goes in as the JSON value it has in the table, whatever its kind, so the renderer
    // does the conversion itself.
    json list = {{"type", "orderedList"}, {"attrs", {{"start", c["start"]}, {"type", nullptr}}}};
    const int64_t drawn = c["drawn"];
    // HTML numbers a list from 1 by default, so a drawn value of 1 must give no attribute, while a
    // drawn 4 must give <ol start="4">.
    EXPECT_EQ(rich_text_to_html(parse_rich_text(list)),
              drawn == 1 ? std::string("<ol></ol>") : fmt::format("<ol start=\"{}\"></ol>", drawn))
        << c["start"].dump();
  }
}

// Marks wrap the text from the inside out in list order: bold then italic gives
// <em><strong>x</strong></em>. Marks of an unknown or wrongly typed kind are skipped and the text
// stays. A link without a string href still renders, pointing to "#".
TEST(RichText, RendersEachNodeAndMarkAsHtml) {
  // A root that is not an object, or a node whose type is not a string, renders as nothing,
  // children included. A string type the renderer has no tag for, such as image or the capitalised
  // Paragraph, passes its children through bare. Text nodes, hard breaks and rules ignore any
  // content they carry.
  struct Case {
    const char* source;
    // A paragraph whose children render to nothing, like one holding only an empty image, gets a
    // no-break space inside; a text node without text gives the same character. An empty heading
    // or list stays empty.
    std::string html;
  };
  // Numbers follow different rules by attribute. A heading level must be a JSON integer that fits
  // a signed 64-bit value: "2", 2.5 and 18446744073709551615 all fall back to 1, yet -3 is kept
  // and gives <h-3>. A list start is looser about kind, since "3" and 3.5 both give 3, but tighter
  // about range: 2147483648 is one past the 32-bit maximum, so the attribute is left out.
  const std::vector<Case> cases = {
      {R"({})", ""},
      {R"(null)", ""},
      {R"([{"type":"text","text":"a"}])", ""},
      {R"({"type":5,"content":[{"type":"text","text":"a"}]})", ""},
      {R"({"type":"text","text":"Tom & Jerry <3 \"l'oncle\""})",
       "Tom &amp; Jerry &lt;3 &quot;l&#39;oncle&quot;"},
      {R"({"type":"text","text":"&amp;"})", "&amp;amp;"},
      {R"({"type":"text"})", "\u00A0"},
      {R"({"type":"text","text":"a","content":[{"type":"text","text":"b"}]})", "a"},
      {R"({"type":"text","text":"x","marks":[{"type":"bold"},{"type":"italic"}]})",
       "<em><strong>x</strong></em>"},
      {R"({"type":"text","text":"x","marks":[{"type":"code"},{"type":"strike"},{"type":"underline"}]})",
       "<u><s><code>x</code></s></u>"},
      {R"({"type":"text","text":"x","marks":[{"type":"Bold"},{"type":"highlight"},{},5]})", "x"},
      {R"({"type":"text","text":"x","marks":[{"type":"link"}]})", R"(<a href="#">x</a>)"},
      {R"({"type":"text","text":"x","marks":[{"type":"link","attrs":{"href":3}}]})",
       R"(<a href="#">x</a>)"},
      {R"({"type":"text","text":"x","marks":[{"type":"link","attrs":{"href":"a\"b&c"}}]})",
       R"(<a href="a&quot;b&amp;c">x</a>)"},
      {R"({"type":"heading","attrs":{"level":2,"textAlign":"center"},"content":[{"type":"text","text":"T"}]})",
       R"(<h2 style="text-align: center">T</h2>)"},
      {R"({"type":"heading","attrs":{"level":"2"}})", "<h1></h1>"},
      {R"({"type":"heading","attrs":{"level":2.5}})", "<h1></h1>"},
      {R"({"type":"heading","attrs":{"level":-3}})", "<h-3></h-3>"},
      {R"({"type":"heading","attrs":{"level":18446744073709551615}})", "<h1></h1>"},
      {R"({"type":"heading"})", "<h1></h1>"},
      {R"({"type":"paragraph"})", "<p>\u00A0</p>"},
      {R"({"type":"paragraph","content":[{"type":"image"}]})", "<p>\u00A0</p>"},
      {R"({"type":"paragraph","attrs":{"textAlign":"x\" onclick=\"y"},"content":[{"type":"text","text":"a"}]})",
       R"(<p style="text-align: x&quot; onclick=&quot;y">a</p>)"},
      {R"({"type":"paragraph","attrs":{"textAlign":7},"content":[{"type":"text","text":"a"}]})",
       "<p>a</p>"},
      {R"({"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"a"}]}]}]})",
       "<ul><li><p>a</p></li></ul>"},
      {R"({"type":"orderedList","attrs":{"textAlign":"center"}})", "<ol></ol>"},
      // A list numbered from elsewhere says where; only an integer a page's list takes counts.
      {R"({"type":"orderedList","attrs":{"start":3,"type":null}})", R"(<ol start="3"></ol>)"},
      {R"({"type":"orderedList","attrs":{"start":1}})", "<ol></ol>"},
      {R"({"type":"orderedList","attrs":{"start":0}})", R"(<ol start="0"></ol>)"},
      {R"({"type":"orderedList","attrs":{"start":-2}})", R"(<ol start="-2"></ol>)"},
      {R"({"type":"orderedList","attrs":{"start":"3"}})", R"(<ol start="3"></ol>)"},
      {R"({"type":"orderedList","attrs":{"start":3.5}})", R"(<ol start="3"></ol>)"},
      {R"({"type":"orderedList","attrs":{"start":2147483648}})", "<ol></ol>"},
      {R"({"type":"orderedList","attrs":{"start":18446744073709551615}})", "<ol></ol>"},
      {R"({"type":"blockquote","content":[{"type":"paragraph","content":[{"type":"text","text":"q"}]}]})",
       "<blockquote><p>q</p></blockquote>"},
      {R"({"type":"codeBlock","content":[{"type":"text","text":"a < b"}]})",
       "<pre><code>a &lt; b</code></pre>"},
      {R"({"type":"hardBreak","content":[{"type":"text","text":"gone"}]})", "<br />"},
      {R"({"type":"horizontalRule","content":[{"type":"text","text":"gone"}]})", "<hr />"},
      {R"({"type":"image","content":[{"type":"text","text":"a"},{"type":"text","text":"b"}]})",
       "ab"},
      {R"({"type":"image"})", ""},
      {R"({"type":"Paragraph","content":[{"type":"text","text":"a"}]})", "a"},
      {R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"Tom & Jerry"}]},{"type":"paragraph","content":[{"type":"text","text":"l'oncle"}]}]})",
       "<p>Tom &amp; Jerry</p><p>l&#39;oncle</p>"},
  };
  // EXPECT rather than ASSERT lets the remaining cases run after a failure.
  for (const auto& c : cases) EXPECT_EQ(html_of(c.source), c.html) << c.source;
}

// Where the HTML output keeps odd values, XHTML narrows them. Heading levels are clamped to 1
// through 6, so 9 gives h6 and -1 gives h1. An alignment such as "red; x" is dropped along with
// the style attribute. A link with a javascript, relative or absent target loses its tag but keeps
// its text, and the scheme is matched without regard to case.
TEST(RichText, XhtmlKeepsOnlyWhatAnEbookCanCarry) {
  struct Case {
    const char* source;
    std::string xhtml;
  };
  const std::vector<Case> cases = {
      {R"({"type":"heading","attrs":{"level":9},"content":[{"type":"text","text":"T"}]})",
       "<h6>T</h6>"},
      {R"({"type":"heading","attrs":{"level":-1}})", "<h1></h1>"},
      {R"j({"type":"text","text":"x","marks":[{"type":"link","attrs":{"href":"javascript:alert(1)"}}]})j",
       "x"},
      {R"({"type":"text","text":"x","marks":[{"type":"link","attrs":{"href":"chapitre2.xhtml"}}]})",
       "x"},
      {R"({"type":"text","text":"x","marks":[{"type":"link"}]})", "x"},
      {R"({"type":"text","text":"x","marks":[{"type":"link","attrs":{"href":"HTTPS://a.fr/?q=1&r=2"}}]})",
       R"(<a href="HTTPS://a.fr/?q=1&amp;r=2">x</a>)"},
      {R"({"type":"paragraph","attrs":{"textAlign":"center"},"content":[{"type":"text","text":"a"}]})",
       R"(<p style="text-align: center">a</p>)"},
      {R"({"type":"paragraph","attrs":{"textAlign":"red; x"},"content":[{"type":"text","text":"a"}]})",
       "<p>a</p>"},
      {R"({"type":"text","text":"a\u0001b\uFFFEc"})", "a\uFFFDb\uFFFDc"},
      {R"({"type":"text","text":"l'été & <moi>"})", "l'été &amp; &lt;moi&gt;"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rich_text_to_xhtml(parse_rich_text(json::parse(c.source))), c.xhtml) << c.source;
  }
}

TEST(RichText, EscapeHtmlEscapesEachSpecialCharacterOnce) {
  // The ampersand of an existing entity is escaped again, giving &amp;amp;, since the input is
  // plain text. The ampersands that escaping itself adds must not be escaped a second time: a
  // quote ends as &quot; and not &amp;quot;. The accented letter passes through unchanged.
  EXPECT_EQ(helpers::escape_html("&amp; <a href=\"x\">'é'</a>"),
            "&amp;amp; &lt;a href=&quot;x&quot;&gt;&#39;é&#39;&lt;/a&gt;");
  EXPECT_EQ(helpers::escape_html("sans rien"), "sans rien");
}

TEST(RichText, ParsingCopiesAttrsAndMarksAndDropsWrongKinds) {
  // The content here is a string instead of an array, and the second mark has a number for its
  // type and an array for its attrs.
  const auto node = parse_rich_text(json::parse(
      R"({"type":"text","text":"a","attrs":{"k":[1,2]},"marks":[{"type":"link","attrs":{"href":"u"}},{"type":3,"attrs":[]}],"content":"no"})"));
  // This has to be an ASSERT, because the lines below dereference these optionals.
  ASSERT_TRUE(node.type && node.text && node.attrs && node.marks);
  EXPECT_FALSE(node.content);
  EXPECT_EQ(node.attrs->at("k"), json::parse("[1,2]"));
  ASSERT_EQ(node.marks->size(), 2u);
  EXPECT_EQ((*node.marks)[0].type, "link");
  EXPECT_EQ((*node.marks)[0].attrs->at("href"), "u");
  // A mark with a bad type keeps its place in the list with an empty type, so the size stays 2;
  // its bad attrs are simply absent.
  EXPECT_EQ((*node.marks)[1].type, "");
  EXPECT_FALSE((*node.marks)[1].attrs);
  // Each field given here has the wrong JSON kind and content is not given at all, so all five
  // optionals must be empty.
  const auto bare = parse_rich_text(json::parse(R"({"type":[],"text":1,"attrs":"a","marks":{}})"));
  EXPECT_FALSE(bare.type || bare.text || bare.attrs || bare.marks || bare.content);
}

// Nesting beyond some limit is cut off instead of followed. The limit itself is not pinned down,
// only that 20000 levels exceed it.
TEST(RichText, DeeplyNestedDocumentIsReadWithoutExhaustingTheStack) {
  constexpr int kDepth = 20000;
  std::string source;
  for (int k = 0; k < kDepth; ++k) source += R"({"type":"blockquote","content":[)";
  source += R"({"type":"text","text":"fond"})";
  for (int k = 0; k < kDepth; ++k) source += "]}";
  const std::string html = rich_text_to_html(ExportService::parse_chapter_content(source));
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix: the outer levels survive.
  EXPECT_EQ(html.rfind("<blockquote>", 0), 0u);
  // The text sits below all 20000 quotes, so its absence shows that the depth was cut.
  EXPECT_EQ(html.find("fond"), std::string::npos);
}

TEST(RichText, AnAttributeNestedTooDeepIsLeftOutAndTheRestKept) {
  std::string deep;
  for (int k = 0; k < 100000; ++k) deep += "[";
  for (int k = 0; k < 100000; ++k) deep += "]";
  // The same deep array is placed in the heading's attrs and in the link mark's attrs, so both
  // places must drop it.
  const auto node = ExportService::parse_chapter_content(
      R"({"type":"heading","attrs":{"level":2,"deep":)" + deep +
      R"(},"content":[{"type":"text","text":"t","marks":[{"type":"link","attrs":{"href":"h","x":)" +
      deep + "}}]}]}");
  ASSERT_TRUE(node.attrs);
  // The key itself is gone, not left with a null or shortened value.
  EXPECT_FALSE(node.attrs->contains("deep"));
  // The neighbours of the dropped values survive: level 2 still gives h2, href still gives the
  // link, and the content that follows the deep attribute is still read.
  EXPECT_EQ(rich_text_to_html(node), R"(<h2><a href="h">t</a></h2>)");
}

// Blocks are joined by a single newline with none at the end, and a block without text adds no
// line: a, two empty paragraphs and b give "a\nb". Text that cannot be parsed as JSON reads as an
// empty document.
TEST(ChapterText, PlainTextHasOneLinePerBlockAndEveryCharacterAsTyped) {
  struct Case {
    std::string content;
    std::string text;
  };
  // A hard break gives a newline and a horizontal rule gives a "* * *" line. In a paragraph, runs
  // of blanks shrink to one space and leading ones vanish, but a trailing one stays: "  a \t  b  "
  // becomes "a b ". Newlines in a code block are kept. A nested list does not disturb the outer
  // count, so 3 is followed by the inner 1 and then by 4, without indentation.
  const std::vector<Case> cases = {
      {"", ""},
      {"pas du json", ""},
      {"{}", ""},
      {document({empty_paragraph()}), ""},
      {document({paragraph("Tom & Jerry"), paragraph("l'oncle")}), "Tom & Jerry\nl'oncle"},
      // Decoded once: what the author typed comes back, entity look-alikes and tags included.
      {document({paragraph("&lt;p&gt; &amp; &#39; &quot;")}), "&lt;p&gt; &amp; &#39; &quot;"},
      {document({paragraph("<b>gras</b> <p>para</p> <br> <span>s</span>")}),
       "<b>gras</b> <p>para</p> <br> <span>s</span>"},
      {document({paragraph_with({text("Elle était "), text("vraiment", {"italic"}), text(" "),
                                 text("épuisée", {"bold", "underline"}), text(".")})}),
       "Elle était vraiment épuisée."},
      {document({paragraph_with({json::parse(
           R"({"type":"text","text":"lien","marks":[{"type":"link","attrs":{"href":"https://x.fr/?a=1&b=2"}}]})")})}),
       "lien"},
      {document({paragraph_with({text("avant"), json{{"type", "hardBreak"}}, text("après")})}),
       "avant\naprès"},
      {document({paragraph("a"), empty_paragraph(), empty_paragraph(), paragraph("b")}), "a\nb"},
      {document(
           {json::parse(
                R"({"type":"heading","attrs":{"level":2},"content":[{"type":"text","text":"Un"}]})"),
            json::parse(
                R"({"type":"heading","attrs":{"level":3},"content":[{"type":"text","text":"Deux"}]})"),
            json::parse(
                R"({"type":"heading","attrs":{"level":9},"content":[{"type":"text","text":"Neuf"}]})"),
            paragraph("Texte")}),
       "Un\nDeux\nNeuf\nTexte"},
      {document({json::parse(R"({"type":"bulletList","content":[
          {"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"un"}]}]},
          {"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"deux"}]}]}]})")}),
       "\u2022 un\n\u2022 deux"},
      {document({json::parse(R"({"type":"orderedList","content":[
          {"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"un"}]}]},
          {"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"deux"}]}]}]})")}),
       "1. un\n2. deux"},
      // Numbered from the list's start; a list inside counts on its own.
      {document({json::parse(R"({"type":"orderedList","attrs":{"start":3,"type":null},"content":[
          {"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"trois"}]},
            {"type":"orderedList","attrs":{"start":1,"type":null},"content":[
              {"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"sous"}]}]}]}]},
          {"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"quatre"}]}]}]})"),
                 json::parse(R"({"type":"orderedList","attrs":{"start":-1},"content":[
          {"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"moins un"}]}]},
          {"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"zéro"}]}]}]})")}),
       "3. trois\n1. sous\n4. quatre\n-1. moins un\n0. zéro"},
      {document({paragraph("a"), json{{"type", "horizontalRule"}}, paragraph("b")}), "a\n* * *\nb"},
      {document({json::parse(R"({"type":"blockquote","content":[{"type":"text","text":"cité"}]})"),
                 paragraph("suite")}),
       "cité\nsuite"},
      {document({json::parse(
           R"({"type":"codeBlock","content":[{"type":"text","text":"x = 1;\ny = 2;"}]})")}),
       "x = 1;\ny = 2;"},
      {document({paragraph("  a \t  b  "), paragraph("c")}), "a b \nc"},
      {document({json::parse(
           R"({"type":"paragraph","attrs":{"textAlign":"x\">y<p"},"content":[{"type":"text","text":"aligné"}]})")}),
       "aligné"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExportService::plain_text(ExportService::parse_chapter_content(c.content)), c.text)
        << c.content;
  }
}

// The cases show two modes. When some order is above 0, the chapters with order 0 or more are
// printed, so {3, -5, 0} gives the first and third, in the sequence given and not sorted. When
// none is above 0, only the first chapter with order -1 is printed, if there is one: {-1, 0} gives
// the first alone and {0, 0} gives nothing.
TEST(ChapterText, ChaptersArePickedByTheirOrder) {
  struct Case {
    std::vector<int64_t> orders;
    // Positions in orders, not order values.
    std::vector<size_t> printed;
  };
  const std::vector<Case> cases = {
      {{0, 1, 2}, {0, 1, 2}}, {{-1, 1, 2}, {1, 2}}, {{-1, 0}, {0}},
      {{0, 0}, {}},           {{-1, -1}, {0}},      {{}, {}},
      {{-2, 0}, {}},          {{3, -5, 0}, {0, 2}},
  };
  for (const auto& c : cases) {
    std::vector<ExportChapter> chapters;
    for (size_t k = 0; k < c.orders.size(); ++k) {
      // The title carries the position, which lets the result be traced back to its chapter even
      // when orders repeat.
      chapters.push_back({"", "T" + std::to_string(k), document({paragraph("x")}), c.orders[k]});
    }
    std::vector<std::string> expected;
    for (const size_t k : c.printed) expected.push_back("T" + std::to_string(k));
    std::vector<std::string> titles;
    for (const auto& t : ExportService::chapter_texts(chapters)) titles.push_back(t.title);
    EXPECT_EQ(titles, expected) << ::testing::PrintToString(c.orders);
  }
}

TEST(ChapterText, EmptyChapterKeepsItsTitleWithEmptyText) {
  // Both orders are above 0, so both chapters are picked. Neither empty content nor an empty title
  // removes a chapter.
  const auto texts =
      ExportService::chapter_texts({{"", "Vide", "", 1}, {"", "", document({paragraph("x")}), 2}});
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].title, "Vide");
  EXPECT_EQ(texts[0].text, "");
  EXPECT_EQ(texts[1].title, "");
  EXPECT_EQ(texts[1].text, "x");
}

TEST(ChapterText, BlankMeansUnicodeWhiteSpaceOnly) {
  EXPECT_TRUE(is_blank(""));
  // The no-break, narrow no-break and em spaces count as white space too, besides the ASCII ones.
  EXPECT_TRUE(is_blank(" \t\r\n\u00A0\u202F\u2003"));
  EXPECT_FALSE(is_blank(" a "));
  EXPECT_FALSE(is_blank("\u200B"));  // zero-width space is not white space
}

}  // namespace
}  // namespace pennox::export_
