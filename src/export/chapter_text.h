// Which chapters of a gathered book are printed, and each one's text as plain lines: what the
// PDF and DOCX writers lay out, and what decides whether a chapter appears at all.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "export/document.h"
#include "export/rich_text.h"

namespace pennox::export_ {

struct ChapterText {
  std::string title;  // the chapter's title, unchanged
  std::string text;   // lines separated by "\n", none at either end; empty when nothing prints
};

// Whether nothing is left once white space (Unicode's, the no-break spaces included) is trimmed
// from both ends.
bool is_blank(std::string_view text);

namespace ExportService {

// When any chapter has an order above 0, every chapter of order 0 or more, in list order;
// otherwise only the first chapter of order exactly -1, if there is one.
std::vector<const ExportChapter*> chapters_to_print(const std::vector<ExportChapter>& chapters);

// The stored content as a rich-text tree: text that is not JSON (the empty text included) reads
// as JSON null, an empty tree.
helpers::RichTextNode parse_chapter_content(const std::string& content);

// The printable text of a tree: one line per paragraph, heading, list item or line break, with
// the markup of marks, lists and quotes taken away; a list item starts with its bullet or number
// and a horizontal rule prints as "* * *". Characters come out exactly as typed.
std::string plain_text(const helpers::RichTextNode& node);

// Title and plain text of each chapter to print, also when the text is empty.
std::vector<ChapterText> chapter_texts(const std::vector<ExportChapter>& chapters);

}  // namespace ExportService
}  // namespace pennox::export_
