#include "service/data/docx_import.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <pugixml.hpp>

#include "export/docx_writer.h"
#include "helpers/text.h"

namespace pennox::service::data {

namespace {

using Fault = std::optional<DocxError>;

#define TRY_FAULT(expr)               \
  do {                                \
    if (Fault f_ = (expr)) return f_; \
  } while (0)

#define TRY_EXPECTED(expr)                                          \
  do {                                                              \
    if (Fault f_ = (expr)) return std::unexpected(std::move(*f_)); \
  } while (0)

DocxError damaged(std::string why) { return {false, std::move(why)}; }
DocxError over(std::string why) { return {true, std::move(why)}; }

struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct FileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

bool ends_with_ci(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  auto tail = s.substr(s.size() - suffix.size());
  return std::equal(tail.begin(), tail.end(), suffix.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

// The archive's entries that we read, within the limits; nested archives are refused outright.
class Archive {
 public:
  static std::expected<Archive, DocxError> open(std::string_view bytes, const DocxLimits& limits) {
    if (bytes.size() > limits.max_bytes) return std::unexpected(over("The file is too large."));
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
    if (!src) return std::unexpected(damaged("The file is not a DOCX document."));
    zip_t* z = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err);
    zip_error_fini(&err);
    if (!z) {
      zip_source_free(src);
      return std::unexpected(damaged("The file is not a DOCX document."));
    }
    Archive a(z, limits);
    const zip_int64_t n = zip_get_num_entries(z, 0);
    if (n < 0 || n > limits.max_entries) return std::unexpected(over("The archive holds too many entries."));
    uint64_t declared = 0;
    for (zip_int64_t i = 0; i < n; ++i) {
      zip_stat_t st;
      if (zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st) != 0)
        return std::unexpected(damaged("The archive is damaged."));
      std::string_view name = (st.valid & ZIP_STAT_NAME) && st.name ? st.name : "";
      for (auto ext : {".zip", ".docx", ".jar", ".gz", ".7z"})
        if (ends_with_ci(name, ext)) return std::unexpected(over("The archive holds a nested archive."));
      if (st.valid & ZIP_STAT_SIZE) declared += st.size;
      if (declared > limits.max_uncompressed)
        return std::unexpected(over("The archive expands beyond the size limit."));
    }
    return a;
  }

  // Hands the entry's bytes to `take` as they are inflated; false when the entry does not
  // exist. Counts what is really inflated, so a header that lies about its size cannot pass the
  // limit.
  std::expected<bool, DocxError> stream(const char* name,
                                        const std::function<Fault(std::string_view)>& take) {
    std::unique_ptr<zip_file_t, FileCloser> f(zip_fopen(zip_.get(), name, 0));
    if (!f) return false;
    char buf[65536];
    for (;;) {
      zip_int64_t got = zip_fread(f.get(), buf, sizeof buf);
      if (got < 0) return std::unexpected(damaged("The archive is damaged."));
      if (got == 0) break;
      read_ += static_cast<uint64_t>(got);
      if (read_ > limits_.max_uncompressed)
        return std::unexpected(over("The archive expands beyond the size limit."));
      if (auto fault = take({buf, static_cast<size_t>(got)})) return std::unexpected(std::move(*fault));
    }
    return true;
  }

 private:
  Archive(zip_t* z, const DocxLimits& l) : zip_(z), limits_(l) {}
  std::unique_ptr<zip_t, ZipCloser> zip_;
  DocxLimits limits_;
  uint64_t read_ = 0;
};

std::string_view local_name(std::string_view qualified) {
  auto colon = qualified.find(':');
  return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

// Reads an XML text as it arrives and hands over, in order, the elements that `wanted` picks
// (parsed a few hundred kilobytes at a time), skipping the subtrees that `skipped` names. Only
// the chain of open element names is kept besides the elements gathered since the last parse,
// so a long document costs no more than one batch of its picked elements.
class ElementStream {
 public:
  using Pick = std::function<bool(const std::vector<std::string>& open, std::string_view local)>;
  using Take = std::function<Fault(const pugi::xml_node& element)>;

  ElementStream(const DocxLimits& limits, Pick wanted, Pick skipped, Take take)
      : limits_(limits), wanted_(std::move(wanted)), skipped_(std::move(skipped)), take_(std::move(take)) {}

  Fault feed(std::string_view bytes) {
    buf_.append(bytes);
    Fault fault = run(false);
    buf_.erase(0, pos_);
    pos_ = 0;
    return fault;
  }

  Fault finish() {
    if (Fault fault = run(true)) return fault;
    if (!open_.empty() || !seen_root_) return damaged("The document of the file is damaged.");
    return flush();
  }

  const std::vector<std::string>& open() const { return open_; }

 private:
  // Where the markup that starts at `at` ends (one past its last byte), or npos when it has not
  // all arrived.
  size_t markup_end(size_t at, bool& incomplete) const {
    std::string_view s(buf_);
    auto find_after = [&](std::string_view close, size_t from) {
      size_t e = s.find(close, from);
      return e == std::string_view::npos ? e : e + close.size();
    };
    incomplete = false;
    // Enough of it to tell a comment, a CDATA section and a declaration apart.
    const size_t avail = s.size() - at;
    if (avail < 2 || (s[at + 1] == '!' && avail < 9)) {
      incomplete = true;
      return std::string_view::npos;
    }
    size_t end;
    if (s.substr(at, 4) == "<!--") end = find_after("-->", at + 4);
    else if (s.substr(at, 9) == "<![CDATA[") end = find_after("]]>", at + 9);
    else if (s.substr(at, 2) == "<?") end = find_after("?>", at + 2);
    else {
      // A tag or a declaration: the first '>' outside quotes (and outside a declaration's
      // internal subset).
      end = std::string_view::npos;
      char quote = 0;
      int brackets = 0;
      for (size_t i = at + 1; i < s.size(); ++i) {
        char c = s[i];
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '[') {
          ++brackets;
        } else if (c == ']') {
          --brackets;
        } else if (c == '>' && brackets <= 0) {
          end = i + 1;
          break;
        }
      }
    }
    if (end == std::string_view::npos) incomplete = true;
    return end;
  }

  Fault run(bool last) {
    while (pos_ < buf_.size()) {
      if (buf_[pos_] != '<') {
        size_t next = buf_.find('<', pos_);
        size_t end = next == std::string::npos ? buf_.size() : next;
        if (gathering()) TRY_FAULT(gather(pos_, end));
        pos_ = end;
        continue;
      }
      bool incomplete = false;
      size_t end = markup_end(pos_, incomplete);
      if (incomplete) {
        if (last) return damaged("The document of the file is damaged.");
        // One piece of markup may not grow past what one element may hold.
        if (buf_.size() - pos_ > limits_.max_paragraph_xml) return over("The document holds an element too large.");
        return std::nullopt;
      }
      std::string_view tag(buf_.data() + pos_, end - pos_);
      if (Fault f = markup(tag, pos_, end)) return f;
      pos_ = end;
    }
    return std::nullopt;
  }

  bool gathering() const { return gather_depth_ > 0; }

  Fault gather(size_t from, size_t to) {
    batch_.append(buf_, from, to - from);
    if (batch_.size() - element_start_ > limits_.max_paragraph_xml)
      return over("The document holds an element too large.");
    return std::nullopt;
  }

  Fault markup(std::string_view tag, size_t from, size_t to) {
    const bool is_end = tag.starts_with("</");
    const bool is_element = !is_end && tag.size() > 2 && tag[1] != '!' && tag[1] != '?';
    if (!is_end && !is_element) {
      // Comments, CDATA, processing instructions, the document type: text only inside a
      // gathered element.
      if (gathering()) return gather(from, to);
      return std::nullopt;
    }
    if (is_end) {
      std::string_view name = tag.substr(2, tag.size() - 3);
      while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.remove_suffix(1);
      if (open_.empty() || open_.back() != name) return damaged("The document of the file is damaged.");
      if (gathering()) TRY_FAULT(gather(from, to));
      open_.pop_back();
      if (gathering() && open_.size() + 1 == gather_depth_) return hand_over();
      if (skip_depth_ && open_.size() + 1 == skip_depth_) skip_depth_ = 0;
      return std::nullopt;
    }
    const bool empty = tag.size() >= 3 && tag[tag.size() - 2] == '/';
    size_t name_end = 1;
    while (name_end < tag.size() && !std::isspace(static_cast<unsigned char>(tag[name_end])) &&
           tag[name_end] != '>' && tag[name_end] != '/')
      ++name_end;
    std::string_view name = tag.substr(1, name_end - 1);
    if (name.empty()) return damaged("The document of the file is damaged.");
    if (open_.empty()) {
      if (seen_root_) return damaged("The document of the file is damaged.");
      seen_root_ = true;
    }
    if (static_cast<int>(open_.size()) >= limits_.max_xml_depth) return over("The document nests too deeply.");
    const std::string_view local = local_name(name);
    if (!gathering() && !skip_depth_) {
      if (wanted_(open_, local)) {
        if (batch_.empty()) batch_ = "<b>";
        element_start_ = batch_.size();
        gather_depth_ = open_.size() + 1;
      } else if (skipped_(open_, local)) {
        skip_depth_ = open_.size() + 1;
      }
    }
    if (gathering()) TRY_FAULT(gather(from, to));
    if (empty) {
      if (gathering() && open_.size() + 1 == gather_depth_) return hand_over();
      if (skip_depth_ && open_.size() + 1 == skip_depth_) skip_depth_ = 0;
      return std::nullopt;
    }
    open_.emplace_back(name);
    return std::nullopt;
  }

  // Picked elements are parsed a batch at a time (a small tree), then handed over in order.
  Fault hand_over() {
    gather_depth_ = 0;
    return batch_.size() >= kBatchBytes ? flush() : std::nullopt;
  }

  Fault flush() {
    if (batch_.empty()) return std::nullopt;
    batch_ += "</b>";
    // No DOCTYPE processing: pugixml never expands external entities.
    Fault fault;
    if (!doc_.load_buffer_inplace(batch_.data(), batch_.size(), pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_utf8)) {
      fault = damaged("The document of the file is damaged.");
    } else {
      for (auto element : doc_.first_child().children()) {
        if (element.type() != pugi::node_element) continue;
        if ((fault = take_(element))) break;
      }
    }
    doc_.reset();
    batch_.clear();
    return fault;
  }

  static constexpr size_t kBatchBytes = 256u << 10;

  const DocxLimits& limits_;
  Pick wanted_, skipped_;
  Take take_;
  std::string buf_;
  size_t pos_ = 0;
  std::vector<std::string> open_;
  bool seen_root_ = false;
  size_t gather_depth_ = 0;  // set: the depth the gathered element opened at, plus one
  size_t skip_depth_ = 0;
  std::string batch_;         // "<b>" and the picked elements so far
  size_t element_start_ = 0;  // where the element being gathered starts in it
  pugi::xml_document doc_;
};

constexpr int kNoLevel = 99;
constexpr int kDocumentTitle = -1;     // the manuscript's own title: not part of any chapter
constexpr int kDocumentSubtitle = -2;  // its subtitle, likewise
constexpr int kDocumentSummary = -3;   // the summary this program's export writes, likewise
constexpr size_t kMaxTitleBytes = 1000;
constexpr size_t kMaxSummaryBytes = 64u << 10;

bool is_w(const pugi::xml_node& n, const char* local) {
  return local_name(n.name()) == local;
}

pugi::xml_node child_w(const pugi::xml_node& n, const char* local) {
  for (auto c : n.children())
    if (is_w(c, local)) return c;
  return {};
}

const char* attr_w(const pugi::xml_node& n, std::string_view local) {
  for (auto a : n.attributes())
    if (local_name(a.name()) == local) return a.value();
  return "";
}

const char* val(const pugi::xml_node& n) { return attr_w(n, "val"); }

std::optional<int> outline_of(const pugi::xml_node& ppr) {
  auto o = child_w(ppr, "outlineLvl");
  if (!o) return std::nullopt;
  int v = std::atoi(val(o));
  if (v < 0 || v > 8) return std::nullopt;  // 9 means body text
  return v;
}

// Style id -> heading level (0 = top), from names "heading N" and outline levels, through
// basedOn chains.
class HeadingStyles {
 public:
  void add(const pugi::xml_node& s) {
    std::string id = s.attribute("w:styleId").value();
    Style st;
    std::string name = val(child_w(s, "name"));
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    if (name == "title") st.level = kDocumentTitle;
    if (name == "subtitle") st.level = kDocumentSubtitle;
    if (name.rfind("heading ", 0) == 0) {
      int n = std::atoi(name.c_str() + 8);
      if (n >= 1 && n <= 9) st.level = n - 1;
    }
    if (auto ppr = child_w(s, "pPr")) {
      if (auto o = outline_of(ppr)) st.level = *o;
    }
    st.based_on = val(child_w(s, "basedOn"));
    all_[id] = st;
  }

