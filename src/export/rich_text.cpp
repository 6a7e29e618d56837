/*
 * Reads an editor's JSON document into a tree of nodes and renders that tree as HTML or XHTML.
 * Reading is lenient: a value of the wrong type is treated as missing, so a damaged document still
 * yields a tree. Rendering walks the tree recursively and appends to one output string. The depth
 * limit applied while reading also bounds the recursion of the renderer for trees that come from
 * the parser.
 */
#include "export/rich_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "export/xml_text.h"
#include "helpers/json_read.h"

namespace pennox::helpers {
namespace {

using nlohmann::json;

constexpr std::string_view kNoBreakSpace = "\xC2\xA0";

// An empty object gives an empty map, while a missing or misshapen one gives no map at all.
std::optional<RichTextAttrs> read_attrs(const json& object) {
  const auto it = object.find("attrs");
  if (it == object.end() || !it->is_object()) return std::nullopt;
  RichTextAttrs attrs;
  // An attribute is copied, which recurses: one nested too deep is left out like any misfit.
  for (const auto& [key, value] : it->items())
    if (pennox::json::nesting_within(value)) attrs.emplace(key, value);
  return attrs;
}

std::optional<std::string> read_string(const json& object, std::string_view key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The pointer leads into the given map and lasts only as long as that map is unchanged. Null
// covers both a missing map and a missing key.
const json* attr(const std::optional<RichTextAttrs>& attrs, std::string_view key) {
  if (!attrs) return nullptr;
  const auto it = attrs->find(key);
  return it == attrs->end() ? nullptr : &it->second;
}

// Two flavours of one rendering: the HTML the plain-text step reads, and XHTML for an EPUB.
class Renderer {
 public:
  // One instance serves one rendering, since take() moves the output away.
  explicit Renderer(bool xhtml) : xhtml_(xhtml) {}

  void node(const RichTextNode& n) {
    // A node without a type renders nothing, not even its children. That is also what becomes of
    // JSON values that were not objects.
    if (!n.type) return;
    const std::string& type = *n.type;
    if (type == "text") {
      text(n);
      return;
    }
    if (type == "hardBreak") {
      out_ += "<br />";
      return;
    }
    if (type == "horizontalRule") {
      out_ += "<hr />";
      return;
    }
    if (type == "heading") {
      const int64_t level = heading_level(n);
      out_ += fmt::format("<h{}", level);
      style(n);
      out_ += '>';
      children(n);
      out_ += fmt::format("</h{}>", level);
    } else if (type == "paragraph") {
      out_ += "<p";
      style(n);
      out_ += '>';
      // Comparing lengths shows whether the children wrote anything. If not, a no-break space
      // keeps the empty paragraph from collapsing when displayed. An empty text node without marks
      // counts as nothing, but one in bold leaves its tags and so counts as something.
      const size_t before = out_.size();
      children(n);
      if (out_.size() == before) out_ += kNoBreakSpace;
      out_ += "</p>";
    } else if (type == "bulletList") {
      wrap("ul", n);
    } else if (type == "orderedList") {
      // A list numbered from elsewhere than 1 says so, as the editor draws it.
      const auto start = list_start(n);
      out_ += start == 1 ? std::string("<ol>") : fmt::format("<ol start=\"{}\">", start);
      children(n);
      out_ += "</ol>";
    } else if (type == "listItem") {
      wrap("li", n);
    } else if (type == "blockquote") {
      wrap("blockquote", n);
    } else if (type == "codeBlock") {
      out_ += "<pre><code>";
      children(n);
      out_ += "</code></pre>";
    } else {
      // An unknown type adds no tag but keeps its contents, so a wrapping root node or a newer
      // kind of block does not lose its text.
      children(n);
    }
  }

  std::string take() { return std::move(out_); }

 private:
  void children(const RichTextNode& n) {
    if (!n.content) return;
    for (const auto& child : *n.content) node(child);
  }

  void wrap(std::string_view tag, const RichTextNode& n) {
    out_ += fmt::format("<{}>", tag);
    children(n);
    out_ += fmt::format("</{}>", tag);
  }

  void escaped(std::string_view s) {
    if (xhtml_) {
      export_::append_xml_escaped(out_, s);
    } else {
      out_ += escape_html(s);
    }
  }

  void text(const RichTextNode& n) {
    std::string inner;
    // The escaping helper writes to out_, so out_ is swapped for an empty string to catch this
    // text alone, then swapped back. Without this the marks would wrap everything rendered so far.
    std::swap(inner, out_);
    // Missing text becomes a no-break space; text that is present but empty stays empty.
    escaped(n.text ? std::string_view(*n.text) : kNoBreakSpace);
    std::swap(inner, out_);
    if (n.marks) {
      // The first mark ends up innermost: bold then italic gives em around strong.
      for (const auto& mark : *n.marks) inner = apply_mark(mark, std::move(inner));
    }
    out_ += inner;
  }

  std::string apply_mark(const RichTextMark& mark, std::string inner) {
    const auto around = [&](std::string_view tag) {
      return fmt::format("<{0}>{1}</{0}>", tag, inner);
    };
    if (mark.type == "bold") return around("strong");
    if (mark.type == "code") return around("code");
    if (mark.type == "italic") return around("em");
    if (mark.type == "strike") return around("s");
    if (mark.type == "underline") return around("u");
    if (mark.type == "link") {
      const json* href = attr(mark.attrs, "href");
      std::string target = "#";
      // Without a usable href the target stays "#". HTML then links to that, while XHTML drops the
      // link, because "#" does not lead outside.
      if (href && href->is_string()) target = href->get<std::string>();
      if (xhtml_) {
        // A reader follows only what leaves the book; anything else would point into the
        // package (or run script), so the text stands alone.
        if (!is_outside_link(target)) return inner;
        return fmt::format("<a href=\"{}\">{}</a>", export_::xml_escaped(target), inner);
      }
      return fmt::format("<a href=\"{}\">{}</a>", escape_html(target), inner);
    }
    // An unknown mark leaves the text as it is.
    return inner;
  }

  static bool is_outside_link(std::string_view href) {
    const auto starts = [&](std::string_view prefix) {
      if (href.size() <= prefix.size()) return false;
      for (size_t k = 0; k < prefix.size(); ++k) {
        const char c = href[k];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != prefix[k]) return false;
      }
      return true;
    };
    return starts("http://") || starts("https://") || starts("mailto:");
  }

  int64_t heading_level(const RichTextNode& n) const {
    int64_t level = 1;
    const json* v = attr(n.attrs, "level");
    if (v && v->is_number_integer()) {
      // The JSON library counts unsigned numbers as integers too, so they are sorted out first.
      // One too large for int64_t keeps level 1 instead of wrapping to a negative number.
      if (v->is_number_unsigned()) {
        const auto u = v->get<uint64_t>();
        if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
          level = static_cast<int64_t>(u);
      } else {
        level = v->get<int64_t>();
      }
    }
    // XHTML has only h1 to h6, so 0 becomes 1 and 9 becomes 6. The HTML flavour keeps the stored
    // number.
    if (xhtml_) level = std::clamp<int64_t>(level, 1, 6);
    return level;
  }

  // The number of an ordered list's first item, by the editor's rule (schema.ts `listStart`): a
  // number's integer part; a text's leading integer (after ASCII white space, with an optional
  // sign), as a page reads an <ol start>; 1 for anything else or outside 32 bits.
  static int64_t list_start(const RichTextNode& n) {
    constexpr int64_t kLeast = std::numeric_limits<int32_t>::min();
    constexpr int64_t kMost = std::numeric_limits<int32_t>::max();
    const json* v = attr(n.attrs, "start");
    if (!v) return 1;
    // Tested before the general integer case, which is also true for unsigned numbers.
    if (v->is_number_unsigned())
      return v->get<uint64_t>() <= static_cast<uint64_t>(kMost)
                 ? static_cast<int64_t>(v->get<uint64_t>())
                 : 1;
    if (v->is_number_integer()) {
      const auto s = v->get<int64_t>();
      return s >= kLeast && s <= kMost ? s : 1;
    }
    if (v->is_number_float()) {
      // Cut toward zero before the range check, so 3.9 gives 3. The check has to precede the cast,
      // because converting an infinite or out-of-range double to an integer is undefined.
      const double d = std::trunc(v->get<double>());
      return std::isfinite(d) && d >= static_cast<double>(kLeast) && d <= static_cast<double>(kMost)
                 ? static_cast<int64_t>(d)
                 : 1;
    }
    if (!v->is_string()) return 1;
    const auto& text = v->get_ref<const std::string&>();
    size_t k = text.find_first_not_of(" \t\n\f\r");
    if (k == std::string::npos) return 1;
    const bool negative = text[k] == '-';
    if (text[k] == '-' || text[k] == '+') ++k;
    int64_t value = 0;
    const size_t first = k;
    // Stops at the first character that is not a digit, so " 7abc" gives 7, while "+x" has no
    // digits and gives 1.
    for (; k < text.size() && text[k] >= '0' && text[k] <= '9'; ++k) {
      value = value * 10 + (text[k] - '0');
      // One past the maximum is let through because "-2147483648" needs it; the last range check
      // turns the positive form back into 1. Leaving early also keeps a long run of digits from
      // overflowing.
      if (value > kMost + 1) return 1;
    }
    if (k == first) return 1;
    if (negative) value = -value;
    return value >= kLeast && value <= kMost ? value : 1;
  }

  void style(const RichTextNode& n) {
    const json* align = attr(n.attrs, "textAlign");
    if (!align || !align->is_string()) return;
    const auto& value = align->get_ref<const std::string&>();
    if (xhtml_) {
      static constexpr std::array<std::string_view, 6> kKeywords = {"left",    "right", "center",
                                                                    "justify", "start", "end"};
      // In XHTML a value that is not one of these exact lower-case keywords gets no style
      // attribute at all; the HTML flavour writes the stored value, escaped.
      if (std::find(kKeywords.begin(), kKeywords.end(), value) == kKeywords.end()) return;
    }
    out_ += " style=\"text-align: ";
    escaped(value);
    out_ += '"';
  }

  bool xhtml_;
  std::string out_;
};

}  // namespace

std::vector<RichTextMark> parse_rich_text_marks(const json& elements) {
  std::vector<RichTextMark> marks;
  if (!elements.is_array()) return marks;
  marks.reserve(elements.size());
  for (const auto& element : elements) {
    RichTextMark mark;
    // An element that is not an object still gives a mark, with an empty type, so the list keeps
    // its length and positions. Rendering passes over such a mark.
    if (element.is_object()) {
      mark.type = read_string(element, "type").value_or("");
      mark.attrs = read_attrs(element);
    }
    marks.push_back(std::move(mark));
  }
  return marks;
}

namespace {

// Editors nest a few levels; a stored document nested deeper than this (which could only come
// from a damaged or hostile copy) keeps its outer levels, so that reading and rendering, which
// recurse, cannot exhaust the stack.
constexpr int kMaxDepth = 256;

RichTextNode parse_node(const json& value, int depth) {
  RichTextNode node;
  if (!value.is_object()) return node;
  if (const auto it = value.find("content"); it != value.end() && it->is_array()) {
    // Set before the depth is checked, so a node at the limit has an empty content list and not a
    // missing one.
    node.content.emplace();
    // The root is at depth 0, so nodes down to depth 256 are read and their children are dropped.
    if (depth < kMaxDepth) {
      node.content->reserve(it->size());
      for (const auto& child : *it) node.content->push_back(parse_node(child, depth + 1));
    }
  }
  node.type = read_string(value, "type");
  node.text = read_string(value, "text");
  node.attrs = read_attrs(value);
  if (const auto it = value.find("marks"); it != value.end() && it->is_array()) {
    node.marks = parse_rich_text_marks(*it);
  }
  return node;
}

}  // namespace

RichTextNode parse_rich_text(const json& value) {
  return parse_node(value, 0);
}

std::string rich_text_to_html(const RichTextNode& node) {
  Renderer r(false);
  r.node(node);
  return r.take();
}

// Differs from the HTML form in four ways: XML escaping, links kept only when they lead outside,
// heading levels held to 1 to 6, and alignment limited to known keywords.
std::string rich_text_to_xhtml(const RichTextNode& node) {
  Renderer r(true);
  r.node(node);
  return r.take();
}

// Looks at each input byte once, so the ampersands it adds are not escaped again, while "&lt;" in
// the input becomes "&amp;lt;". Both kinds of quote are replaced, which lets the result stand
// inside an attribute. Bytes of multi-byte UTF-8 characters never equal these ASCII characters and
// pass unchanged.
std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace pennox::helpers
