// Reading a DOCX manuscript into chapters: the chapters start at the top-most heading level found
// (by heading style or outline level); each keeps its paragraphs and its word count. The archive
// is read within fixed limits so that a crafted file cannot exhaust the server.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "helpers/error.h"

namespace pennox::service::data {

struct DocxLimits {
  size_t max_bytes = 20u << 20;            // the upload itself
  int64_t max_entries = 2000;              // entries in the archive
  uint64_t max_uncompressed = 64u << 20;   // all entries together, as read
  int max_xml_depth = 256;                 // element nesting in the document
};

struct ImportedParagraph {
  std::vector<std::string> lines;  // text between hard line breaks
};

struct ImportedChapter {
  std::string title;
  std::vector<ImportedParagraph> paragraphs;
  int64_t word_count = 0;
};

// The chapters of the manuscript. A manuscript without headings is one chapter named
// `untitled`. Damaged or over-limit files answer a validation error with an English cause.
Result<std::vector<ImportedChapter>> read_docx_chapters(std::string_view bytes,
                                                        const std::string& untitled,
                                                        const DocxLimits& limits = {});

// Words of a text: runs of characters between white space.
int64_t count_words(std::string_view text);

}  // namespace pennox::service::data
