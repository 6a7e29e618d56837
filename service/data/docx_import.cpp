#include "service/data/docx_import.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <pugixml.hpp>

namespace pennox::service::data {

namespace {

AppError bad(std::string why) { return AppError::validation(std::move(why)); }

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
  static Result<Archive> open(std::string_view bytes, const DocxLimits& limits) {
    if (bytes.size() > limits.max_bytes) return fail(bad("The file is too large."));
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
    if (!src) return fail(bad("The file is not a DOCX document."));
    zip_t* z = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err);
    zip_error_fini(&err);
    if (!z) {
      zip_source_free(src);
      return fail(bad("The file is not a DOCX document."));
    }
    Archive a(z, limits);
    const zip_int64_t n = zip_get_num_entries(z, 0);
    if (n < 0 || n > limits.max_entries) return fail(bad("The archive holds too many entries."));
    uint64_t declared = 0;
    for (zip_int64_t i = 0; i < n; ++i) {
      zip_stat_t st;
      if (zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st) != 0) return fail(bad("The archive is damaged."));
      std::string_view name = (st.valid & ZIP_STAT_NAME) && st.name ? st.name : "";
      for (auto ext : {".zip", ".docx", ".jar", ".gz", ".7z"})
        if (ends_with_ci(name, ext)) return fail(bad("The archive holds a nested archive."));
      if (st.valid & ZIP_STAT_SIZE) declared += st.size;
      if (declared > limits.max_uncompressed) return fail(bad("The archive expands beyond the size limit."));
    }
    return a;
  }

  // The entry's bytes, or nullopt when it does not exist. Counts what is really inflated, so a
  // header that lies about its size cannot pass the limit.
  Result<std::optional<std::string>> read(const char* name) {
    std::unique_ptr<zip_file_t, FileCloser> f(zip_fopen(zip_.get(), name, 0));
    if (!f) return std::optional<std::string>{};
    std::string out;
    char buf[65536];
    for (;;) {
      zip_int64_t got = zip_fread(f.get(), buf, sizeof buf);
      if (got < 0) return fail(bad("The archive is damaged."));
      if (got == 0) break;
      read_ += static_cast<uint64_t>(got);
      if (read_ > limits_.max_uncompressed) return fail(bad("The archive expands beyond the size limit."));
      out.append(buf, static_cast<size_t>(got));
    }
    return std::optional<std::string>{std::move(out)};
  }

 private:
  Archive(zip_t* z, const DocxLimits& l) : zip_(z), limits_(l) {}
  std::unique_ptr<zip_t, ZipCloser> zip_;
  DocxLimits limits_;
  uint64_t read_ = 0;
};

constexpr int kNoLevel = 99;
constexpr int kDocumentTitle = -1;  // the manuscript's own title: not part of any chapter

bool is_w(const pugi::xml_node& n, const char* local) {
  const char* name = n.name();
  const char* colon = std::strchr(name, ':');
  return std::strcmp(colon ? colon + 1 : name, local) == 0;
}

pugi::xml_node child_w(const pugi::xml_node& n, const char* local) {
  for (auto c : n.children())
    if (is_w(c, local)) return c;
  return {};
}

