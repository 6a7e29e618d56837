// Export's text walks: a stored chapter document read as rich text and rendered as HTML, XHTML
// and plain text; and the same bytes taken as HTML for the HTML-to-text step.
#include <cstdint>
#include <string>

#include "export/chapter_text.h"
#include "export/rich_text.h"
#include "helpers/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  auto node = pennox::export_::ExportService::parse_chapter_content(text);
  (void)pennox::export_::ExportService::plain_text(node);
  (void)pennox::helpers::rich_text_to_xhtml(node);
  (void)pennox::helpers::html_to_text(text);
  return 0;
}
