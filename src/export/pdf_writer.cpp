/*
 * Collects pages, fonts and text in memory and turns them into PDF bytes in one go. Drawing
 * appends text operators to the content string of a page; saving numbers the objects, writes them
 * through ObjectWriter and compresses each page's content. ObjectWriter notes the byte offset of
 * each object as it is begun, and the cross-reference table at the end is built from those
 * offsets. Layers and fonts are handed out as plain indexes into the document's lists, so they
 * mean something only to the document that gave them.
 */
#include "export/pdf_writer.h"

#include <fmt/format.h>
#include <zlib.h>

#include "export/xml_text.h"

namespace pennox::export_ {
namespace {

// Callers give millimetres and PDF counts in points, 72 to the inch: a width of 210 mm becomes
// 595.2756 pt.
constexpr double kPointsPerMm = 72.0 / 25.4;

// A PDF text string: literal when plain ASCII, else UTF-16BE with its byte-order mark.
std::string text_string(std::string_view utf8) {
  bool plain = true;
  for (const char c : utf8) {
    const auto u = static_cast<unsigned char>(c);
    // A single byte outside printable ASCII switches the whole string to the hexadecimal form.
    if (u < 0x20 || u >= 0x7F) {
      plain = false;
      break;
    }
  }
  std::string out;
  if (plain) {
    out += '(';
    for (const char c : utf8) {
      // An unescaped parenthesis or backslash could end the literal early or change its meaning.
      if (c == '(' || c == ')' || c == '\\') out += '\\';
      out += c;
    }
    out += ')';
    return out;
  }
  out += "<FEFF";
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t cp = next_code_point(utf8, i);
    // Beyond U+FFFF, UTF-16 needs a surrogate pair: U+1F600 less 0x10000 is 0xF600, which gives
    // D83D and DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += fmt::format("{:04X}{:04X}", 0xD800 + (cp >> 10), 0xDC00 + (cp & 0x3FF));
    } else {
      out += fmt::format("{:04X}", static_cast<unsigned>(cp));
    }
  }
  out += '>';
  return out;
}

// A string of font-encoded bytes for a text operator.
void append_byte_string(std::string& out, std::string_view bytes) {
  // Bytes from 0x80 up go in unchanged, since a PDF literal string may hold them; only its
  // delimiters and the backslash need escaping.
  out += '(';
  for (const char c : bytes) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  out += ')';
}

Result<std::string> deflate(std::string_view data) {
  // The size goes in as the room available and comes back as the bytes used, hence the resize
  // below. The result has the zlib wrapper that /FlateDecode expects.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  const int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                           reinterpret_cast<const Bytef*>(data.data()),
                           static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION);
  if (rc != Z_OK)
    return fail(AppError::internal(fmt::format("compression failed ({})", zError(rc))));
  out.resize(size);
  return out;
}

// Builds the file front to back in one string. Offsets are indexed by object number, with slot 0
// left for the free entry the format requires. Each number from 1 to the count must be written
// before finish, or its table entry would point to offset 0.
class ObjectWriter {
 public:
  explicit ObjectWriter(size_t object_count) : offsets_(object_count + 1, 0) {
    // The comment line of high bytes tells transfer programs that the file is binary.
    out_ = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
  }

  void begin(size_t number) {
    // Taken before the object's header is added, because the table must point at the number that
    // opens it.
    offsets_[number] = out_.size();
    out_ += fmt::format("{} 0 obj\n", number);
  }
  void end() { out_ += "\nendobj\n"; }
  void object(size_t number, std::string_view body) {
    begin(number);
    out_ += body;
    end();
  }
  void stream(size_t number, std::string_view dictionary_extra, std::string_view data) {
    begin(number);
    // The length counts the data alone, not the line feed put before endstream.
    out_ += fmt::format("<< /Length {}{} >>\nstream\n", data.size(), dictionary_extra);
    out_ += data;
    out_ += "\nendstream";
    end();
  }

  std::vector<uint8_t> finish(size_t root, size_t info) {
    const size_t xref = out_.size();
    out_ += fmt::format("xref\n0 {}\n0000000000 65535 f \n", offsets_.size());
    // Readers find entries by position, so each must be exactly 20 bytes: ten digits, a space,
    // five digits, a space, the letter, a space and a line feed.
    for (size_t k = 1; k < offsets_.size(); ++k)
      out_ += fmt::format("{:010} 00000 n \n", offsets_[k]);
    out_ += fmt::format("trailer\n<< /Size {} /Root {} 0 R /Info {} 0 R >>\nstartxref\n{}\n%%EOF\n",
                        offsets_.size(), root, info, xref);
    return std::vector<uint8_t>(out_.begin(), out_.end());
  }

