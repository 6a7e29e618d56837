/*
 * Exports books with ExportService::export_pdf and reads the files back with pdftotext, pdfinfo,
 * pdffonts and pypdf, so that the assertions concern what a reader extracts from the page. The
 * fixture writes each export to its temporary folder and offers the helpers the tests share: text
 * by page or line, document properties, word positions and layers. Positions are turned into
 * millimetres from the bottom of an A4 page, and most layout checks allow half a millimetre
 * because the baseline is estimated from a word's box. The expected layout is a first baseline at
 * 270 mm, steps of 6 mm between text lines and nothing below 20 mm.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <sstream>

#include "export/writers.h"
#include "export_fixture.h"

namespace pennox::export_ {
namespace {

using namespace testing;

constexpr double kPageHeightMm = 297;
// There are 72 points and 25.4 mm to an inch, so 1 mm is about 2.835 points and the 297 mm page is
// 841.89 points high.
constexpr double kPointsPerMm = 72.0 / 25.4;

// The two measures differ in unit: the right edge stays in points as pdftotext gives it, while the
// baseline is converted to millimetres.
struct Word {
  std::string text;
  double x_max_pt;
  double baseline_mm;  // from the bottom of the page, estimated from the box
};

// The leading colons are needed: inside this namespace a bare "testing" means the one of the
// export fixture, not GoogleTest's.
class PdfExport : public ::testing::Test {
 protected:
  fs::path export_to_file(const ExportDocument& doc) {
    auto bytes = ExportService::export_pdf(doc);
    EXPECT_TRUE(bytes.has_value()) << bytes.error().message();
    const fs::path path = dir_.file("livre-" + std::to_string(++count_) + ".pdf");
    // A failed export leaves an empty file, on which the PDF tools then fail in turn.
    write_file(path, bytes.value_or(std::vector<uint8_t>{}));
    return path;
  }

  // pdftotext of one page (0: all pages), no-break spaces shown as spaces.
  std::string text(const fs::path& pdf, int page = 0) {
    // Page 3 gives " -f 3 -l 3", the same first and last page. Page 0 adds nothing, which makes
    // pdftotext read the whole file.
    std::string range = page ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
    // Without -nopgbrk a form feed would stand before the first line of the next page and break
    // comparisons of that line. The final dash sends the text to standard output, where run()
    // collects it.
    const auto r = run("pdftotext -enc UTF-8 -nopgbrk" + range + " " + quoted(pdf) + " -");
    EXPECT_EQ(r.status, 0) << r.output;
    return r.output;
  }

  // Empty lines are dropped because pdftotext adds them to show vertical gaps. Spacing therefore
  // has to be checked with words().
  std::vector<std::string> lines(const fs::path& pdf, int page = 0) {
    std::vector<std::string> out;
    std::istringstream in(text(pdf, page));
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) out.push_back(line);
    return out;
  }

  std::string info(const fs::path& pdf, const std::string& key) {
    const auto r = run("pdfinfo -enc UTF-8 " + quoted(pdf));
    EXPECT_EQ(r.status, 0) << r.output;
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);) {
      // A search limited to position 0 tests for a prefix, and the colon keeps a key from matching
      // a longer one.
      if (line.rfind(key + ":", 0) == 0) {
        const size_t start = line.find_first_not_of(' ', key.size() + 1);
        return start == std::string::npos ? "" : line.substr(start);
      }
    }
    return "<none>";
  }

  int pages(const fs::path& pdf) { return std::stoi(info(pdf, "Pages")); }

  // Word boxes of one page, with the baseline estimated from the bottom of the box (Helvetica's
  // descender is 0.207 em below it).
  std::vector<Word> words(const fs::path& pdf, int page) {
    // Each call overwrites this file, which is read completely before the function returns.
    const fs::path html = dir_.file("boxes.html");
    const auto r = run("pdftotext -bbox -enc UTF-8 -f " + std::to_string(page) + " -l " +
                       std::to_string(page) + " " + quoted(pdf) + " " + quoted(html));
    EXPECT_EQ(r.status, 0) << r.output;
    std::ifstream in(html);
    const std::string content((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    // Static, so the expression is compiled once for all calls. Groups 3 and 5 are the right edge
    // and the text, 2 and 4 the top and bottom of the box.
    static const std::regex word(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    std::vector<Word> out;
    for (auto it = std::sregex_iterator(content.begin(), content.end(), word);
         it != std::sregex_iterator(); ++it) {
      const double y_min = std::stod((*it)[2]);
      const double y_max = std::stod((*it)[4]);
      // The box is 0.925 em high: a box of 11.1 points means a font size of 12, and its baseline
      // lies 2.484 points above the bottom edge.
      const double size = (y_max - y_min) / (0.718 + 0.207);  // ascender + descender
      const double baseline_from_top = y_max - 0.207 * size;
      // pdftotext measures downwards from the top of the page, hence the subtraction: a baseline
      // about 76.5 points down is 27 mm down, or 270 mm from the bottom.
      out.push_back(
          {(*it)[5], std::stod((*it)[3]), kPageHeightMm - baseline_from_top / kPointsPerMm});
    }
    return out;
  }

  // Returns the first match in the order pdftotext lists the words, so a word that occurs often
  // gives its first line. When it is missing, the failure is recorded and -1 cannot pass for a
  // real height.
  double baseline_of(const fs::path& pdf, int page, const std::string& first_word) {
    for (const auto& w : words(pdf, page))
      if (w.text == first_word) return w.baseline_mm;
    ADD_FAILURE() << first_word << " not on page " << page;
    return -1;
  }

  // Layer (optional content group) of each page, and the document information keys, as pypdf
  // reads them.
  json structure(const fs::path& pdf) {
    // Indexing /Properties raises an error on a page without a layer, so such a page fails the
    // run. The script keeps one list of names per page and counts the groups registered in the
    // catalog separately.
    return run_python(dir_, R"py(
import json, sys
from pypdf import PdfReader
r = PdfReader(sys.argv[1])
layers = []
for page in r.pages:
    props = page["/Resources"]["/Properties"]
    layers.append([props[k].get_object()["/Name"] for k in props])
ocgs = r.trailer["/Root"]["/OCProperties"]["/OCGs"]
print(json.dumps({"info": sorted(r.metadata.keys()), "title": r.metadata.get("/Title"),
                  "layers": layers, "groups": len(ocgs)}))
)py",
                      pdf);
  }

  TempDir dir_;
  int count_ = 0;
};

std::string spaces_for_nbsp(std::string s) {
  // A no-break space takes two bytes in UTF-8, so two are replaced. Each pass removes one
  // occurrence, which ends the loop.
  for (size_t at; (at = s.find(kNbsp)) != std::string::npos;) s.replace(at, 2, " ");
  return s;
}

TEST_F(PdfExport, FrenchBookReadsBackWithItsTextPagesFontTitleAndLayers) {
  const fs::path pdf = export_to_file(french_book());

  // Title page, the first chapter, the long chapter on three pages; the empty chapter has none.
  EXPECT_EQ(pages(pdf), 5);
  EXPECT_EQ(lines(pdf, 1), (std::vector<std::string>{"Les Mémoires d’Hélène", "Tome 1 : l’été",
                                                     "Un roman où l’on suit Hélène.",
                                                     "Second paragraphe du résumé."}));
  EXPECT_EQ(lines(pdf, 2),
            (std::vector<std::string>{"Chapitre premier : l’arrivée", spaces_for_nbsp(kGreeting),
                                      "Elle était vraiment épuisée.", kLigatures,
                                      "Tom & Jerry, l'oncle et &lt;p&gt;."}));
  const auto page3 = lines(pdf, 3);
  ASSERT_EQ(page3.size(), 42u);
  EXPECT_EQ(page3.front(), "Chapitre long");
  EXPECT_EQ(page3[1], numbered_line(1));
  EXPECT_EQ(page3.back(), numbered_line(41));
  const auto page4 = lines(pdf, 4);
  ASSERT_EQ(page4.size(), 42u);  // no title on the chapter's further pages
  EXPECT_EQ(page4.front(), numbered_line(42));
  EXPECT_EQ(lines(pdf, 5).back(), numbered_line(100));
  EXPECT_EQ(text(pdf).find("Chapitre vide"), std::string::npos);

  // The title property leaves out the subtitle, unlike the EPUB metadata.
  EXPECT_EQ(info(pdf, "Title"), "Les Mémoires d’Hélène");
  EXPECT_EQ(info(pdf, "Page size"), "595.276 x 841.89 pts (A4)");
  const auto fonts = run("pdffonts " + quoted(pdf));
  // The spacing is that of the pdffonts table. The first "no" says the font is not embedded, and
  // the WinAnsi encoding limits which characters can be printed.
  EXPECT_NE(
      fonts.output.find(
          "Helvetica                            Type 1            WinAnsi          no  no  no"),
      std::string::npos)
      << fonts.output;

  const json s = structure(pdf);
  EXPECT_EQ(s["info"], json::array({"/Title"}));  // the one document property
  EXPECT_EQ(s["title"], "Les Mémoires d’Hélène");
  // A chapter that runs over three pages has its name on each of them, and every page has a group
  // of its own, hence five groups.
  EXPECT_EQ(s["layers"], json::parse(R"([["Title Page"], ["Chapitre premier : l’arrivée"],
      ["Chapitre long"], ["Chapitre long"], ["Chapitre long"]])"));
  EXPECT_EQ(s["groups"], 5);
}

TEST_F(PdfExport, ChapterLinesFillFortyOneLinesThenFortyTwoPerPage) {
  struct Case {
    int lines;
    int pages;
    int last_page_lines;  // text lines on the last page
  };
  // The title page counts as one page. A chapter of 83 lines fills 41 and 42 exactly, and one line
  // more opens another page.
  const std::vector<Case> cases = {{41, 2, 41}, {42, 3, 1}, {83, 3, 42}, {84, 4, 1}};
  for (const auto& c : cases) {
    ExportDocument doc;
    doc.title = "Pagination";
    doc.chapters.push_back(long_chapter("Chapitre", c.lines, 1));
    const fs::path pdf = export_to_file(doc);
    ASSERT_EQ(pages(pdf), c.pages) << c.lines;
    auto last = lines(pdf, c.pages);
    // With two pages in all, the last page is the chapter's first and so the only last page here
    // that carries the title.
    if (c.pages == 2) last.erase(last.begin());  // the chapter title
    EXPECT_EQ(static_cast<int>(last.size()), c.last_page_lines) << c.lines;
    EXPECT_EQ(last.back(), numbered_line(c.lines));
  }

  ExportDocument doc;
  doc.title = "Positions";
  // With 42 lines the first chapter page is full and one line passes to the next, so both kinds of
  // page can be measured.
  doc.chapters.push_back(long_chapter("Chapitre", 42, 1));
  const fs::path pdf = export_to_file(doc);
  const auto page2 = words(pdf, 2);
  ASSERT_FALSE(page2.empty());
  EXPECT_NEAR(page2.front().baseline_mm, 270, 0.5);  // chapter title
  std::vector<double> baselines;
  // Every numbered line starts with this word and the title does not contain it, so this collects
  // one baseline per line.
  for (const auto& w : page2)
    if (w.text == "Ligne") baselines.push_back(w.baseline_mm);
  ASSERT_EQ(baselines.size(), 41u);
  // From 260 down to 20 mm there are 40 steps of 6 mm, hence 41 lines.
  EXPECT_NEAR(baselines.front(), 260, 0.5);
  EXPECT_NEAR(baselines.back(), 20, 0.5);
  // A further page starts at the height of the title. From 270 mm the 42nd line stands at 24, and
  // a 43rd would fall to 18, below the last line allowed.
  EXPECT_NEAR(baseline_of(pdf, 3, "Ligne"), 270, 0.5);
}

TEST_F(PdfExport, TitlePageStandsAtItsFixedHeights) {
  struct Case {
    std::string sub_title;
    std::string summary;
    std::vector<std::string> lines;
    double summary_baseline;  // of the word "Résumé", 0 when absent
  };
  // The summary moves up to 260 mm when there is no subtitle, and a subtitle of blanks counts as
  // none. A summary of blanks and line feeds prints nothing at all.
  const std::vector<Case> cases = {
      {"Tome 1", "Résumé du livre", {"Le Col", "Tome 1", "Résumé du livre"}, 250},
      {"   ", "Résumé du livre", {"Le Col", "Résumé du livre"}, 260},
      {"", "Résumé en deux\nRésumé, suite", {"Le Col", "Résumé en deux", "Résumé, suite"}, 260},
      {"", " \n ", {"Le Col"}, 0},
      {"", "", {"Le Col"}, 0},
  };
  for (const auto& c : cases) {
    ExportDocument doc;
    doc.title = "Le Col";
    doc.sub_title = c.sub_title;
    doc.summary = c.summary;
    // A chapter whose only paragraph is empty gets no page, so the title page is alone in the
    // file.
    doc.chapters.push_back({"", "Sans texte", document({empty_paragraph()}), 1});
    const fs::path pdf = export_to_file(doc);
    EXPECT_EQ(pages(pdf), 1) << c.summary;  // no chapter prints
    EXPECT_EQ(lines(pdf, 1), c.lines) << c.summary;
    std::vector<double> resume;
    for (const auto& w : words(pdf, 1)) {
      if (w.text == "Le") {
        EXPECT_NEAR(w.baseline_mm, 270, 0.5);
      } else if (w.text == "Tome") {
        // The comma belongs to the word in the next test because pdftotext splits words at blanks,
        // not at punctuation.
        EXPECT_NEAR(w.baseline_mm, 260, 0.5);
      } else if (w.text == "Résumé" || w.text == "Résumé,") {
        resume.push_back(w.baseline_mm);
      }
    }
    if (c.summary_baseline > 0) {
      ASSERT_FALSE(resume.empty());
      EXPECT_NEAR(resume.front(), c.summary_baseline, 0.5) << c.summary;
      if (resume.size() > 1) {
        // The lines of the summary follow each other at the same 6 mm step as chapter text.
        EXPECT_NEAR(resume[0] - resume[1], 6, 0.5);
      }
    }
  }
}

TEST_F(PdfExport, LongLinesWrapAtTheRightMarginAndLoseNothing) {
  std::string paragraph_text;
  for (int k = 1; k <= 120; ++k)
    paragraph_text += (k > 1 ? " " : "") + std::string("mot") + std::to_string(k) + "é";
  // No blank to break at, so this word must be cut between letters.
  const std::string long_word(300, 'm');
  std::string long_title;
  for (int k = 1; k <= 12; ++k)
    long_title += (k > 1 ? " " : "") + std::string("Titre") + std::to_string(k);

  ExportDocument doc;
  doc.title = long_title;
  doc.sub_title = "Sous-titre";
  doc.chapters.push_back(
      {"", "Chapitre", document({paragraph(paragraph_text), paragraph(long_word)}), 1});
  const fs::path pdf = export_to_file(doc);

  // The page is 210 mm wide with a right margin of 20, which puts the edge at 190 mm, about 538.6
  // points.
  constexpr double kRightEdge = (210 - 20) * kPointsPerMm;
  for (int page = 1; page <= 2; ++page) {
    for (const auto& w : words(pdf, page)) EXPECT_LE(w.x_max_pt, kRightEdge + 0.5) << w.text;
  }

  // The page's lines joined again give the paragraph back, word for word.
  const auto chapter = lines(pdf, 2);
  ASSERT_GT(chapter.size(), 4u);
  std::string joined;
  std::string word;
  // Starts at 1 to skip the chapter title. Lines of the first paragraph are joined with a blank,
  // since wrapping consumed the one at the break, and pieces of the long word with nothing, since
  // none was there.
  for (size_t k = 1; k < chapter.size(); ++k) {
    if (chapter[k].rfind("mot", 0) == 0) {
      joined += (joined.empty() ? "" : " ") + chapter[k];
    } else {
      word += chapter[k];
    }
  }
  EXPECT_EQ(joined, paragraph_text);
  EXPECT_EQ(word, long_word);

  // Consecutive wrapped lines keep the 6 mm step.
  std::vector<double> starts;
  // A line holds many words at one height, so a height is kept only when it differs from the last
  // by more than 1 mm, well under the 6 mm between lines.
  for (const auto& w : words(pdf, 2))
    if (w.text.rfind("mot", 0) == 0 &&
        (starts.empty() || std::abs(starts.back() - w.baseline_mm) > 1))
      starts.push_back(w.baseline_mm);
  ASSERT_GT(starts.size(), 2u);
  EXPECT_NEAR(starts[0], 260, 0.5);
  EXPECT_NEAR(starts[0] - starts[1], 6, 0.5);

  // A title on two lines pushes the subtitle down by its second line.
  const auto title_page = lines(pdf, 1);
  ASSERT_EQ(title_page.size(), 3u);
  EXPECT_EQ(title_page[0] + " " + title_page[1], long_title);
  // The subtitle stands at 260 mm under a title of one line, so the second title line takes 10 mm.
  EXPECT_NEAR(baseline_of(pdf, 1, "Sous-titre"), 250, 0.5);
}

TEST_F(PdfExport, AnOrderedListIsNumberedFromItsStart) {
  for (const auto& c : kStoredStarts) {
    const auto all = lines(export_to_file(book_with_list_from(c.start)));
    // Cuts off the title page. If the heading is missing the result is empty and the comparison
    // fails, showing all the lines read.
    const std::vector<std::string> chapter(std::find(all.begin(), all.end(), "Étapes"), all.end());
    // The numbers are printed as text: a stored "5" must give "5. trois" and "6. quatre".
    EXPECT_EQ(chapter,
              (std::vector<std::string>{"Étapes", "Avant.", std::to_string(c.first) + ". trois",
                                        std::to_string(c.first + 1) + ". quatre", "Après."}))
        << c.start.dump() << ::testing::PrintToString(all);
  }
}

TEST_F(PdfExport, CharactersOutsideTheFontShowAsAQuestionMark) {
  ExportDocument doc;
  doc.title = "Signes";
  // Arrow and CJK are not in the font; a decomposed é is composed; the narrow no-break space
  // shows as a space; soft hyphen and zero-width space vanish.
  doc.chapters.push_back({"", "Chapitre",
                          document({paragraph("Flèche → ici, 漢字, cafe\u0301, «\u202Fmot\u202F», "
                                              "in\u00ADvisible\u200B, € “ok” ‘oui’ Ÿ ½")}),
                          1});
  const fs::path pdf = export_to_file(doc);
  // Each character that cannot be printed gives one question mark, so the two CJK characters give
  // two.
  EXPECT_EQ(lines(pdf, 2).back(), "Flèche ? ici, ??, café, « mot », invisible, € “ok” ‘oui’ Ÿ ½");
}

// Text pasted from a typeset book holds ligatures and styled letters: the font has their letters.
TEST_F(PdfExport, LigaturesPrintAsTheirLetters) {
  ExportDocument doc;
  doc.title = "Ligatures";
  doc.chapters.push_back({"", "Chapitre",
                          document({paragraph("\uFB01n \uFB02eur \uFB00 \uFB03 \uFB04 \uFB05 \uFB06, "
                                              "\u2113, \U0001D400, \u2474, \u2192")}),
                          1});
  const fs::path pdf = export_to_file(doc);
  // What has no decomposition in the font, the arrow, is still the placeholder.
  EXPECT_EQ(lines(pdf, 2).back(), "fin fleur ff ffi ffl st st, l, A, (1), ?");
}

}  // namespace
}  // namespace pennox::export_
