#include "export/chapter_text.h"

#include <fmt/format.h>
#include <unicode/uchar.h>

#include <charconv>
#include <cstdint>

#include "export/xml_text.h"

#include "helpers/text.h"

namespace pennox::export_ {

bool is_blank(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    if (!u_isUWhiteSpace(static_cast<UChar32>(next_code_point(text, i)))) return false;
  }
  return true;
}

namespace ExportService {
namespace {

struct ListLevel {
  bool ordered = false;
  int64_t count = 0;  // the number of the item before the next one
};

// The first number of an ordered list's tag as the renderer writes it: its start="N", else 1.
int64_t list_start(std::string_view tag) {
  constexpr std::string_view kStart = " start=\"";
  const size_t at = tag.find(kStart);
  if (at == std::string_view::npos) return 1;
  int64_t value = 1;
  const char* first = tag.data() + at + kStart.size();
  const auto [end, error] = std::from_chars(first, tag.data() + tag.size(), value);
  return error == std::errc() && end < tag.data() + tag.size() && *end == '"' ? value : 1;
}

bool is_heading(std::string_view name) {
  if (name.size() < 2 || name[0] != 'h') return false;
  size_t k = name[1] == '-' ? 2 : 1;
  if (k >= name.size()) return false;
  for (; k < name.size(); ++k)
    if (name[k] < '0' || name[k] > '9') return false;
  return true;
}

// html_to_text turns paragraphs and line breaks into lines, but leaves the tags of marks, lists,
// quotes and odd headings in place, and decodes "&amp;" before "&lt;", so that a typed "&lt;"
// would print as "<". Our own HTML is rewritten first, while every "<" in it is still a tag:
// block boundaries become line breaks, other tags go, and the ampersand is written as a
// reference html_to_text leaves alone, decoded last.
std::string prepare_for_text(std::string_view html) {
  std::string out;
  out.reserve(html.size());
  std::vector<ListLevel> lists;
  std::string marker;
  size_t i = 0;
  while (i < html.size()) {
    const char c = html[i];
    if (c == '<') {
      const size_t end = html.find('>', i);
      if (end == std::string_view::npos) break;
      const std::string_view tag = html.substr(i, end - i + 1);
      const bool closing = tag.size() > 1 && tag[1] == '/';
      size_t n = closing ? 2 : 1;
      const size_t name_start = n;
      while (n < tag.size() && (std::isalnum(static_cast<unsigned char>(tag[n])) || tag[n] == '-'))
        ++n;
      const std::string_view name = tag.substr(name_start, n - name_start);
      i = end + 1;
      if (name == "p" || name == "br") {
        out += tag;
      } else if (name == "ul" || name == "ol") {
        if (!closing) {
          lists.push_back({name == "ol", name == "ol" ? list_start(tag) - 1 : 0});
        } else if (!lists.empty()) {
          lists.pop_back();
        }
        out += "<br />";
      } else if (name == "li") {
        if (!closing) {
          if (!lists.empty() && lists.back().ordered) {
            marker = fmt::format("{}. ", ++lists.back().count);
          } else {
            marker = "\xE2\x80\xA2 ";  // bullet
          }
        } else {
          marker.clear();
        }
        out += "<br />";
      } else if (name == "hr") {
        out += "<br />* * *<br />";
      } else if (name == "blockquote" || name == "pre" || is_heading(name)) {
        out += "<br />";
      }
      continue;
    }
    const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r' ||
                       (c == '\xC2' && i + 1 < html.size() && html[i + 1] == '\xA0');
    if (!marker.empty() && !blank) {
      out += marker;
      marker.clear();
    }
    if (c == '&' && html.compare(i, 5, "&amp;") == 0) {
      out += "&#38;";
      i += 5;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

std::string decode_ampersands(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '&' && text.compare(i, 5, "&#38;") == 0) {
      out += '&';
      i += 5;
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace

std::vector<const ExportChapter*> chapters_to_print(const std::vector<ExportChapter>& chapters) {
  std::vector<const ExportChapter*> chosen;
  const bool numbered = std::any_of(chapters.begin(), chapters.end(),
                                    [](const ExportChapter& c) { return c.chapter_order > 0; });
  for (const auto& chapter : chapters) {
    if (numbered) {
      if (chapter.chapter_order >= 0) chosen.push_back(&chapter);
    } else if (chapter.chapter_order == -1) {
      chosen.push_back(&chapter);
      break;
    }
  }
  return chosen;
}

helpers::RichTextNode parse_chapter_content(const std::string& content) {
  auto json = nlohmann::json::parse(content, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) json = nullptr;
  return helpers::parse_rich_text(json);
}

std::string plain_text(const helpers::RichTextNode& node) {
  const std::string html = helpers::rich_text_to_html(node);
  return decode_ampersands(helpers::html_to_text(prepare_for_text(html)));
}

std::vector<ChapterText> chapter_texts(const std::vector<ExportChapter>& chapters) {
  std::vector<ChapterText> texts;
  for (const ExportChapter* chapter : chapters_to_print(chapters)) {
    texts.push_back({chapter->title, plain_text(parse_chapter_content(chapter->content))});
  }
  return texts;
}

}  // namespace ExportService
}  // namespace pennox::export_