const char* val(const pugi::xml_node& n) {
  for (auto a : n.attributes()) {
    const char* name = a.name();
    const char* colon = std::strchr(name, ':');
    if (std::strcmp(colon ? colon + 1 : name, "val") == 0) return a.value();
  }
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
std::map<std::string, int> heading_styles(const pugi::xml_document& styles) {
  struct Style {
    std::optional<int> level;
    std::string based_on;
  };
  std::map<std::string, Style> all;
  auto root = styles.first_child();
  for (auto s : root.children()) {
    if (!is_w(s, "style")) continue;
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
    all[id] = st;
  }
  std::map<std::string, int> out;
  for (const auto& [id, st] : all) {
    const Style* cur = &st;
    for (int hops = 0; cur && hops < 16; ++hops) {
      if (cur->level) {
        out[id] = *cur->level;
        break;
      }
      auto it = all.find(cur->based_on);
      cur = it == all.end() ? nullptr : &it->second;
    }
  }
  return out;
}

struct Para {
  int level = kNoLevel;
  ImportedParagraph text;
  bool blank() const {
    for (const auto& l : text.lines)
      if (l.find_first_not_of(" \t") != std::string::npos) return false;
    return true;
  }
  std::string joined() const {
    std::string s;
    for (size_t i = 0; i < text.lines.size(); ++i) s += (i ? " " : "") + text.lines[i];
    return s;
  }
};

bool collect_text(const pugi::xml_node& n, ImportedParagraph& p, int depth, int max_depth) {
  if (depth > max_depth) return false;
  for (auto c : n.children()) {
    if (c.type() != pugi::node_element) continue;
    if (is_w(c, "pPr") || is_w(c, "rPr") || is_w(c, "del") || is_w(c, "instrText")) continue;
    if (is_w(c, "t")) p.lines.back() += c.text().get();
    else if (is_w(c, "tab")) p.lines.back() += '\t';
    else if (is_w(c, "br") || is_w(c, "cr")) p.lines.emplace_back();
    else if (!collect_text(c, p, depth + 1, max_depth)) return false;
  }
  return true;
}

// Paragraphs of the body in order, those inside tables and content controls included.
bool collect_paragraphs(const pugi::xml_node& n, const std::map<std::string, int>& styles,
                        std::vector<Para>& out, int depth, int max_depth) {
  if (depth > max_depth) return false;
  for (auto c : n.children()) {
    if (c.type() != pugi::node_element) continue;
    if (is_w(c, "p")) {
      Para p;
      p.text.lines.emplace_back();
      if (auto ppr = child_w(c, "pPr")) {
        auto it = styles.find(val(child_w(ppr, "pStyle")));
        if (it != styles.end()) p.level = it->second;
        if (auto o = outline_of(ppr)) p.level = *o;
      }
      if (!collect_text(c, p.text, depth + 1, max_depth)) return false;
      out.push_back(std::move(p));
    } else if (!is_w(c, "sectPr")) {
      if (!collect_paragraphs(c, styles, out, depth + 1, max_depth)) return false;
    }
  }
  return true;
}

}  // namespace

int64_t count_words(std::string_view s) {
  int64_t words = 0;
  bool in_word = false;
  for (size_t i = 0; i < s.size();) {
    size_t len = 1;
    bool space = s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r';
    if (!space && s.substr(i, 2) == "\xC2\xA0") space = true, len = 2;
    if (!space && (s.substr(i, 3) == "\xE2\x80\xAF" || s.substr(i, 3) == "\xE2\x80\x89")) space = true, len = 3;
    if (space) in_word = false;
    else if (!in_word) in_word = true, ++words;
    i += len;
  }
  return words;
}

Result<std::vector<ImportedChapter>> read_docx_chapters(std::string_view bytes,
                                                        const std::string& untitled,
                                                        const DocxLimits& limits) {
  Archive zip = TRY(Archive::open(bytes, limits));
  auto document = TRY(zip.read("word/document.xml"));
  if (!document) return fail(bad("The file is not a DOCX document."));
  auto styles_xml = TRY(zip.read("word/styles.xml"));

  std::map<std::string, int> styles;
  if (styles_xml) {
    pugi::xml_document sd;
    if (sd.load_buffer(styles_xml->data(), styles_xml->size(), pugi::parse_default, pugi::encoding_utf8))
      styles = heading_styles(sd);
  }
  pugi::xml_document doc;
  // No DOCTYPE processing: pugixml never expands external entities.
  if (!doc.load_buffer(document->data(), document->size(), pugi::parse_default, pugi::encoding_utf8))
    return fail(bad("The document of the file is damaged."));
  auto body = child_w(doc.first_child(), "body");
  if (!body) return fail(bad("The document of the file is damaged."));
  std::vector<Para> paras;
  if (!collect_paragraphs(body, styles, paras, 0, limits.max_xml_depth))
    return fail(bad("The document nests too deeply."));

  int top = kNoLevel;
  for (const auto& p : paras)
    if (!p.blank() && p.level != kDocumentTitle) top = std::min(top, p.level);

  std::vector<ImportedChapter> chapters;
  auto start = [&](std::string title) { chapters.push_back({std::move(title), {}, 0}); };
  for (auto& p : paras) {
    if (p.blank() || p.level == kDocumentTitle) continue;
    if (top != kNoLevel && p.level == top) {
      start(p.joined());
      continue;
    }
    if (chapters.empty()) start(untitled);
    auto& ch = chapters.back();
    for (const auto& l : p.text.lines) ch.word_count += count_words(l);
    ch.paragraphs.push_back(std::move(p.text));
  }
  return chapters;
}

}  // namespace pennox::service::data