  std::map<std::string, int> levels() const {
    std::map<std::string, int> out;
    for (const auto& [id, st] : all_) {
      const Style* cur = &st;
      for (int hops = 0; cur && hops < 16; ++hops) {
        if (cur->level) {
          out[id] = *cur->level;
          break;
        }
        auto it = all_.find(cur->based_on);
        cur = it == all_.end() ? nullptr : &it->second;
      }
    }
    return out;
  }

 private:
  struct Style {
    std::optional<int> level;
    std::string based_on;
  };
  std::map<std::string, Style> all_;
};

// The Symbol font's code points 0x20..0xFF with a Unicode character of their own (0: none).
constexpr char32_t kSymbolFont[224] = {
    // 0x20
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B, 0x0028, 0x0029, 0x2217, 0x002B,
    0x002C, 0x2212, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    // 0x40
    0x2245, 0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399, 0x03D1, 0x039A,
    0x039B, 0x039C, 0x039D, 0x039F, 0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9,
    0x039E, 0x03A8, 0x0396, 0x005B, 0x2234, 0x005D, 0x22A5, 0x005F,
    // 0x60
    0, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3, 0x03B7, 0x03B9, 0x03D5, 0x03BA,
    0x03BB, 0x03BC, 0x03BD, 0x03BF, 0x03C0, 0x03B8, 0x03C1, 0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9,
    0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C, 0x007D, 0x223C, 0,
    // 0x80
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0xA0
    0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194,
    0x2190, 0x2191, 0x2192, 0x2193, 0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022,
    0x00F7, 0x2260, 0x2261, 0x2248, 0x2026, 0x23D0, 0x23AF, 0x21B5,
    // 0xC0
    0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229, 0x222A, 0x2283, 0x2287, 0x2284,
    0x2282, 0x2286, 0x2208, 0x2209, 0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5,
    0x00AC, 0x2227, 0x2228, 0x21D4, 0x21D0, 0x21D1, 0x21D2, 0x21D3,
    // 0xE0
    0x25CA, 0x27E8, 0x00AE, 0x00A9, 0x2122, 0x2211, 0x239B, 0x239C, 0x239D, 0x23A1, 0x23A2, 0x23A3,
    0x23A7, 0x23A8, 0x23A9, 0x23AA, 0, 0x27E9, 0x222B, 0x2320, 0x23AE, 0x2321, 0x239E, 0x239F,
    0x23A0, 0x23A4, 0x23A5, 0x23A6, 0x23AB, 0x23AC, 0x23AD, 0,
};

// A character given by its font and code (w:sym). Symbol-font codes are stored in the private
// area (0xF020..0xF0FF) or as bytes; those with a Unicode character get it, the rest keep their
// private-use character so that nothing goes missing.
char32_t symbol_char(std::string_view font, std::string_view hex) {
  char32_t code = 0;
  if (hex.empty() || hex.size() > 6) return 0xFFFD;
  for (char h : hex) {
    int d = std::isdigit(static_cast<unsigned char>(h)) ? h - '0'
            : (h >= 'a' && h <= 'f')                    ? h - 'a' + 10
            : (h >= 'A' && h <= 'F')                    ? h - 'A' + 10
                                                        : -1;
    if (d < 0) return 0xFFFD;
    code = code * 16 + static_cast<char32_t>(d);
  }
  std::string f(font);
  std::transform(f.begin(), f.end(), f.begin(), [](unsigned char c) { return std::tolower(c); });
  const bool symbol_area = (code >= 0xF000 && code <= 0xF0FF) || code <= 0xFF;
  if (f == "symbol" && symbol_area) {
    const char32_t low = code & 0xFF;
    if (low >= 0x20 && kSymbolFont[low - 0x20]) return kSymbolFont[low - 0x20];
    return 0xF000 | low;
  }
  if (code <= 0xFF) return 0xF000 | code;  // a symbol font's byte: its private-use character
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0xFFFD;
  return code;
}

// The namespaces of alternative markup whose content we read.
bool understood(std::string_view requires_) {
  static constexpr std::string_view kKnown[] = {"wps", "wpg", "wpc", "wp14", "w14", "w15"};
  while (!requires_.empty()) {
    const size_t sp = requires_.find(' ');
    const std::string_view prefix = requires_.substr(0, sp);
    if (!prefix.empty() && std::find(std::begin(kKnown), std::end(kKnown), prefix) == std::end(kKnown)) return false;
    if (sp == std::string_view::npos) break;
    requires_.remove_prefix(sp + 1);
  }
  return true;
}

// Of an mc:AlternateContent, the one branch to read: the first Choice we understand, else the
// Fallback.
pugi::xml_node branch_of(const pugi::xml_node& alternate) {
  for (auto c : alternate.children())
    if (is_w(c, "Choice") && understood(attr_w(c, "Requires"))) return c;
  return child_w(alternate, "Fallback");
}

std::string note_label(int64_t n, std::string_view format) {
  if (n <= 0) return std::to_string(n);
  if (format == "lowerRoman" || format == "upperRoman") {
    static constexpr std::pair<int, const char*> kRoman[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"},
                                                             {100, "c"},  {90, "xc"},  {50, "l"},  {40, "xl"},
                                                             {10, "x"},   {9, "ix"},   {5, "v"},   {4, "iv"},
                                                             {1, "i"}};
    std::string out;
    int64_t left = std::min<int64_t>(n, 100000);
    for (auto [value, digits] : kRoman)
      for (; left >= value; left -= value) out += digits;
    if (format == "upperRoman")
      std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
    return out;
  }
  if (format == "lowerLetter" || format == "upperLetter") {
    // a..z, then aa..zz, as word processors count.
    const char first = format == "lowerLetter" ? 'a' : 'A';
    return std::string(static_cast<size_t>((n - 1) / 26 + 1), static_cast<char>(first + (n - 1) % 26));
  }
  return std::to_string(n);
}

enum class NoteKind { Foot, End };

// The notes of the file (footnotes.xml, endnotes.xml), by kind and id, each as its paragraphs.
struct Notes {
  std::map<std::string, std::vector<std::string>> texts[2];
  std::string format[2] = {"decimal", "lowerRoman"};
  int64_t numbered[2] = {0, 0};
  size_t bytes = 0;
};

// A note referred to in the text, waiting for the paragraph that holds it to be kept.
struct NoteRef {
  NoteKind kind;
  std::string id;
  std::string label;
};

// What one paragraph's XML gives: its lines (text between hard line breaks), the paragraphs of
// the text boxes anchored in it, and the notes it refers to.
class Collector {
 public:
  Collector(Notes* notes, int max_depth) : notes_(notes), max_depth_(max_depth) {}

