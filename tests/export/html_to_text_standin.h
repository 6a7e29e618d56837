// Until the helpers' html_to_text is in the tree: a stand-in that follows its contract (tags of
// paragraphs and line breaks to line feeds, span and h1-h6 tags removed, six entities decoded in
// turn, blank lines and runs of blanks collapsed, trimmed), so that the export can be tested and
// measured. Include it in exactly one file of a program; it vanishes once helpers/text.h exists.
#pragma once

#if !__has_include("helpers/text.h")

#include <unicode/uchar.h>

#include <string>
#include <string_view>

#include "export/xml_text.h"

namespace pennox::helpers {
namespace standin {

inline bool ieq(std::string_view s, size_t at, std::string_view word) {
  if (at + word.size() > s.size()) return false;
  for (size_t k = 0; k < word.size(); ++k) {
    char c = s[at + k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[k]) return false;
  }
  return true;
}

// Replaces each tag that `matches` accepts (returning its end, or npos) by `with`.
template <class Match>
std::string replace_tags(std::string_view s, Match matches, std::string_view with) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '<') {
      const size_t end = matches(s, i);
      if (end != std::string_view::npos) {
        out += with;
        i = end;
        continue;
      }
    }
    out += s[i++];
  }
  return out;
}

inline size_t rest_of_tag(std::string_view s, size_t from) {
  const size_t gt = s.find('>', from);
  return gt == std::string_view::npos ? gt : gt + 1;
}

inline std::string replace_all(std::string_view s, std::string_view from, std::string_view to) {
  std::string out;
  size_t i = 0;
  while (true) {
    const size_t at = s.find(from, i);
    if (at == std::string_view::npos) break;
    out.append(s.substr(i, at - i));
    out += to;
    i = at + from.size();
  }
  out.append(s.substr(i));
  return out;
}

inline bool white_at(std::string_view s, size_t i, size_t& next) {
  next = i;
  const char32_t cp = export_::next_code_point(s, next);
  return u_isUWhiteSpace(static_cast<UChar32>(cp));
}

}  // namespace standin

std::string html_to_text(std::string_view html) {
  using namespace standin;
  std::string s = replace_tags(
      html,
      [](std::string_view t, size_t i) {
        size_t k = i + 1;
        if (k < t.size() && t[k] == '/') ++k;
        return ieq(t, k, "p") ? rest_of_tag(t, k + 1) : std::string_view::npos;
      },
      "\n");
  s = replace_tags(
      s,
      [](std::string_view t, size_t i) {
        if (!ieq(t, i + 1, "br")) return std::string_view::npos;
        size_t k = i + 3, next = 0;
        while (k < t.size() && white_at(t, k, next)) k = next;
        if (k < t.size() && t[k] == '/') ++k;
        return k < t.size() && t[k] == '>' ? k + 1 : std::string_view::npos;
      },
      "\n");
  s = replace_tags(
      s,
      [](std::string_view t, size_t i) {
        size_t k = i + 1;
        if (k < t.size() && t[k] == '/') ++k;
        if (ieq(t, k, "span")) return rest_of_tag(t, k + 4);
        if (ieq(t, k, "h") && k + 1 < t.size() && t[k + 1] >= '1' && t[k + 1] <= '6')
          return rest_of_tag(t, k + 2);
        return std::string_view::npos;
      },
      "");
  for (const auto& [from, to] : {std::pair{"&apos;", "'"},
                                 {"&quot;", "\""},
                                 {"&amp;", "&"},
                                 {"&lt;", "<"},
                                 {"&gt;", ">"},
                                 {"&#39;", "'"}}) {
    s = replace_all(s, from, to);
  }
  // \r?\n\s*\n, greedy: up to the last line feed of the white run.
  std::string collapsed;
  for (size_t i = 0; i < s.size();) {
    const size_t nl = s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n' ? i + 1 : i;
    if (s[nl] == '\n') {
      size_t last = std::string::npos, k = nl + 1, next = 0;
      while (k < s.size() && white_at(s, k, next)) {
        if (s[k] == '\n') last = k;
        k = next;
      }
      if (last != std::string::npos) {
        collapsed += '\n';
        i = last + 1;
        continue;
      }
    }
    collapsed += s[i++];
  }
  std::string spaced;
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  for (size_t i = 0; i < collapsed.size(); ++i) {
    if (!blank(collapsed[i])) {
      spaced += collapsed[i];
    } else if (i == 0 || !blank(collapsed[i - 1])) {
      spaced += ' ';
    }
  }
  size_t begin = 0, next = 0;
  while (begin < spaced.size() && white_at(spaced, begin, next)) begin = next;
  size_t end = begin;
  for (size_t k = begin; k < spaced.size();) {
    if (!white_at(spaced, k, next)) end = next;
    k = next;
  }
  return spaced.substr(begin, end - begin);
}

}  // namespace pennox::helpers

#endif
