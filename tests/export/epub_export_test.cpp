/*
 * Exports books with ExportService::export_epub and judges the files from outside, as a reading
 * system would. A test fills an ExportDocument, the fixture writes the returned bytes into its
 * temporary folder, then epubcheck decides on validity and a Python script turns the package into
 * JSON for the assertions. The tests cover package layout, metadata, chapter text and markup, the
 * table of contents and list numbering, and the last one stops at the refusal of a blank title.
 * Running them needs java, the epubcheck jar and the Python interpreter at the paths written in
 * the commands.
 */
#include <gtest/gtest.h>

#include "export/writers.h"
#include "export_fixture.h"

namespace pennox::export_ {
namespace {

using namespace testing;

// The package as a reading system sees it: entries in order, the package document's metadata,
// the spine's documents with their text and inline markup, and the table of contents.
constexpr const char* kReader = R"py(
import json, sys, zipfile
import xml.etree.ElementTree as ET
z = zipfile.ZipFile(sys.argv[1])
first = z.infolist()[0]
OPF = "{http://www.idpf.org/2007/opf}"
DC = "{http://purl.org/dc/elements/1.1/}"
X = "{http://www.w3.org/1999/xhtml}"
opf = ET.fromstring(z.read("EPUB/package.opf"))
meta = opf.find(OPF + "metadata")
def dc(name):
    e = meta.find(DC + name)
    return e.text if e is not None else None
items = {i.get("id"): i.get("href") for i in opf.iter(OPF + "item")}
spine = []
for ref in opf.iter(OPF + "itemref"):
    raw = z.read("EPUB/" + items[ref.get("idref")]).decode()
    body = ET.fromstring(raw).find(X + "body")
    spine.append({"text": [("".join(e.itertext())) for e in body.iter() if e.tag in (X + "h1", X + "p", X + "li")],
                  "raw": raw})
nav = ET.fromstring(z.read("EPUB/nav.xhtml"))
print(json.dumps({"first": first.filename, "stored": first.compress_type == zipfile.ZIP_STORED,
                  "extra": len(first.extra), "mimetype": z.read("mimetype").decode(),
                  "title": dc("title"), "language": dc("language"), "identifier": dc("identifier"),
                  "creator": dc("creator"), "spine": spine,
                  "toc": ["".join(a.itertext()) for a in nav.iter(X + "a")]}))
)py";

// GoogleTest builds a new fixture for each test, so the folder and the counter start afresh and
// the folder is removed with everything in it when the test ends.
class EpubExport : public ::testing::Test {
 protected:
  fs::path export_to_file(const ExportDocument& doc) {
    auto bytes = ExportService::export_epub(doc);
    // A failed export is recorded without leaving the function, since an ASSERT cannot be used
    // where a value is returned. The message is evaluated only on failure, so error() is not
    // called on a successful result.
    EXPECT_TRUE(bytes.has_value()) << bytes.error().message();
    // The counter goes up before use: the first export is livre-1.epub, and a test that loops over
    // cases never overwrites an earlier book.
    const fs::path path = dir_.file("livre-" + std::to_string(++count_) + ".epub");
    // After a failed export this writes an empty file, so the readers that follow fail too instead
    // of finding an older book.
    write_file(path, bytes.value_or(std::vector<uint8_t>{}));
    return path;
  }

  // The script opens EPUB/package.opf and EPUB/nav.xhtml by these exact names, so moving either
  // entry in the package breaks the tests that call it.
  json read(const fs::path& epub) { return run_python(dir_, kReader, epub); }

  // Both the exit status and the sentence are checked: the sentence is what makes a run with
  // warnings alone fail.
  static void expect_valid(const fs::path& epub) {
    const auto r = run("java -jar /usr/share/java/epubcheck.jar " + quoted(epub));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("No errors or warnings detected."), std::string::npos) << r.output;
  }

  TempDir dir_;
  int count_ = 0;
};