  std::vector<std::string> lines{std::string()};
  std::vector<std::vector<std::string>> boxes;
  std::vector<NoteRef> refs;

  bool walk(const pugi::xml_node& n, int depth = 0) { return walk_into(n, lines, depth); }

 private:
  bool walk_into(const pugi::xml_node& n, std::vector<std::string>& out, int depth) {
    if (depth > max_depth_) return false;
    for (auto c : n.children()) {
      if (c.type() != pugi::node_element) continue;
      const std::string_view name = local_name(c.name());
      if (name == "pPr" || name == "rPr" || name == "del" || name == "moveFrom" || name == "instrText" ||
          name == "footnoteRef" || name == "endnoteRef" || name == "softHyphen") {
        continue;
      } else if (name == "t") {
        out.back() += c.text().get();
      } else if (name == "tab") {
        out.back() += '\t';
      } else if (name == "noBreakHyphen") {
        out.back() += '-';
      } else if (name == "sym") {
        helpers::append_utf8(out.back(), symbol_char(attr_w(c, "font"), attr_w(c, "char")));
      } else if (name == "br") {
        // A page or column break ends no line.
        const std::string_view type = attr_w(c, "type");
        if (type != "page" && type != "column") out.emplace_back();
      } else if (name == "cr") {
        out.emplace_back();
      } else if (name == "AlternateContent") {
        if (auto b = branch_of(c); b && !walk_into(b, out, depth + 1)) return false;
      } else if (name == "txbxContent") {
        if (!box(c, depth + 1)) return false;
      } else if ((name == "footnoteReference" || name == "endnoteReference") && notes_) {
        const NoteKind kind = name == "footnoteReference" ? NoteKind::Foot : NoteKind::End;
        const int k = static_cast<int>(kind);
        // A reference with a mark of its own is followed by that mark's run.
        const bool custom = std::string_view(attr_w(c, "customMarkFollows")) == "1" ||
                            std::string_view(attr_w(c, "customMarkFollows")) == "true";
        std::string label = custom ? "*" : note_label(++notes_->numbered[k], notes_->format[k]);
        if (!custom) out.back() += label;
        refs.push_back({kind, attr_w(c, "id"), std::move(label)});
      } else if (!walk_into(c, out, depth + 1)) {
        return false;
      }
    }
    return true;
  }

