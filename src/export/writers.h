// The file writers of the book export: each turns a gathered book into the bytes of one format.
// The caller gathers the document and hands the bytes on; nothing here touches the store or
// writes a file.
#pragma once

#include <cstdint>
#include <vector>

#include "export/document.h"
#include "helpers/error.h"

namespace pennox::export_::ExportService {

// A4 pages in Helvetica: a title page (title, subtitle, summary), then each printed chapter from
// a new page, one layer per page named "Title Page" or after the chapter. Lines too wide for the
// page wrap at the right margin (20 mm, as on the left). Errors: "PDF font error: ...",
// "PDF generation failed: ...".
Result<std::vector<uint8_t>> export_pdf(const ExportDocument& doc);

// Title, subtitle and summary paragraphs, then each printed chapter under a centred heading that
// starts a new page, one justified paragraph per line. Direct formatting only. Error:
// "DOCX generation failed: ...".
Result<std::vector<uint8_t>> export_docx(const ExportDocument& doc);

// An EPUB 3 book: title page, one content document per printed chapter with its formatting
// (bold, italic, lists...), and a table of contents. Errors: "EPUB zip error: ...",
// "EPUB builder error: ...", "EPUB metadata error: ...", "EPUB generation failed: ...".
Result<std::vector<uint8_t>> export_epub(const ExportDocument& doc);

}  // namespace pennox::export_::ExportService