 private:
  std::string out_;
  std::vector<size_t> offsets_;
};

}  // namespace

PdfDocument::PdfDocument(std::string title, double width_mm, double height_mm,
                         std::string layer_name)
    : title_(std::move(title)) {
  // Page 0 exists from the start, which is what makes first_layer() valid.
  add_page(width_mm, height_mm, std::move(layer_name));
}

Result<PdfFont> PdfDocument::add_builtin_font(std::string_view name) {
  if (name != "Helvetica") {
    return fail(AppError::internal(fmt::format("no built-in font named {}", name)));
  }
  fonts_.emplace_back(name);
  return PdfFont{fonts_.size() - 1};
}

// The layer returned is an index and not a pointer, so it stays good when the page list grows and
// reallocates.
PdfLayer PdfDocument::add_page(double width_mm, double height_mm, std::string layer_name) {
  pages_.push_back(
      Page{width_mm * kPointsPerMm, height_mm * kPointsPerMm, std::move(layer_name), {}});
  return PdfLayer{pages_.size() - 1};
}

void PdfDocument::write_text(PdfLayer layer, std::string_view encoded, double size_pt, double x_mm,
                             double y_mm, PdfFont font) {
  // An unknown page index throws here. Each run has its own BT and ET, which resets the text
  // position, so Td takes coordinates from the page corner and not from the previous run.
  std::string& c = pages_.at(layer.page).content;
  c += fmt::format("BT /F{} {:g} Tf {:.3f} {:.3f} Td ", font.index + 1, size_pt,
                   x_mm * kPointsPerMm, y_mm * kPointsPerMm);
  append_byte_string(c, encoded);
  c += " Tj ET\n";
}

Result<std::vector<uint8_t>> PdfDocument::save() const {
  // Objects: 1 catalog, 2 page tree, 3 information, then the fonts, then per page its page
  // object, its content stream and its layer.
  constexpr size_t kCatalog = 1, kPages = 2, kInfo = 3;
  const size_t first_font = 4;
  const size_t first_page = first_font + fonts_.size();
  // With one font and two pages, the pages are objects 5 and 8, their contents 6 and 9, their
  // layers 7 and 10, and the writer is sized for 10 objects.
  const auto page_object = [&](size_t k) { return first_page + 3 * k; };
  ObjectWriter w(first_page + 3 * pages_.size() - 1);

  std::string layers;
  for (size_t k = 0; k < pages_.size(); ++k) layers += fmt::format("{} 0 R ", page_object(k) + 2);
  w.object(kCatalog, fmt::format("<< /Type /Catalog /Pages {} 0 R /OCProperties << /OCGs [ {}] "
                                 "/D << /Order [ {}] >> >> >>",
                                 kPages, layers, layers));
  std::string kids;
  for (size_t k = 0; k < pages_.size(); ++k) kids += fmt::format("{} 0 R ", page_object(k));
  w.object(kPages, fmt::format("<< /Type /Pages /Kids [ {}] /Count {} >>", kids, pages_.size()));
  w.object(kInfo, fmt::format("<< /Title {} >>", text_string(title_)));

  std::string font_resources;
  for (size_t f = 0; f < fonts_.size(); ++f) {
    w.object(first_font + f, fmt::format("<< /Type /Font /Subtype /Type1 /BaseFont /{} "
                                         "/Encoding /WinAnsiEncoding >>",
                                         fonts_[f]));
    // The names must match those in write_text, which also adds 1 to the font index. All pages
    // list the same fonts.
    font_resources += fmt::format("/F{} {} 0 R ", f + 1, first_font + f);
  }

  for (size_t k = 0; k < pages_.size(); ++k) {
    const Page& p = pages_[k];
    const size_t number = page_object(k);
    w.object(number,
             fmt::format("<< /Type /Page /Parent {} 0 R /MediaBox [0 0 {:.4f} {:.4f}] "
                         "/Resources << /Font << {}>> /Properties << /L0 {} 0 R >> >> "
                         "/Contents {} 0 R >>",
                         kPages, p.width_pt, p.height_pt, font_resources, number + 2, number + 1));
    // Puts all the page's text into its layer; /L0 is resolved by the page's own Properties entry,
    // so each page can use the same name.
    std::string content = "/OC /L0 BDC\n";
    content += p.content;
    content += "EMC\n";
    auto packed = deflate(content);
    if (!packed) return fail(packed.error());
    w.stream(number + 1, " /Filter /FlateDecode", *packed);
    w.object(number + 2, fmt::format("<< /Type /OCG /Name {} >>", text_string(p.layer_name)));
  }
  return w.finish(kCatalog, kInfo);
}

}  // namespace pennox::export_
