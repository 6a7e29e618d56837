// The PDF layout of a book: fixed A4 positions, one size per kind of text, a 6 mm line step.
#include <fmt/format.h>

#include <algorithm>

#include "export/chapter_text.h"
#include "export/helvetica.h"
#include "export/pdf_writer.h"
#include "export/writers.h"

namespace pennox::export_::ExportService {
namespace {

constexpr double kPageWidth = 210;
constexpr double kPageHeight = 297;
constexpr double kLeft = 20;
constexpr double kRight = 20;
constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr double kTextWidthPt = (kPageWidth - kLeft - kRight) * kPointsPerMm;
constexpr double kTop = 270;
constexpr double kLowest = 20;
constexpr double kLineStep = 6;  // for 12 pt text; larger text wraps at the same proportion
constexpr std::string_view kTitleLayer = "Title Page";

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// Splits encoded text into pieces no wider than the text column: at the last space that fits,
// or inside a word that alone is wider than the column.
std::vector<std::string_view> wrap(std::string_view s, double size_pt) {
  std::vector<std::string_view> pieces;
  const double limit = kTextWidthPt * 1000.0 / size_pt;  // in font units
  size_t start = 0;
  while (true) {
    double units = 0;
    size_t k = start;
    size_t space = std::string_view::npos;
    for (; k < s.size(); ++k) {
      if (s[k] == ' ') space = k;
      units += helvetica::width(static_cast<unsigned char>(s[k]));
      if (units > limit) break;
    }
    if (k == s.size()) {
      pieces.push_back(s.substr(start));
      return pieces;
    }
    size_t cut;
    size_t next;
    if (space != std::string_view::npos && space > start) {
      cut = space;
      next = space;
      while (next < s.size() && s[next] == ' ') ++next;
    } else {
      cut = std::max(k, start + 1);
      next = cut;
    }
    pieces.push_back(s.substr(start, cut - start));
    if (next >= s.size()) return pieces;
    start = next;
  }
}

// Draws lines from a height downward, starting a page (on a layer of the same name) whenever a
// line would stand below the lowest line.
class Flow {
 public:
  Flow(PdfDocument& pdf, PdfFont font) : pdf_(pdf), font_(font), layer_(pdf.first_layer()) {}

  void new_page(std::string layer_name) {
    layer_ = pdf_.add_page(kPageWidth, kPageHeight, layer_name);
    layer_name_ = std::move(layer_name);
  }

  void move_to(double y) { y_ = y; }
  double y() const { return y_; }

  // One paragraph, wrapped; returns the number of lines drawn.
  size_t paragraph(std::string_view utf8, double size_pt, double step) {
    if (!utf8.empty() && utf8.back() == '\r') utf8.remove_suffix(1);
    const std::string encoded = helvetica::encode(utf8);
    const auto pieces = wrap(encoded, size_pt);
    for (const auto piece : pieces) {
      if (y_ < kLowest) {
        layer_ = pdf_.add_page(kPageWidth, kPageHeight, layer_name_);
        y_ = kTop;
      }
      pdf_.write_text(layer_, piece, size_pt, kLeft, y_, font_);
      y_ -= step;
    }
    return pieces.size();
  }

 private:
  PdfDocument& pdf_;
  PdfFont font_;
  PdfLayer layer_;
  std::string layer_name_{kTitleLayer};
  double y_ = kTop;
};

constexpr double step_for(double size_pt) {
  return kLineStep * size_pt / 12.0;
}

}  // namespace

Result<std::vector<uint8_t>> export_pdf(const ExportDocument& doc) {
  PdfDocument pdf(doc.title, kPageWidth, kPageHeight, std::string(kTitleLayer));
  auto font = pdf.add_builtin_font("Helvetica");
  if (!font) return fail(AppError::internal("PDF font error: " + font.error().message()));
  Flow flow(pdf, *font);

  // A heading that wraps pushes what follows down by its extra lines.
  flow.move_to(kTop);
  double drop = static_cast<double>(flow.paragraph(doc.title, 20, step_for(20)) - 1) * step_for(20);
  double next = 260 - drop;
  if (!is_blank(doc.sub_title)) {
    flow.move_to(next);
    drop += static_cast<double>(flow.paragraph(doc.sub_title, 16, step_for(16)) - 1) * step_for(16);
    next = 250 - drop;
  }
  if (!is_blank(doc.summary)) {
    flow.move_to(next);
    for (const auto line : split_lines(doc.summary)) flow.paragraph(line, 12, kLineStep);
  }

  for (const auto& chapter : chapter_texts(doc.chapters)) {
    if (chapter.text.empty()) continue;
    flow.new_page(chapter.title);
    flow.move_to(kTop);
    const size_t title_lines = flow.paragraph(chapter.title, 16, step_for(16));
    flow.move_to(260 - static_cast<double>(title_lines - 1) * step_for(16));
    for (const auto line : split_lines(chapter.text)) flow.paragraph(line, 12, kLineStep);
  }

  auto bytes = pdf.save();
  if (!bytes) return fail(AppError::internal("PDF generation failed: " + bytes.error().message()));
  return bytes;
}

}  // namespace pennox::export_::ExportService
