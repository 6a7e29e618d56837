/*
 * Exports documents to DOCX and checks the result through a separate reader. A test builds an
 * ExportDocument, the fixture writes the exported bytes to a temporary file and runs a Python
 * script on it, and the JSON the script prints is compared with a list of expected paragraphs.
 * Small builders fix the formatting of each kind of paragraph, so a test states only texts and
 * their order. Running the tests needs Python with python-docx.
 */
#include <gtest/gtest.h>

#include "export/writers.h"
#include "export_fixture.h"

namespace pennox::export_ {
namespace {

using namespace testing;

// Each paragraph as python-docx reads it, with the complex-script twins of bold, italic and size
// from the run's XML, and the package's parts.
constexpr const char* kReader = R"py(
import json, sys, zipfile
import docx
d = docx.Document(sys.argv[1])
W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"
paragraphs = []
for p in d.paragraphs:
    runs = []
    for r in p.runs:
        rpr = r._r.rPr
        twins = [t for t in ("bCs", "iCs") if rpr is not None and rpr.find(W + t) is not None]
        cs = rpr.find(W + "szCs") if rpr is not None else None
        runs.append({"text": r.text, "bold": bool(r.bold), "italic": bool(r.italic),
                     "size": r.font.size.pt if r.font.size else None, "twins": twins,
                     "cs_size": int(cs.get(W + "val")) / 2 if cs is not None else None})
    ppr = p._p.pPr
    outline = ppr.find(W + "outlineLvl") if ppr is not None else None
    paragraphs.append({"text": p.text, "align": str(p.alignment) if p.alignment is not None else None,
                       "break": bool(p.paragraph_format.page_break_before), "runs": runs,
                       "outline": int(outline.get(W + "val")) if outline is not None else None})
z = zipfile.ZipFile(sys.argv[1])
body = z.read("word/document.xml").decode()
print(json.dumps({"paragraphs": paragraphs, "parts": sorted(z.namelist()),
                  "sections": body.count("sectPr"), "styles": body.count("pStyle") + body.count("rStyle")}))
)py";

// The text Python's str gives for a python-docx alignment, name and number together; the
// comparison is on this exact text.
constexpr const char* kCenter = "CENTER (1)";
constexpr const char* kJustify = "JUSTIFY (3)";

struct Expected {
  std::string text;
  // In points. WordprocessingML stores half points, so the reader halves szCs: 24 here is 48 in
  // the file. The ordinary and the complex-script size must both equal it.
  int size;
  bool bold;
  bool italic;
  const char* align;
  bool page_break;
};

class DocxExport : public ::testing::Test {
 protected:
  // Returns a value, so it can't use ASSERT, which needs a void function. After a failed export it
  // goes on with empty bytes, and the error text is asked for only when there is no value.
  json read(const ExportDocument& doc) {
    auto bytes = ExportService::export_docx(doc);
    EXPECT_TRUE(bytes.has_value()) << bytes.error().message();
    const fs::path path = dir_.file("livre.docx");
    write_file(path, bytes.value_or(std::vector<uint8_t>{}));
    return run_python(dir_, kReader, path);
  }

  static void expect_paragraphs(const json& file, const std::vector<Expected>& expected) {
    const json& paragraphs = file["paragraphs"];
    // The counts must agree before the loop, because one index runs through both lists. A failed
    // ASSERT leaves only this function; the calling test goes on.
    ASSERT_EQ(paragraphs.size(), expected.size()) << paragraphs.dump(1);
    for (size_t k = 0; k < expected.size(); ++k) {
      const json& p = paragraphs[k];
      const Expected& e = expected[k];
      SCOPED_TRACE(e.text);
      EXPECT_EQ(p["text"], e.text);
      EXPECT_EQ(p["align"], e.align);
      EXPECT_EQ(p["break"], e.page_break);
      ASSERT_EQ(p["runs"].size(), 1u);  // one run with the whole text
      const json& run = p["runs"][0];
      EXPECT_EQ(run["bold"], e.bold);
      EXPECT_EQ(run["italic"], e.italic);
      EXPECT_EQ(run["size"], e.size);
      EXPECT_EQ(run["cs_size"], e.size);
      // Starts as an array because a default json is null and would not equal the empty list of
      // plain text. The order bCs, iCs is the one in which the reader looks for them.
      json twins = json::array();
      if (e.bold) twins.push_back("bCs");
      if (e.italic) twins.push_back("iCs");
      EXPECT_EQ(run["twins"], twins);
    }
  }

