// A small PDF writer for text in the built-in Helvetica: pages of any size, each with one named
// layer (an optional content group) holding what is drawn on it, and the document title as the
// one document property. Content streams are compressed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "helpers/error.h"

namespace pennox::export_ {

struct PdfLayer {
  size_t page = 0;
};

struct PdfFont {
  size_t index = 0;
};

class PdfDocument {
 public:
  // The document with its first page and that page's layer (reach it with first_layer()).
  PdfDocument(std::string title, double width_mm, double height_mm, std::string layer_name);

  PdfLayer first_layer() const { return PdfLayer{0}; }

  // Only "Helvetica" is built in; any other name is refused.
  Result<PdfFont> add_builtin_font(std::string_view name);

  // A new page and its layer.
  PdfLayer add_page(double width_mm, double height_mm, std::string layer_name);

  // Draws one run of text whose baseline starts at (x, y), in millimetres from the lower left
  // corner. The text is already in the font's encoding (helvetica::encode).
  void write_text(PdfLayer layer, std::string_view encoded, double size_pt, double x_mm,
                  double y_mm, PdfFont font);

  // The whole file.
  Result<std::vector<uint8_t>> save() const;

 private:
  struct Page {
    double width_pt;
    double height_pt;
    std::string layer_name;
    std::string content;
  };

  std::string title_;
  std::vector<Page> pages_;
  std::vector<std::string> fonts_;
};

}  // namespace pennox::export_
