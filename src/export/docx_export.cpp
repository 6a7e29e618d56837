// The DOCX layout of a book: title part, then one page-breaking heading per printed chapter and
// one justified paragraph per line.
#include "export/chapter_text.h"
#include "export/docx_writer.h"
#include "export/writers.h"

namespace pennox::export_::ExportService {
namespace {

DocxParagraph paragraph(std::string_view text, int points, bool bold, bool italic,
                        DocxAlignment alignment, bool page_break_before = false) {
  DocxRun run;
  run.add_text(text);
  if (bold) run.set_bold();
  if (italic) run.set_italic();
  run.set_size(points);
  DocxParagraph p;
  p.add_run(std::move(run));
  p.set_alignment(alignment);
  if (page_break_before) p.set_page_break_before();
  return p;
}

}  // namespace

Result<std::vector<uint8_t>> export_docx(const ExportDocument& doc) {
  DocxDocument docx;
  // The title part is marked, and the headings carry an outline level, so that the file imported
  // again gives back the book's title, subtitle, summary and chapters.
  auto marked = [](DocxParagraph p, std::string_view mark) {
    p.set_mark(mark);
    return p;
  };
  docx.append(marked(paragraph(doc.title, 24, true, false, DocxAlignment::Center), kDocxTitleMark));
  if (!doc.sub_title.empty()) {
    docx.append(marked(paragraph(doc.sub_title, 16, false, true, DocxAlignment::Center), kDocxSubtitleMark));
  }
  if (!doc.summary.empty()) {
    docx.append(marked(paragraph(doc.summary, 12, false, true, DocxAlignment::Both), kDocxSummaryMark));
  }
  for (const auto& chapter : chapter_texts(doc.chapters)) {
    if (chapter.text.empty()) continue;
    DocxParagraph heading = paragraph(chapter.title, 16, true, false, DocxAlignment::Center, true);
    heading.set_outline_level(0);
    docx.append(heading);
    std::string_view rest = chapter.text;
    while (true) {
      const size_t end = rest.find('\n');
      const std::string_view line = rest.substr(0, end);
      if (!is_blank(line)) docx.append(paragraph(line, 12, false, false, DocxAlignment::Both));
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
  }
  auto bytes = docx.build();
  if (!bytes) return fail(AppError::internal("DOCX generation failed: " + bytes.error().message()));
  return bytes;
}

}  // namespace pennox::export_::ExportService