  // A text box's paragraphs, each a paragraph of its own.
  bool box(const pugi::xml_node& n, int depth) {
    if (depth > max_depth_) return false;
    for (auto c : n.children()) {
      if (c.type() != pugi::node_element) continue;
      if (is_w(c, "p")) {
        std::vector<std::string> own{std::string()};
        const size_t at = boxes.size();
        boxes.emplace_back();
        if (!walk_into(c, own, depth + 1)) return false;
        boxes[at] = std::move(own);  // before the boxes it holds itself
      } else if (!box(c, depth + 1)) {
        return false;
      }
    }
    return true;
  }

  Notes* notes_;
  int max_depth_;
};

bool blank(const std::vector<std::string>& lines) {
  for (const auto& l : lines)
    if (l.find_first_not_of(" \t") != std::string::npos) return false;
  return true;
}

std::string joined(const std::vector<std::string>& lines, std::string_view between) {
  std::string out;
  for (size_t k = 0; k < lines.size(); ++k) {
    if (k) out += between;
    out += lines[k];
  }
  return out;
}

// The level a hidden bookmark of this program's export gives its own title part.
std::optional<int> marked_level(const pugi::xml_node& p) {
  for (auto c : p.children()) {
    if (!is_w(c, "bookmarkStart")) continue;
    const std::string_view name = attr_w(c, "name");
    if (name == export_::kDocxTitleMark) return kDocumentTitle;
    if (name == export_::kDocxSubtitleMark) return kDocumentSubtitle;
    if (name == export_::kDocxSummaryMark) return kDocumentSummary;
  }
  return std::nullopt;
}

// The kept paragraphs as they are read, with their heading levels.
struct Reading {
  const DocxLimits& limits;
  const std::map<std::string, int>& styles;
  Notes& notes;
  Manuscript m;
  std::vector<int8_t> levels;
  std::vector<NoteRef> pending;  // references not yet in a kept paragraph

