// Reading a DOCX manuscript into chapters: the chapters start at the top-most heading level found
// (by heading style or outline level); each keeps its paragraphs and its word count. The archive
// is read within fixed limits so that a crafted file cannot exhaust the server: the document is
// inflated and read a paragraph at a time (never built whole as a tree), and what is kept is one
// text buffer with offsets, bounded by what the editor can hold.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace pennox::service::data {

struct DocxLimits {
  size_t max_bytes = 20u << 20;            // the upload itself
  int64_t max_entries = 2000;              // entries in the archive
  uint64_t max_uncompressed = 64u << 20;   // all entries together, as read
  int max_xml_depth = 256;                 // element nesting in the document
  size_t max_paragraph_xml = 2u << 20;     // one paragraph's XML, the most parsed at once
  size_t max_styles_xml = 4u << 20;        // the style sheet, parsed whole
  // What the editor holds.
  int64_t max_paragraphs = 100000;         // in the whole manuscript
  int64_t max_chapter_characters = 1000000;  // per chapter, counted as the editor counts
  int64_t max_chapters = 1000;
};

struct ImportedChapter {
  std::string title;
  uint32_t first = 0, end = 0;  // its paragraphs in the manuscript, [first, end)
  int64_t word_count = 0;
  int64_t characters = 0;  // UTF-16 units, two between paragraphs, one per hard break
  bool too_long = false;   // more characters than the editor holds: offered, but not importable
};

// Every kept paragraph's text in one buffer; a paragraph is its lines (text between hard line
// breaks).
struct Manuscript {
  std::vector<ImportedChapter> chapters;
  std::string title;     // the first paragraph in the "Title" style, if any
  std::string subtitle;  // the first paragraph in the "Subtitle" style, if any
  std::string summary;   // the leading paragraph this program's own export marks as the summary
  std::string text;
  std::vector<uint32_t> paragraph_end;  // where each paragraph's text ends in `text`
  std::vector<uint32_t> line_breaks;    // offsets in `text` where a new line starts, ascending
  std::vector<uint32_t> breaks_end;     // per paragraph: its breaks end here in `line_breaks`
  // Footnotes and endnotes, one entry per paragraph of a note, in the order of their references;
  // per paragraph of the text, where the notes it refers to end in `notes`. A chapter's notes
  // follow its text.
  std::vector<std::string> notes;
  std::vector<uint32_t> notes_end;
  int64_t note_count = 0;  // the notes brought in


  size_t paragraph_count() const { return paragraph_end.size(); }
  std::vector<std::string_view> lines(size_t paragraph) const;
  // The note paragraphs of a chapter, in order.
  std::vector<std::string_view> chapter_notes(const ImportedChapter& c) const;
  // The memory it holds, as a pending import counts it.
  size_t memory_bytes() const;
};

struct DocxError {
  bool over_limit = false;  // true: past a limit; false: damaged or not a DOCX
  std::string why;          // English cause, for the log
};

// The manuscript's chapters. A manuscript without headings is one chapter named `untitled`.
std::expected<Manuscript, DocxError> read_docx_manuscript(std::string_view bytes,
                                                          const std::string& untitled,
                                                          const DocxLimits& limits = {});

// Words of a text as the editor's footer counts them: white space, apostrophes (') and hyphens
// separate words.
int64_t count_words(std::string_view text);

// UTF-16 units of a UTF-8 text, as the editor counts characters.
int64_t utf16_units(std::string_view text);

}  // namespace pennox::service::data
