/*
 * Turns paragraphs and runs into WordprocessingML and packs the result with four fixed parts into
 * a zip archive. Each appended paragraph is written out at once into the document's body string,
 * its runs inside it, so changing the paragraph object afterwards has no effect on the file. The
 * bookmark counter is passed along by reference, which keeps the ids distinct across paragraphs.
 * build() puts the opening and closing markup around that body and stops at the first part that
 * cannot be added.
 */
#include "export/docx_writer.h"

#include <fmt/format.h>

#include "export/xml_text.h"
#include "export/zip_writer.h"

namespace pennox::export_ {
namespace {

// Each part of the package needs a content type: the .rels parts get theirs by extension, while
// document.xml and settings.xml need overrides because the xml default is too general. A part
// newly added in build() may need an entry here as well.
constexpr std::string_view kContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
    R"(<Override PartName="/word/settings.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml"/>)"
    R"(</Types>)";

constexpr std::string_view kPackageRelationships =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
    R"(</Relationships>)";

// Targets resolve against the folder of the part that owns the relationships, here word/, so
// "settings.xml" means word/settings.xml; the package relationships above start from the root and
// therefore spell out the folder.
constexpr std::string_view kDocumentRelationships =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings" Target="settings.xml"/>)"
    R"(</Relationships>)";

// A justified line that ends in a line break would otherwise be stretched to the right edge.
constexpr std::string_view kSettings =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<w:settings xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
    R"(<w:compat><w:doNotExpandShiftReturn/></w:compat></w:settings>)";

constexpr std::string_view kDocumentStart =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)";

constexpr std::string_view kDocumentEnd = "</w:body></w:document>";

void append_text_element(std::string& xml, std::string_view text) {
  if (text.empty()) return;
  // Without xml:space="preserve" a word processor may drop spaces at the ends of the piece, and
  // words on either side of a tab, break or run border would close up.
  xml += R"(<w:t xml:space="preserve">)";
  append_xml_escaped(xml, text);
  xml += "</w:t>";
}

}  // namespace

void DocxRun::write(std::string& xml) const {
  xml += "<w:r>";
  // The properties element has to be the run's first child, and it is left out when nothing is
  // set; a size of 0 means the reader's default.
  if (bold_ || italic_ || half_points_ > 0) {
    xml += "<w:rPr>";
    // The Cs twins here and at the size repeat the formatting for complex scripts such as Arabic,
    // which ignore the plain elements.
    if (bold_) xml += "<w:b/><w:bCs/>";
    if (italic_) xml += "<w:i/><w:iCs/>";
    if (half_points_ > 0) {
      xml += fmt::format(R"(<w:sz w:val="{0}"/><w:szCs w:val="{0}"/>)", half_points_);
    }
    xml += "</w:rPr>";
  }
  // Within a run, a line feed (or CR LF) is a line break and a tab a tab stop; a lone CR at the
  // end of a line is dropped.
  const std::string_view text = text_;
  // start marks the first character not yet written. For "a\r\nb" the CR writes "a" and no break
  // because a LF follows, the LF writes an empty piece and one break, and the call after the loop
  // writes "b".
  size_t start = 0;
  for (size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    if (c != '\n' && c != '\t' && c != '\r') continue;
    append_text_element(xml, text.substr(start, k - start));
    start = k + 1;
    if (c == '\t') {
      xml += "<w:tab/>";
    } else if (c == '\n') {
      xml += "<w:br/>";
    } else if (k + 1 < text.size() && text[k + 1] != '\n') {
      xml += "<w:br/>";  // a lone CR inside the text; before a LF or at the end it adds nothing
    }
  }
  append_text_element(xml, text.substr(start));
  xml += "</w:r>";
}

void DocxParagraph::write(std::string& xml, int& marks) const {
  xml += "<w:p>";
  // The schema fixes the order of these children: page break, then alignment, then outline level.
  // Level 0 is a real heading level, so -1 stands for none and the test is >= 0.
  if (page_break_before_ || alignment_ != DocxAlignment::Default || outline_level_ >= 0) {
    xml += "<w:pPr>";
    if (page_break_before_) xml += "<w:pageBreakBefore/>";
    if (alignment_ == DocxAlignment::Center) xml += R"(<w:jc w:val="center"/>)";
    if (alignment_ == DocxAlignment::Both) xml += R"(<w:jc w:val="both"/>)";
    if (outline_level_ >= 0) xml += fmt::format(R"(<w:outlineLvl w:val="{}"/>)", outline_level_);
    xml += "</w:pPr>";
  }
  // Only a marked paragraph uses up a number: the first gets 0 and the next marked one 1, however
  // many plain paragraphs lie between. Start and end must carry the same id to form one bookmark.
  const int mark = mark_.empty() ? -1 : marks++;
  if (mark >= 0) {
    xml += fmt::format(R"(<w:bookmarkStart w:id="{}" w:name=")", mark);
    append_xml_escaped(xml, mark_);
    xml += R"("/>)";
  }
  for (const auto& run : runs_) run.write(xml);
  if (mark >= 0) xml += fmt::format(R"(<w:bookmarkEnd w:id="{}"/>)", mark);
  xml += "</w:p>";
}

// Copies the collected body instead of moving it, so the document stays as it was and can be
// appended to and built again.
Result<std::vector<uint8_t>> DocxDocument::build() const {
  auto zip = TRY(ZipWriter::create());
  std::string document;
  document.reserve(kDocumentStart.size() + body_.size() + kDocumentEnd.size());
  document += kDocumentStart;
  document += body_;
  document += kDocumentEnd;
  TRY(zip.add("[Content_Types].xml", std::string(kContentTypes)));
  TRY(zip.add("_rels/.rels", std::string(kPackageRelationships)));
  TRY(zip.add("word/document.xml", std::move(document)));
  TRY(zip.add("word/_rels/document.xml.rels", std::string(kDocumentRelationships)));
  TRY(zip.add("word/settings.xml", std::string(kSettings)));
  return zip.finish();
}

}  // namespace pennox::export_
