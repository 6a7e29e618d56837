/*
 * Collects metadata and XHTML bodies, then writes them out as an EPUB 3 archive. create() places
 * the two entries that must exist in any such package; metadata and contents may then arrive in
 * either order, because generate() is where completeness is checked and the documents are
 * rendered. File names and manifest ids are computed from an entry's position in the content list,
 * so the archive, the navigation and the package document agree without storing names.
 */
#include "export/epub_builder.h"

#include <fmt/format.h>

#include <chrono>
#include <ctime>

#include "export/chapter_text.h"
#include "export/xml_text.h"
#include "helpers/time_util.h"

namespace pennox::export_ {
namespace {

// The full-path must equal the name under which generate() adds the package document, or a reading
// system cannot find the book.
constexpr std::string_view kContainer =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">
  <rootfiles>
    <rootfile full-path="EPUB/package.opf" media-type="application/oebps-package+xml"/>
  </rootfiles>
</container>
)";

// Index 0 gives part-001.xhtml; three digits are a minimum, so index 999 gives part-1000.xhtml.
// The bare name works as a link because the navigation and package documents sit in the same EPUB/
// folder.
std::string content_file(size_t index) {
  return fmt::format("part-{:03}.xhtml", index + 1);
}

// The package's last modification, required by EPUB 3: now, in UTC, to the second.
std::string modified_now() {
  const auto now = static_cast<std::time_t>(helpers::now_unix());
  std::tm utc{};
  // Fills the caller's struct, unlike gmtime, whose result lives in a shared static buffer.
  gmtime_r(&now, &utc);
  // tm counts years from 1900 and months from 0, so 124 and 0 print as 2024-01.
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", utc.tm_year + 1900, utc.tm_mon + 1,
                     utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

}  // namespace

// EPUB wants mimetype as the first entry and uncompressed, so that the format can be recognised
// from the archive's opening bytes; the zip handed in must therefore still be empty.
Result<EpubBuilder> EpubBuilder::create(ZipWriter zip) {
  TRY(zip.add("mimetype", "application/epub+zip", /*compress=*/false));
  TRY(zip.add("META-INF/container.xml", std::string(kContainer)));
  return EpubBuilder(std::move(zip));
}

// Setting a key twice keeps the later value, and a refused value leaves the earlier one in place.
Status EpubBuilder::set_metadata(std::string_view key, std::string value) {
  std::optional<std::string>* slot = nullptr;
  if (key == "title") slot = &title_;
  if (key == "lang") slot = &lang_;
  if (key == "identifier") slot = &identifier_;
  if (key == "author") slot = &author_;
  if (!slot) return fail(AppError::internal(fmt::format("unknown metadata key: {}", key)));
  // A blank author is accepted because package_document() then omits the creator element, whereas
  // the other three are required by the format.
  if (slot != &author_ && is_blank(value)) {
    return fail(AppError::internal(fmt::format("the {} is empty", key)));
  }
  *slot = std::move(value);
  return {};
}

void EpubBuilder::add_content(std::string label, std::string title, std::string body) {
  contents_.push_back({std::move(label), std::move(title), std::move(body)});
}

// Dereferences lang_, so it may run only after generate() has found it set. The title is escaped
// here but the body goes in untouched, so callers must pass well-formed, already escaped XHTML.
std::string EpubBuilder::document(std::string_view title, std::string_view body) const {
  const std::string lang = xml_escaped(*lang_);
  std::string xml = fmt::format(
      R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE html>
<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops" lang="{0}" xml:lang="{0}">
<head>
<meta charset="UTF-8"/>
<title>{1}</title>
</head>
<body>
)",
      lang, xml_escaped(title));
  xml += body;
  xml += "\n</body>\n</html>\n";
  return xml;
}

std::string EpubBuilder::navigation_document() const {
  std::string body = "<nav epub:type=\"toc\" id=\"toc\">\n<ol>\n";
  for (size_t k = 0; k < contents_.size(); ++k) {
    body += fmt::format("<li><a href=\"{}\">{}</a></li>\n", content_file(k),
                        xml_escaped(contents_[k].label));
  }
  body += "</ol>\n</nav>";
  return document(*title_, body);
}

// The ids tie the pieces together: unique-identifier names the dc:identifier element, and each
// spine idref names a manifest item. The first part has the id "part-1" but the file
// part-001.xhtml.
std::string EpubBuilder::package_document() const {
  std::string opf = fmt::format(
      R"(<?xml version="1.0" encoding="UTF-8"?>
<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="book-id" xml:lang="{0}">
<metadata xmlns:dc="http://purl.org/dc/elements/1.1/">
<dc:identifier id="book-id">{1}</dc:identifier>
<dc:title>{2}</dc:title>
<dc:language>{0}</dc:language>
)",
      xml_escaped(*lang_), xml_escaped(*identifier_), xml_escaped(*title_));
  if (author_ && !is_blank(*author_))
    opf += fmt::format("<dc:creator>{}</dc:creator>\n", xml_escaped(*author_));
  opf += fmt::format("<meta property=\"dcterms:modified\">{}</meta>\n</metadata>\n<manifest>\n",
                     modified_now());
  opf += R"(<item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>)";
  opf += '\n';
  for (size_t k = 0; k < contents_.size(); ++k) {
    opf += fmt::format(R"(<item id="part-{}" href="{}" media-type="application/xhtml+xml"/>)",
                       k + 1, content_file(k));
    opf += '\n';
  }
  opf += "</manifest>\n<spine>\n";
  // The spine sets the reading order. The navigation document is in the manifest only, so it is
  // not a page of the book.
  for (size_t k = 0; k < contents_.size(); ++k)
    opf += fmt::format("<itemref idref=\"part-{}\"/>\n", k + 1);
  opf += "</spine>\n</package>\n";
  return opf;
}

// Checks everything before the first write. It adds entries to the builder's own archive and
// finishes it, so call it once per builder.
Result<std::vector<uint8_t>> EpubBuilder::generate() {
  for (const auto& [name, value] : {std::pair{"title", &title_}, std::pair{"lang", &lang_},
                                    std::pair{"identifier", &identifier_}}) {
    // value points at the optional, so one star reaches the optional itself and the test asks
    // whether it was set, not whether its text is empty.
    if (!*value) return fail(AppError::internal(fmt::format("no {} was set", name)));
  }
  if (contents_.empty()) return fail(AppError::internal("the book has no content"));
  for (size_t k = 0; k < contents_.size(); ++k) {
    TRY(zip_.add("EPUB/" + content_file(k), document(contents_[k].title, contents_[k].body)));
  }
  TRY(zip_.add("EPUB/nav.xhtml", navigation_document()));
  TRY(zip_.add("EPUB/package.opf", package_document()));
  return zip_.finish();
}

}  // namespace pennox::export_
