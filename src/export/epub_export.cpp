// The EPUB of a book: a title page, then each printed chapter with its formatting.
#include <fmt/format.h>

#include "export/chapter_text.h"
#include "export/epub_builder.h"
#include "export/rich_text.h"
#include "export/writers.h"
#include "export/xml_text.h"

namespace pennox::export_::ExportService {
namespace {

// The book's language is not stored; the application is written for French-speaking authors.
constexpr std::string_view kLanguage = "fr";

// Builds the body of the first content document. Title, subtitle and summary are plain text and
// are escaped here, since the builder inserts bodies as they come.
std::string title_page(const ExportDocument& doc) {
  std::string body = "<section epub:type=\"titlepage\">\n";
  body += fmt::format("<h1 style=\"text-align: center\">{}</h1>\n", xml_escaped(doc.title));
  if (!is_blank(doc.sub_title)) {
    body += fmt::format("<p style=\"text-align: center\"><em>{}</em></p>\n",
                        xml_escaped(doc.sub_title));
  }
  // Each non-blank line becomes its own paragraph: "One\n\nTwo" gives two, the empty line between
  // them being skipped. A summary ending in "\n" leaves rest empty, which ends the loop.
  std::string_view rest = doc.summary;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    if (!is_blank(line)) body += fmt::format("<p><em>{}</em></p>\n", xml_escaped(line));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  body += "</section>";
  return body;
}

}  // namespace

// Each step's failure is wrapped with a prefix naming the stage, so the message tells whether the
// zip, the builder, the metadata or the final generation failed.
Result<std::vector<uint8_t>> export_epub(const ExportDocument& doc) {
  auto zip = ZipWriter::create();
  if (!zip) return fail(AppError::internal("EPUB zip error: " + zip.error().message()));
  auto builder = EpubBuilder::create(std::move(*zip));
  if (!builder) return fail(AppError::internal("EPUB builder error: " + builder.error().message()));

  // "Dune" with the subtitle "Part One" becomes "Dune - Part One". If the title is blank and there
  // is no subtitle, set_metadata refuses the result and the export fails.
  const std::string title = doc.sub_title.empty() ? doc.title : doc.title + " - " + doc.sub_title;
  // The elements of a braced list are const, so each pair is copied into the loop variables and
  // the value moved from that copy.
  for (auto [key, value] : {std::pair<std::string_view, std::string>{"title", title},
                            {"lang", std::string(kLanguage)},
                            {"identifier", "urn:uuid:" + doc.book_id}}) {
    if (auto set = builder->set_metadata(key, std::move(value)); !set) {
      return fail(AppError::internal("EPUB metadata error: " + set.error().message()));
    }
  }
  if (!is_blank(doc.author_name)) {
    if (auto set = builder->set_metadata("author", doc.author_name); !set) {
      return fail(AppError::internal("EPUB metadata error: " + set.error().message()));
    }
  }

  // Added unconditionally, so a book without printable chapters still yields a file with its title
  // page. A blank title takes the joined text as its label, which cannot be blank once
  // set_metadata has accepted it.
  builder->add_content(is_blank(doc.title) ? title : doc.title, title, title_page(doc));
  size_t number = 0;
  for (const ExportChapter* chapter : chapters_to_print(doc.chapters)) {
    const helpers::RichTextNode node = parse_chapter_content(chapter->content);
    // The same chapters as in the PDF and DOCX: one without printable text is left out.
    if (plain_text(node).empty()) continue;
    // Counts printed chapters, titled ones included: if the second of three is skipped and the
    // third has no title, the third is labelled "2".
    ++number;
    const bool untitled = is_blank(chapter->title);
    std::string body = "<section epub:type=\"chapter\">\n";
    if (!untitled) body += fmt::format("<h1>{}</h1>\n", xml_escaped(chapter->title));
    body += helpers::rich_text_to_xhtml(node);
    body += "\n</section>";
    // The number serves only as the contents label; the document's own title falls back to the
    // book's, and no heading is printed.
    builder->add_content(untitled ? fmt::format("{}", number) : chapter->title,
                         untitled ? title : chapter->title, std::move(body));
  }

  auto bytes = builder->generate();
  if (!bytes) return fail(AppError::internal("EPUB generation failed: " + bytes.error().message()));
  return bytes;
}

}  // namespace pennox::export_::ExportService