TEST_F(EpubExport, FrenchBookIsAValidEpub3WithItsChaptersAndFormatting) {
  const fs::path epub = export_to_file(french_book());
  expect_valid(epub);
  const json book = read(epub);

  // The container format wants this entry first, uncompressed and without an extra field, so that
  // its text sits at a fixed offset where a program can recognise the file type without unpacking
  // it.
  EXPECT_EQ(book["first"], "mimetype");
  EXPECT_EQ(book["stored"], true);
  EXPECT_EQ(book["extra"], 0);
  EXPECT_EQ(book["mimetype"], "application/epub+zip");
  EXPECT_EQ(book["title"], "Les Mémoires d’Hélène - Tome 1 : l’été");
  EXPECT_EQ(book["language"], "fr");
  // The identifier is book_id with "urn:uuid:" in front.
  EXPECT_EQ(book["identifier"], "urn:uuid:6f1c2a52-8d0e-4b7a-9c1e-2f3a4b5c6d7e");
  EXPECT_EQ(book["creator"], "Zoé Lefèvre");
  // Title page and the two chapters with text; the empty chapter is left out as in PDF and DOCX.
  EXPECT_EQ(
      book["toc"],
      json::parse(R"(["Les Mémoires d’Hélène", "Chapitre premier : l’arrivée", "Chapitre long"])"));

  const json& spine = book["spine"];
  // An ASSERT, because the lines below index the array up to 2.
  ASSERT_EQ(spine.size(), 3u);
  // The line feed in the summary splits it into two paragraphs, which gives four texts with the
  // title and the subtitle.
  EXPECT_EQ(spine[0]["text"], json::parse(R"(["Les Mémoires d’Hélène", "Tome 1 : l’été",
      "Un roman où l’on suit Hélène.", "Second paragraphe du résumé."])"));
  // The last paragraph holds the literal characters &lt;p&gt;. They come back from the XML parser
  // unchanged only if the exporter escaped their ampersands again.
  EXPECT_EQ(spine[1]["text"],
            json::array({"Chapitre premier : l’arrivée", kGreeting, "Elle était vraiment épuisée.",
                         kLigatures, "Tom & Jerry, l'oncle et &lt;p&gt;."}));
  // The text lists are built with itertext, which drops the tags, so inline markup has to be
  // looked for in the raw document.
  const std::string chapter = spine[1]["raw"];
  EXPECT_NE(chapter.find("<em>vraiment</em> <strong>épuisée</strong>"), std::string::npos)
      << chapter;
  EXPECT_EQ(spine[2]["text"].size(), 101u);
  EXPECT_EQ(spine[2]["text"][100], numbered_line(100));
}

// The content mixes ordinary nodes with values that cannot be copied into XHTML as they are:
// heading levels 9 and -2, an alignment holding a quote and an attribute, and control characters
// that XML 1.0 forbids. The main assertion is that epubcheck still accepts the book.
TEST_F(EpubExport, EveryKindOfEditorContentStaysValid) {
  ExportDocument doc;
  doc.book_id = "0b9e5a4c-1111-4222-8333-944455556666";
  doc.title = "Tout";
  // The paragraph literal uses the delimiter j because its text contains a parenthesis followed by
  // a quote, which would end a plain raw string.
  const std::string content = document({
      json::parse(
          R"({"type":"heading","attrs":{"level":9,"textAlign":"center"},"content":[{"type":"text","text":"Haut"}]})"),
      json::parse(
          R"({"type":"heading","attrs":{"level":-2},"content":[{"type":"text","text":"Bas"}]})"),
      json::parse(R"j({"type":"paragraph","attrs":{"textAlign":"left\" onclick=\"x"},"content":[
          {"type":"text","text":"script","marks":[{"type":"link","attrs":{"href":"javascript:alert(1)"}}]},
          {"type":"hardBreak"},
          {"type":"text","text":"web","marks":[{"type":"link","attrs":{"href":"https://exemple.fr/?a=1&b=2"}},{"type":"bold"}]},
          {"type":"text","text":"interne","marks":[{"type":"link","attrs":{"href":"chapitre.xhtml"}}]},
          {"type":"text","text":"code","marks":[{"type":"code"},{"type":"strike"},{"type":"underline"}]},
          {"type":"text","text":"ctrl\u0001\u0008"}]})j"),
      json::parse(
          R"({"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"un"}]}]}]})"),
      json::parse(
          R"({"type":"orderedList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"deux"}]}]}]})"),
      json::parse(
          R"({"type":"blockquote","content":[{"type":"paragraph","content":[{"type":"text","text":"cité"}]}]})"),
      json::parse(R"({"type":"codeBlock","content":[{"type":"text","text":"a < b && c"}]})"),
      json{{"type", "horizontalRule"}},
      json::parse(R"({"type":"image","attrs":{"src":"x.png"}})"),
      empty_paragraph(),
  });
  doc.chapters.push_back({"", "Complet", content, 1});
  // A title of blanks alone counts as no title.
  doc.chapters.push_back({"", "  ", document({paragraph("Sans titre")}), 2});
  const fs::path epub = export_to_file(doc);
  expect_valid(epub);
  const json book = read(epub);
  EXPECT_EQ(book["toc"],
            json::parse(R"(["Tout", "Complet", "2"])"));  // an untitled chapter by number
  // No author was set, so the script finds no creator and prints null.
  EXPECT_EQ(book["creator"], nullptr);
  // Entry 0 of the spine is the title page, so entry 1 is the first chapter.
  const std::string raw = book["spine"][1]["raw"];
  // Of the three links only the https one keeps its address: neither the script scheme nor the
  // relative href may appear anywhere in the chapter.
  EXPECT_EQ(raw.find("javascript"), std::string::npos);
  EXPECT_EQ(raw.find("chapitre.xhtml"), std::string::npos);
  // The node lists the link before the bold mark, yet strong is the outer element, and the
  // ampersand of the address is escaped.
  EXPECT_NE(raw.find(R"(<strong><a href="https://exemple.fr/?a=1&amp;b=2">web</a></strong>)"),
            std::string::npos)
      << raw;
}

