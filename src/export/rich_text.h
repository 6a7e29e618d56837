// The editor's rich-text document (a tree of typed nodes with marked text) read from its JSON,
// and its HTML rendering. Reading and rendering never fail: what does not fit the shape is left
// out. The tree and its functions sit in helpers because the editor's format is shared knowledge;
// only the export uses them so far.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pennox::helpers {

using RichTextAttrs = std::map<std::string, nlohmann::json, std::less<>>;

struct RichTextMark {
  std::string type;  // empty when the mark's "type" is not a string
  std::optional<RichTextAttrs> attrs;
};

struct RichTextNode {
  std::optional<std::string> type;
  std::optional<RichTextAttrs> attrs;
  std::optional<std::vector<RichTextMark>> marks;
  std::optional<std::string> text;
  std::optional<std::vector<RichTextNode>> content;
};

// Any JSON value: members of the wrong kind, and values that are not objects, count as absent.
RichTextNode parse_rich_text(const nlohmann::json& value);
// One mark per element of the array (a non-array gives none).
std::vector<RichTextMark> parse_rich_text_marks(const nlohmann::json& elements);

// The HTML of a node: paragraphs, headings, lists, quotes, code, marks. Every text and
// attribute value taken from the document is escaped exactly once.
std::string rich_text_to_html(const RichTextNode& node);

// The same rendering made fit for an XHTML content document: heading levels held to 1..6,
// alignments limited to CSS keywords, links kept only to web and mail addresses (else the text
// alone), and characters that XML cannot carry replaced by U+FFFD.
std::string rich_text_to_xhtml(const RichTextNode& node);

// & < > " ' as &amp; &lt; &gt; &quot; &#39;; everything else unchanged.
std::string escape_html(std::string_view text);

}  // namespace pennox::helpers