  Fault paragraph(const pugi::xml_node& p) {
    int level = kNoLevel;
    if (auto ppr = child_w(p, "pPr")) {
      auto it = styles.find(val(child_w(ppr, "pStyle")));
      if (it != styles.end()) level = it->second;
      if (auto o = outline_of(ppr)) level = *o;
    }
    // The export's own title part counts only ahead of the text.
    if (m.paragraph_end.empty())
      if (auto marked = marked_level(p)) level = *marked;
    Collector text(&notes, limits.max_xml_depth);
    if (!text.walk(p)) return over("The document nests too deeply.");
    pending.insert(pending.end(), text.refs.begin(), text.refs.end());
    if (!blank(text.lines)) TRY_FAULT(keep(level, text.lines));
    for (const auto& box : text.boxes)
      if (!blank(box)) TRY_FAULT(keep(kNoLevel, box));
    return std::nullopt;
  }

  Fault keep(int level, const std::vector<std::string>& lines) {
    if (level < 0) {
      // The form offers them as the book's; a long one is not a title. Their notes, if any,
      // go with the next paragraph.
      std::string& field = level == kDocumentTitle      ? m.title
                           : level == kDocumentSubtitle ? m.subtitle
                                                        : m.summary;
      if (field.empty()) {
        field = joined(lines, level == kDocumentSummary ? "\n" : " ");
        if (field.size() > (level == kDocumentSummary ? kMaxSummaryBytes : kMaxTitleBytes)) field.clear();
      }
      return std::nullopt;
    }
    if (static_cast<int64_t>(m.paragraph_end.size() + m.notes.size()) >= limits.max_paragraphs)
      return over("The document holds more paragraphs than the editor takes.");
    for (size_t k = 0; k < lines.size(); ++k) {
      if (k) m.line_breaks.push_back(static_cast<uint32_t>(m.text.size()));
      m.text += lines[k];
    }
    m.paragraph_end.push_back(static_cast<uint32_t>(m.text.size()));
    m.breaks_end.push_back(static_cast<uint32_t>(m.line_breaks.size()));
    levels.push_back(static_cast<int8_t>(level));
    m.notes_end.push_back(static_cast<uint32_t>(m.notes.size()));
    return bring_notes();
  }

