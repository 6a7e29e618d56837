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

namespace pennox::service::data {

namespace {

using Fault = std::optional<DocxError>;

#define TRY_FAULT(expr)               \
  do {                                \
    if (Fault f_ = (expr)) return f_; \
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
    if (!doc_.load_buffer_inplace(batch_.data(), batch_.size(), pugi::parse_default, pugi::encoding_utf8)) {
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
constexpr int kDocumentTitle = -1;  // the manuscript's own title: not part of any chapter
constexpr size_t kMaxTitleBytes = 1000;

bool is_w(const pugi::xml_node& n, const char* local) {
  return local_name(n.name()) == local;
}

pugi::xml_node child_w(const pugi::xml_node& n, const char* local) {
  for (auto c : n.children())
    if (is_w(c, local)) return c;
  return {};
}

const char* val(const pugi::xml_node& n) {
  for (auto a : n.attributes())
    if (local_name(a.name()) == "val") return a.value();
  return "";
}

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

// Text between hard line breaks, appended to `lines`.
bool collect_text(const pugi::xml_node& n, std::vector<std::string>& lines, int depth, int max_depth) {
  if (depth > max_depth) return false;
  for (auto c : n.children()) {
    if (c.type() != pugi::node_element) continue;
    if (is_w(c, "pPr") || is_w(c, "rPr") || is_w(c, "del") || is_w(c, "instrText")) continue;
    if (is_w(c, "t")) lines.back() += c.text().get();
    else if (is_w(c, "tab")) lines.back() += '\t';
    else if (is_w(c, "br") || is_w(c, "cr")) lines.emplace_back();
    else if (!collect_text(c, lines, depth + 1, max_depth)) return false;
  }
  return true;
}

bool blank(const std::vector<std::string>& lines) {
  for (const auto& l : lines)
    if (l.find_first_not_of(" \t") != std::string::npos) return false;
  return true;
}

// The kept paragraphs as they are read, with their heading levels.
struct Reading {
  const DocxLimits& limits;
  const std::map<std::string, int>& styles;
  Manuscript m;
  std::vector<int8_t> levels;
  std::vector<std::string> lines;

  Fault paragraph(const pugi::xml_node& p) {
    int level = kNoLevel;
    if (auto ppr = child_w(p, "pPr")) {
      auto it = styles.find(val(child_w(ppr, "pStyle")));
      if (it != styles.end()) level = it->second;
      if (auto o = outline_of(ppr)) level = *o;
    }
    lines.assign(1, std::string());
    if (!collect_text(p, lines, 0, limits.max_xml_depth)) return over("The document nests too deeply.");
    if (blank(lines)) return std::nullopt;
    if (level == kDocumentTitle) {
      // The form offers it as the book's title; a long one is not a title.
      if (m.title.empty()) {
        for (size_t k = 0; k < lines.size(); ++k) m.title += (k ? " " : "") + lines[k];
        if (m.title.size() > kMaxTitleBytes) m.title.clear();
      }
      return std::nullopt;
    }
    if (static_cast<int64_t>(m.paragraph_end.size()) >= limits.max_paragraphs)
      return over("The document holds more paragraphs than the editor takes.");
    int64_t units = static_cast<int64_t>(lines.size()) - 1;
    for (size_t k = 0; k < lines.size(); ++k) {
      if (k) m.line_breaks.push_back(static_cast<uint32_t>(m.text.size()));
      m.text += lines[k];
      units += utf16_units(lines[k]);
    }
    if (units > limits.max_chapter_characters)
      return over("A chapter holds more characters than the editor takes.");
    m.paragraph_end.push_back(static_cast<uint32_t>(m.text.size()));
    m.breaks_end.push_back(static_cast<uint32_t>(m.line_breaks.size()));
    levels.push_back(static_cast<int8_t>(level));
    return std::nullopt;
  }

  // Chapters from the top-most level found; headings become titles.
  Fault chapters(const std::string& untitled) {
    int top = kNoLevel;
    for (int8_t l : levels) top = std::min<int>(top, l);
    auto& out = m.chapters;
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
        if (ch.end > ch.first) ch.characters += 2;
        ch.end = static_cast<uint32_t>(i + 1);
        ch.characters += static_cast<int64_t>(parts.size()) - 1;
        for (auto l : parts) {
          ch.word_count += count_words(l);
          ch.characters += utf16_units(l);
        }
        if (ch.characters > limits.max_chapter_characters)
          return over("A chapter holds more characters than the editor takes.");
      }
      if (static_cast<int64_t>(out.size()) > limits.max_chapters)
        return over("The document holds more chapters than the editor takes.");
    }
    levels = {};
    m.text.shrink_to_fit();
    m.paragraph_end.shrink_to_fit();
    m.line_breaks.shrink_to_fit();
    m.breaks_end.shrink_to_fit();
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

size_t Manuscript::memory_bytes() const {
  size_t n = sizeof(*this) + text.capacity() +
             sizeof(uint32_t) * (paragraph_end.capacity() + line_breaks.capacity() + breaks_end.capacity());
  for (const auto& c : chapters) n += sizeof(c) + c.title.capacity();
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

  // The style sheet, one style at a time; a damaged one leaves the headings to outline levels.
  HeadingStyles sheet;
  {
    ElementStream styles(
        limits, [](const auto& open, std::string_view local) { return open.size() == 1 && local == "style"; },
        [](const auto&, std::string_view) { return false; },
        [&](const pugi::xml_node& s) -> Fault {
          sheet.add(s);
          return std::nullopt;
        });
    bool broken = false;
    auto keep_going = [&](Fault f) -> Fault {
      if (f && f->over_limit) return f;
      broken = broken || f.has_value();
      return std::nullopt;
    };
    auto read = zip->stream("word/styles.xml", [&](std::string_view chunk) -> Fault {
      return broken ? std::nullopt : keep_going(styles.feed(chunk));
    });
    if (!read) return std::unexpected(std::move(read.error()));
    if (*read && !broken)
      if (Fault f = keep_going(styles.finish())) return std::unexpected(std::move(*f));
  }
  const std::map<std::string, int> levels = sheet.levels();

  Reading reading{limits, levels, {}, {}, {}};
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
