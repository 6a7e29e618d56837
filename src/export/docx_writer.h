// A word-processing document (Office Open XML) of paragraphs and runs with direct formatting
// only: no styles, numbering, sections or document properties. Line feeds and tabs inside a
// run's text are kept as line breaks and tabs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "helpers/error.h"

namespace pennox::export_ {

class DocxRun {
 public:
  void add_text(std::string_view text) { text_ += text; }
  void set_bold() { bold_ = true; }
  void set_italic() { italic_ = true; }
  // Points; the file holds half-points.
  void set_size(int points) { half_points_ = points * 2; }

  void write(std::string& xml) const;

 private:
  std::string text_;
  bool bold_ = false;
  bool italic_ = false;
  int half_points_ = 0;
};

enum class DocxAlignment { Default, Center, Both };

// The hidden bookmarks that name the book's own title, subtitle and summary paragraphs, so that a
// manuscript reader can offer them again as what they are (the file has no styles to say it).
inline constexpr std::string_view kDocxTitleMark = "_Title";
inline constexpr std::string_view kDocxSubtitleMark = "_Subtitle";
inline constexpr std::string_view kDocxSummaryMark = "_Summary";

class DocxParagraph {
 public:
  void add_run(DocxRun run) { runs_.push_back(std::move(run)); }
  void set_alignment(DocxAlignment alignment) { alignment_ = alignment; }
  void set_page_break_before() { page_break_before_ = true; }
  // 0 for a top-level heading: an outline level is direct paragraph formatting, no style.
  void set_outline_level(int level) { outline_level_ = level; }
  // A hidden bookmark around the paragraph's text.
  void set_mark(std::string_view name) { mark_ = name; }

  // `marks` numbers the bookmarks of the document.
  void write(std::string& xml, int& marks) const;

 private:
  std::vector<DocxRun> runs_;
  DocxAlignment alignment_ = DocxAlignment::Default;
  bool page_break_before_ = false;
  int outline_level_ = -1;
  std::string mark_;
};

class DocxDocument {
 public:
  void append(const DocxParagraph& paragraph) { paragraph.write(body_, marks_); }

  // The package: content types, the main part, and its settings (compatibility only).
  Result<std::vector<uint8_t>> build() const;

 private:
  std::string body_;
  int marks_ = 0;
};

}  // namespace pennox::export_