  // The notes referred to so far, behind the last kept paragraph.
  Fault bring_notes() {
    for (const auto& ref : pending) {
      auto& texts = notes.texts[static_cast<int>(ref.kind)];
      auto it = texts.find(ref.id);
      if (it == texts.end()) continue;
      for (size_t k = 0; k < std::max<size_t>(it->second.size(), 1); ++k) {
        if (static_cast<int64_t>(m.paragraph_end.size() + m.notes.size()) >= limits.max_paragraphs)
          return over("The document holds more paragraphs than the editor takes.");
        const std::string para = k < it->second.size() ? it->second[k] : std::string();
        m.notes.push_back(k ? para : ref.label + "." + (para.empty() ? "" : " ") + para);
      }
      ++m.note_count;
    }
    pending.clear();
    if (!m.notes_end.empty()) m.notes_end.back() = static_cast<uint32_t>(m.notes.size());
    return std::nullopt;
  }

  // Chapters from the top-most level found; headings become titles.
  Fault chapters(const std::string& untitled) {
    if (!pending.empty() && !m.paragraph_end.empty()) TRY_FAULT(bring_notes());
    int top = kNoLevel;
    for (int8_t l : levels) top = std::min<int>(top, l);
    auto& out = m.chapters;
    // One more paragraph of a chapter: two characters between it and the one before.
    auto count = [](ImportedChapter& ch, const std::vector<std::string_view>& parts, bool after_another) {
      if (after_another) ch.characters += 2;
      ch.characters += static_cast<int64_t>(parts.size()) - 1;
      for (auto l : parts) {
        ch.word_count += count_words(l);
        ch.characters += utf16_units(l);
      }
    };
    for (size_t i = 0; i < levels.size(); ++i) {
      const auto parts = m.lines(i);
      if (top != kNoLevel && levels[i] == top) {
        std::string title;
        for (size_t k = 0; k < parts.size(); ++k) {
          if (k) title += ' ';
          title += parts[k];
        }
        out.push_back({std::move(title), static_cast<uint32_t>(i + 1), static_cast<uint32_t>(i + 1), 0, 0});
      } else {
        if (out.empty()) out.push_back({untitled, static_cast<uint32_t>(i), static_cast<uint32_t>(i), 0, 0});
        auto& ch = out.back();
        count(ch, parts, ch.end > ch.first);
        ch.end = static_cast<uint32_t>(i + 1);
      }
      if (static_cast<int64_t>(out.size()) > limits.max_chapters)
        return over("The document holds more chapters than the editor takes.");
    }
    for (auto& ch : out) {
      bool after_another = ch.end > ch.first;
      for (auto note : m.chapter_notes(ch)) {
        count(ch, {note}, after_another);
        after_another = true;
      }
      ch.too_long = ch.characters > limits.max_chapter_characters;
    }
    levels = {};
    m.text.shrink_to_fit();
    m.paragraph_end.shrink_to_fit();
    m.line_breaks.shrink_to_fit();
    m.breaks_end.shrink_to_fit();
    m.notes.shrink_to_fit();
    m.notes_end.shrink_to_fit();
    return std::nullopt;
  }
};

}  // namespace

std::vector<std::string_view> Manuscript::lines(size_t paragraph) const {
  const uint32_t begin = paragraph ? paragraph_end[paragraph - 1] : 0;
  const uint32_t end = paragraph_end[paragraph];
  const uint32_t first_break = paragraph ? breaks_end[paragraph - 1] : 0;
  std::vector<std::string_view> out;
  uint32_t at = begin;
  for (uint32_t b = first_break; b < breaks_end[paragraph]; ++b) {
    out.emplace_back(text.data() + at, line_breaks[b] - at);
    at = line_breaks[b];
  }
  out.emplace_back(text.data() + at, end - at);
  return out;
}

std::vector<std::string_view> Manuscript::chapter_notes(const ImportedChapter& c) const {
  // A chapter's notes start with those of its heading's paragraph.
  const uint32_t from = c.first ? c.first - 1 : 0;
  const uint32_t lo = from ? notes_end[from - 1] : 0, hi = c.end ? notes_end[c.end - 1] : 0;
  std::vector<std::string_view> out;
  for (uint32_t k = lo; k < hi; ++k) out.emplace_back(notes[k]);
  return out;
}

size_t Manuscript::memory_bytes() const {
  size_t n = sizeof(*this) + text.capacity() + title.capacity() + subtitle.capacity() + summary.capacity() +
             sizeof(uint32_t) * (paragraph_end.capacity() + line_breaks.capacity() + breaks_end.capacity() +
                                 notes_end.capacity());
  for (const auto& c : chapters) n += sizeof(c) + c.title.capacity();
  for (const auto& note : notes) n += sizeof(note) + note.capacity();
  return n;
}

namespace {

// The characters a JavaScript regular expression's \\s matches, which the footer splits on.
bool js_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

}  // namespace

int64_t count_words(std::string_view s) {
  int64_t words = 0;
  bool in_word = false;
  for (size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
    if (i + len > s.size()) len = 1;
    char32_t c = len == 1 ? b : b & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    const bool separator = js_space(c) || c == '\'' || c == '-';
    if (separator) in_word = false;
    else if (!in_word) in_word = true, ++words;
    i += len;
  }
  return words;
}

int64_t utf16_units(std::string_view s) {
  int64_t n = 0;
  for (unsigned char ch : s) {
    if ((ch & 0xC0) != 0x80) ++n;
    if ((ch & 0xF8) == 0xF0) ++n;  // outside the BMP: a surrogate pair
  }
  return n;
}

std::expected<Manuscript, DocxError> read_docx_manuscript(std::string_view bytes,
                                                          const std::string& untitled,
                                                          const DocxLimits& limits) {
  auto zip = Archive::open(bytes, limits);
  if (!zip) return std::unexpected(std::move(zip.error()));

  // A part read one picked element at a time. A damaged part that `tolerated` names is left
  // aside (its elements so far stay read); a part past a limit fails the whole file.
  auto read_part = [&](const char* name, ElementStream::Pick wanted, ElementStream::Take take,
                       bool tolerated) -> Fault {
    ElementStream part(limits, std::move(wanted), [](const auto&, std::string_view) { return false; },
                       std::move(take));
    bool broken = false;
    auto keep_going = [&](Fault f) -> Fault {
      if (!f || f->over_limit || !tolerated) return f;
      broken = true;
      return std::nullopt;
    };
    auto read = zip->stream(name, [&](std::string_view chunk) -> Fault {
      return broken ? std::nullopt : keep_going(part.feed(chunk));
    });
    if (!read) return std::move(read.error());
    if (*read && !broken) return keep_going(part.finish());
    return std::nullopt;
  };
  auto top_level = [](const char* local) {
    return [local](const std::vector<std::string>& open, std::string_view l) { return open.size() == 1 && l == local; };
  };

  // The style sheet, one style at a time; a damaged one leaves the headings to outline levels.
  HeadingStyles sheet;
  TRY_EXPECTED(read_part("word/styles.xml", top_level("style"), [&](const pugi::xml_node& s) -> Fault {
    sheet.add(s);
    return std::nullopt;
  }, true));
  const std::map<std::string, int> levels = sheet.levels();

  // How the notes are numbered, then their texts, before the text that refers to them.
  Notes notes;
  for (int k = 0; k < 2; ++k) {
    TRY_EXPECTED(read_part("word/settings.xml", top_level(k ? "endnotePr" : "footnotePr"),
                           [&](const pugi::xml_node& pr) -> Fault {
                             if (auto f = child_w(pr, "numFmt")) notes.format[k] = val(f);
                             return std::nullopt;
                           }, true));
    TRY_EXPECTED(read_part(k ? "word/endnotes.xml" : "word/footnotes.xml", top_level(k ? "endnote" : "footnote"),
                           [&](const pugi::xml_node& note) -> Fault {
                             const std::string_view type = attr_w(note, "type");
                             if (!type.empty() && type != "normal") return std::nullopt;  // separators
                             std::vector<std::string> paragraphs;
                             std::function<bool(const pugi::xml_node&, int)> each = [&](const pugi::xml_node& n, int depth) {
                               if (depth > limits.max_xml_depth) return false;
                               for (auto c : n.children()) {
                                 if (c.type() != pugi::node_element) continue;
                                 if (!is_w(c, "p")) {
                                   if (!each(c, depth + 1)) return false;
                                   continue;
                                 }
                                 Collector text(nullptr, limits.max_xml_depth);
                                 if (!text.walk(c, depth + 1)) return false;
                                 if (!blank(text.lines)) paragraphs.push_back(joined(text.lines, " "));
                                 for (const auto& box : text.boxes)
                                   if (!blank(box)) paragraphs.push_back(joined(box, " "));
                               }
                               return true;
                             };
                             if (!each(note, 0)) return over("The document nests too deeply.");
                             // A paragraph's leading space came after the note's own mark.
                             if (!paragraphs.empty()) {
                               auto& first = paragraphs.front();
                               first.erase(0, std::min(first.find_first_not_of(" \t"), first.size()));
                             }
                             notes.texts[k][attr_w(note, "id")] = std::move(paragraphs);
                             return std::nullopt;
                           }, false));
  }

  Reading reading{limits, levels, notes, {}, {}, {}};
  auto in_body = [](const std::vector<std::string>& open) {
    return open.size() >= 2 && local_name(open[1]) == "body";
  };
  bool saw_body = false;
  ElementStream document(
      limits,
      [&](const std::vector<std::string>& open, std::string_view local) {
        saw_body = saw_body || (open.size() == 1 && local == "body");
        return local == "p" && in_body(open);
      },
      [&](const std::vector<std::string>& open, std::string_view local) {
        return local == "sectPr" && in_body(open);
      },
      [&](const pugi::xml_node& p) { return reading.paragraph(p); });
  auto read = zip->stream("word/document.xml", [&](std::string_view chunk) { return document.feed(chunk); });
  if (!read) return std::unexpected(std::move(read.error()));
  if (!*read) return std::unexpected(damaged("The file is not a DOCX document."));
  if (Fault f = document.finish()) return std::unexpected(std::move(*f));
  if (!saw_body) return std::unexpected(damaged("The document of the file is damaged."));
  if (Fault f = reading.chapters(untitled)) return std::unexpected(std::move(*f));
  return std::move(reading.m);
}

}  // namespace pennox::service::data
