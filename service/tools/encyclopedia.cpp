/*
 * Searches a ZIM archive and turns its HTML articles into plain text. The constructor opens the
 * archive or records a problem, after which searches and lookups find nothing. search() tries the
 * full-text index first and falls back to title prefixes, while article() fetches one entry by
 * title. Both pass HTML through article_text(), a single-pass tag stripper that uses
 * decode_entity() for character references. Library exceptions end in an empty or partial result
 * and do not reach the caller.
 */
#include "service/tools/encyclopedia.h"

#include <zim/archive.h>
#include <zim/error.h>
#include <zim/item.h>
#include <zim/search.h>

#include <algorithm>
#include <cctype>

#include "helpers/text.h"
#include "service/tools/text_units.h"

namespace pennox::service::tools {

namespace {

// Decodes one entity at s[i] == '&'; returns the characters consumed (0: not an entity).
size_t decode_entity(std::string_view s, size_t i, std::string& out) {
  size_t semi = s.find(';', i);
  // Limits the name to nine characters, so an ordinary "&" with a semicolon much later in the text
  // is not taken for an entity.
  if (semi == std::string_view::npos || semi - i > 10) return 0;
  std::string_view name = s.substr(i + 1, semi - i - 1);
  static constexpr std::pair<std::string_view, std::string_view> kNamed[] = {
      {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", "\xC2\xA0"}};
  for (auto& [n, v] : kNamed)
    if (name == n) {
      out += v;
      return semi - i + 1;
    }
  // Numeric references come in decimal and hexadecimal: "&#233;" and "&#xE9;" both give "é".
  if (name.size() >= 2 && name[0] == '#') {
    bool hex = name[1] == 'x' || name[1] == 'X';
    std::string digits(name.substr(hex ? 2 : 1));
    // Seven digits at most keep the value within stoul's range, even in hexadecimal.
    if (digits.empty() || digits.size() > 7) return 0;
    for (char c : digits)
      if (!(hex ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c))))
        return 0;
    auto cp = static_cast<char32_t>(std::stoul(digits, nullptr, hex ? 16 : 10));
    helpers::append_utf8(out, cp == 0 ? 0xFFFD : cp);  // no NUL inside a text
    return semi - i + 1;
  }
  return 0;
}

// Changes bytes one for one, so a position found in the lowered copy is also valid in the
// original.
std::string lower_ascii(std::string_view s) {
  std::string o(s);
  for (char& c : o) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return o;
}

}  // namespace

// Text gathers in line until a block tag makes end_line() move it to out. The state heading is 0
// for ordinary text, 2 to 4 for a heading level and -1 inside h1.
std::string article_text(std::string_view html) {
  std::string out, line;
  int heading = 0;
  auto end_line = [&] {
    std::string_view t = trim_ascii(line);
    // Drops what an h1 has gathered. Decoded entities are added to line without a test of heading,
    // so they have to be discarded here.
    if (heading < 0) t = {};
    if (!t.empty()) {
      if (heading) {
        std::string marks(static_cast<size_t>(heading), '=');
        out += marks + " " + std::string(t) + " " + marks + "\n";
      } else {
        out += std::string(t) + "\n";
      }
    }
    line.clear();
  };
  for (size_t i = 0; i < html.size();) {
    char c = html[i];
    if (c == '<') {
      size_t close = html.find('>', i);
      // An unclosed tag ends the scan; the text before it is still written by the final
      // end_line().
      if (close == std::string_view::npos) break;
      std::string_view tag = html.substr(i + 1, close - i - 1);
      bool closing = !tag.empty() && tag[0] == '/';
      // The name runs from behind the optional slash to the first blank, slash or end of tag:
      // "/h2" gives "h2" and "br/" gives "br".
      std::string name = lower_ascii(tag.substr(closing ? 1 : 0, tag.find_first_of(" \t\n/>", closing ? 1 : 0) - (closing ? 1 : 0)));
      i = close + 1;
      if (!closing && (name == "script" || name == "style" || name == "head")) {
        size_t end = lower_ascii(html.substr(i)).find("</" + name);
        // Stops on the closing tag itself, which the next round consumes as an ordinary tag.
        // Without a closing tag the rest of the page is skipped.
        i = end == std::string::npos ? html.size() : i + end;
        continue;
      }
      if (name == "h1" || name == "h2" || name == "h3" || name == "h4" || name == "h5" ||
          name == "h6") {
        // Must run before heading changes: at an opening tag it ends the preceding text, at a
        // closing tag it writes the title with its own level.
        end_line();
        // Levels 5 and 6 are reduced to 4, so "h6" gives "====" marks.
        heading = closing || name == "h1" ? 0 : std::min(name[1] - '0', 4);
        if (name == "h1" && !closing) heading = -1;  // the title: not repeated in the text
      } else if (name == "p" || name == "div" || name == "li" || name == "br" || name == "tr" ||
                 name == "section" || name == "ul" || name == "ol" || name == "table" ||
                 name == "blockquote" || name == "dd" || name == "dt") {
        // Opening and closing tags both end the line, and empty lines are not written. Inline tags
        // do not get here, so a word split by bold markup stays whole.
        end_line();
      }
      continue;
    }
    if (c == '&') {
      if (size_t n = decode_entity(html, i, line)) {
        i += n;
        continue;
      }
    }
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    if (heading >= 0) {
      // Collapses runs of blanks and drops leading ones, so "a", a line break, two spaces and "b"
      // become "a b".
      if (!(c == ' ' && (line.empty() || line.back() == ' '))) line += c;
    }
    ++i;
  }
  if (heading < 0) heading = 0;
  end_line();
  return out;
}

Encyclopedia::Encyclopedia(const std::string& path, std::string url_base)
    : url_base_(std::move(url_base)) {
  if (path.empty()) {
    problem_ = "no archive configured";
    return;
  }
  try {
    archive_ = std::make_unique<zim::Archive>(path);
    if (url_base_.empty()) {
      // Looks for the key first, because an exception from reading it would reach the handler
      // below and discard an archive that had opened.
      auto keys = archive_->getMetadataKeys();
      if (std::find(keys.begin(), keys.end(), "Source") != keys.end())
        url_base_ = "https://" + archive_->getMetadata("Source") + "/wiki/";
    }
  } catch (const std::exception& e) {
    archive_.reset();
    problem_ = "archive cannot be read";
  }
}

Encyclopedia::~Encyclopedia() = default;

std::vector<Encyclopedia::Hit> Encyclopedia::search(std::string_view query, size_t limit) const {
  std::vector<Hit> hits;
  std::string q(trim_ascii(query));
  if (!archive_ || q.empty()) return hits;
  auto snippet_of = [&](const zim::Entry& e) {
    try {
      // Passing true follows a redirect to the item that holds the text.
      std::string text = article_text(std::string(e.getItem(true).getData()));
      for (char& ch : text)
        if (ch == '\n') ch = ' ';
      if (text.size() > 200) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character. If "é" fills bytes 199 and 200,
        // cut moves back to 199 and the whole letter is left out.
        size_t cut = 200;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text = text.substr(0, cut) + "…";
      }
      return text;
    } catch (const std::exception&) {
      // An article that cannot be read keeps its place among the hits, with an empty snippet.
      return std::string();
    }
  };
  try {
    if (archive_->hasFulltextIndex()) {
      zim::Searcher searcher(*archive_);
      auto results = searcher.search(zim::Query(q)).getResults(0, static_cast<int>(limit));
      for (auto it = results.begin(); it != results.end(); ++it) {
        // The index returns its snippet as HTML, so it goes through the same stripping as an
        // article.
        std::string snippet = article_text(it.getSnippet());
        for (char& ch : snippet)
          if (ch == '\n') ch = ' ';
        hits.push_back({it.getTitle(), std::string(trim_ascii(snippet))});
      }
    }
    // Reached without a full-text index and also when the index found nothing.
    if (hits.empty()) {
      // Titles that start with the query, as typed and with a capital first letter.
      std::string cap = q;
      // Changes a single byte, so a query that starts with an accented letter keeps it as typed.
      cap[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(cap[0])));
      for (const std::string& prefix : {q, cap}) {
        for (const auto& e : archive_->findByTitle(prefix)) {
          if (hits.size() >= limit) break;
          if (e.isRedirect()) continue;
          bool seen = false;
          for (auto& h : hits) seen |= h.title == e.getTitle();
          if (!seen) hits.push_back({e.getTitle(), snippet_of(e)});
        }
        // If the query already begins with a capital, the second pass would repeat the first.
        if (cap == q) break;
      }
    }
  } catch (const std::exception&) {
    // Hits gathered before the exception are kept.
    return hits;
  }
  return hits;
}

std::optional<Encyclopedia::Article> Encyclopedia::article(std::string_view title) const {
  std::string t(trim_ascii(title));
  if (!archive_ || t.empty()) return std::nullopt;
  try {
    zim::Entry e = archive_->getEntryByTitle(t);
    zim::Item item = e.getItem(true);
    std::string path = item.getPath();
    std::string page = path;
    for (char& ch : page)
      if (ch == ' ') ch = '_';
    // For a redirect, the title is that of the entry asked for, while the text and the page
    // address come from its target.
    return Article{e.getTitle(), article_text(std::string(item.getData())),
                   url_base_.empty() ? std::string() : url_base_ + page};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace pennox::service::tools
