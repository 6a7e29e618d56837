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

class DocxParagraph {
 public:
  void add_run(DocxRun run) { runs_.push_back(std::move(run)); }
  void set_alignment(DocxAlignment alignment) { alignment_ = alignment; }
  void set_page_break_before() { page_break_before_ = true; }

  void write(std::string& xml) const;

 private:
  std::vector<DocxRun> runs_;
  DocxAlignment alignment_ = DocxAlignment::Default;
  bool page_break_before_ = false;
};

class DocxDocument {
 public:
  void append(const DocxParagraph& paragraph) { paragraph.write(body_); }

  // The package: content types, the main part, and its settings (compatibility only).
  Result<std::vector<uint8_t>> build() const;

 private:
  std::string body_;
};

}  // namespace pennox::export_