TEST_F(EpubExport, AnOrderedListIsNumberedFromItsStart) {
  for (const auto& c : kStoredStarts) {
    const fs::path epub = export_to_file(book_with_list_from(c.start));
    // The start is written as a number whatever was stored: one file checked shows it stays valid.
    if (c.start == "7abc") expect_valid(epub);
    // Where each list starts, as a reading system numbers it (no start: from 1), and its items.
    const json lists = run_python(dir_, R"py(
import json, sys, zipfile
import xml.etree.ElementTree as ET
X = "{http://www.w3.org/1999/xhtml}"
z = zipfile.ZipFile(sys.argv[1])
out = []
for name in sorted(z.namelist()):
    if name.endswith(".xhtml") and not name.endswith("nav.xhtml"):
        for ol in ET.fromstring(z.read(name)).iter(X + "ol"):
            out.append({"start": int(ol.get("start", "1")), "items": ["".join(li.itertext()) for li in ol.iter(X + "li")]})
print(json.dumps(out))
)py",
                                  epub);
    // Exactly one list must be found in all the documents other than the navigation. A stored
    // "7abc" must start at 7, 4.5 at 4 and "abc" at 1. The extra parentheses keep the commas
    // inside the braces from splitting the macro's arguments.
    EXPECT_EQ(lists,
              (json::array({{{"start", c.first}, {"items", json::array({"trois", "quatre"})}}})))
        << c.start.dump();
  }
}

TEST_F(EpubExport, TitleJoinsTheSubtitleWhenThereIsOne) {
  struct Case {
    std::string sub_title;
    std::string title;
  };
  // Only an empty subtitle is left out. Two spaces are joined like any other text, so the title
  // ends with the separator's own space and those two.
  const std::vector<Case> cases = {
      {"Tome 1", "Le Col - Tome 1"}, {"", "Le Col"}, {"  ", "Le Col -   "}};
  for (const auto& c : cases) {
    ExportDocument doc;
    doc.book_id = "b";
    doc.title = "Le Col";
    doc.sub_title = c.sub_title;
    EXPECT_EQ(read(export_to_file(doc))["title"], c.title) << c.sub_title;
  }
}

TEST_F(EpubExport, BlankTitleIsRefusedAsMetadata) {
  ExportDocument doc;
  doc.book_id = "b";
  doc.title = " ";
  const auto bytes = ExportService::export_epub(doc);
  // Stops here if the export succeeded, as there would be no error to compare below.
  ASSERT_FALSE(bytes.has_value());
  EXPECT_EQ(bytes.error(), AppError::internal("EPUB metadata error: the title is empty"));
}

}  // namespace
}  // namespace pennox::export_