  TempDir dir_;
};

Expected title(const std::string& t) {
  return {t, 24, true, false, kCenter, false};
}
Expected sub_title(const std::string& t) {
  return {t, 16, false, true, kCenter, false};
}
Expected summary(const std::string& t) {
  return {t, 12, false, true, kJustify, false};
}
// The only builder that asks for a page break; the outline check in the French book test relies on
// breaks and headings going together.
Expected heading(const std::string& t) {
  return {t, 16, true, false, kCenter, true};
}
Expected line(const std::string& t) {
  return {t, 12, false, false, kJustify, false};
}

TEST_F(DocxExport, FrenchBookGivesFormattedParagraphsAndAPageBreakPerChapter) {
  const json file = read(french_book());
  std::vector<Expected> expected = {
      title("Les Mémoires d’Hélène"), sub_title("Tome 1 : l’été"),
      // One paragraph, its line feed kept as a line break.
      summary("Un roman où l’on suit Hélène.\nSecond paragraphe du résumé."),
      heading("Chapitre premier : l’arrivée"), line(kGreeting),
      line("Elle était vraiment épuisée."), line(kLigatures),
      line("Tom & Jerry, l'oncle et &lt;p&gt;."),
      heading("Chapitre long"),  // the empty chapter has neither heading nor page
  };
  // Nine paragraphs come before these, so the file must hold 109 in all.
  for (int n = 1; n <= 100; ++n) expected.push_back(line(numbered_line(n)));
  expect_paragraphs(file, expected);

  // Direct formatting only: no styles, numbering, sections or document properties.
  EXPECT_EQ(file["parts"], json::parse(R"(["[Content_Types].xml", "_rels/.rels",
      "word/_rels/document.xml.rels", "word/document.xml", "word/settings.xml"])"));
  EXPECT_EQ(file["sections"], 0);
  EXPECT_EQ(file["styles"], 0);
  // The chapter headings carry the top outline level as direct formatting, so that a reader
  // finds the chapters again; nothing else does.
  for (const auto& p : file["paragraphs"]) EXPECT_EQ(p["outline"], p["break"].get<bool>() ? json(0) : json()) << p["text"];
}

TEST_F(DocxExport, TitlePartAndLinesFollowTheirRules) {
  struct Case {
    const char* name;
    std::string sub_title;
    std::string summary;
    std::string content;
    std::vector<Expected> paragraphs;
  };
  // An empty subtitle gives no paragraph, but one of spaces does. A chapter with nothing printable
  // loses its heading too. Three leading spaces shrink to one, and a hard break starts a new
  // paragraph here, unlike the line feed in a summary.
  const std::vector<Case> cases = {
      {"subtitle of spaces is written; no printable chapter",
       "   ",
       "",
       document({empty_paragraph()}),
       {title("Le Col"), sub_title("   ")}},
      {"summary without subtitle", "", "Résumé", "", {title("Le Col"), summary("Résumé")}},
      {"leading space of a line kept",
       "",
       "",
       document({paragraph("a"), paragraph("   b"), empty_paragraph()}),
       {title("Le Col"), heading("Chapitre"), line("a"), line(" b")}},
      {"line breaks and lists",
       "",
       "",
       document(
           {paragraph_with({text("un"), json{{"type", "hardBreak"}}, text("deux")}),
            json::parse(
                R"({"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"point"}]}]}]})")}),
       {title("Le Col"), heading("Chapitre"), line("un"), line("deux"), line("\u2022 point")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExportDocument doc;
    doc.title = "Le Col";
    doc.sub_title = c.sub_title;
    doc.summary = c.summary;
    doc.chapters.push_back({"", "Chapitre", c.content, 1});
    expect_paragraphs(read(doc), c.paragraphs);
  }
}

// Two items are needed to show that counting goes on from the start: a first of 3 would give "3.
// trois" and "4. quatre".
TEST_F(DocxExport, AnOrderedListIsNumberedFromItsStart) {
  for (const auto& c : kStoredStarts) {
    SCOPED_TRACE(c.start.dump());
    expect_paragraphs(read(book_with_list_from(c.start)),
                      {title("La Liste"), heading("Étapes"), line("Avant."),
                       line(std::to_string(c.first) + ". trois"),
                       line(std::to_string(c.first + 1) + ". quatre"), line("Après.")});
  }
}

TEST_F(DocxExport, CharactersXmlCannotCarryDoNotBreakTheFile) {
  ExportDocument doc;
  doc.title = "Titre\x01 <&> \"x\"";
  // 0xC3 announces a second byte but is followed by "s", and 0xE9 announces two more but ends the
  // text. Each becomes one U+FFFD, as does the control character in the title, while the markup
  // characters there come back unchanged.
  doc.summary = std::string("R\xC3") + "sum\xE9";  // malformed UTF-8
  const json file = read(doc);
  expect_paragraphs(file, {title("Titre\uFFFD <&> \"x\""), summary("R\uFFFDsum\uFFFD")});
}

}  // namespace
}  // namespace pennox::export_
