/*
 * Checks a chapter document against fixed lists of node and mark names. document_in_schema lets
 * empty input through and parses JSON text, then node_fits walks the tree from the root and stops
 * at the first mismatch. Only names, shapes and depth are checked: attributes and unknown keys are
 * not looked at.
 */
#include "domains/chapter_content/document_schema.h"

#include <array>
#include <string_view>

namespace pennox::domains::chapter_content {

namespace {

// The editor's set: its standard nodes and marks, with alignment as an attribute.
constexpr std::array<std::string_view, 11> kNodes{
    "doc",      "paragraph",   "heading",   "blockquote",     "bulletList", "orderedList",
    "listItem", "codeBlock",   "hardBreak", "horizontalRule", "text"};
constexpr std::array<std::string_view, 6> kMarks{"bold", "code", "italic", "link", "strike", "underline"};
// Deeper than any list the editor lets a writer nest.
constexpr int kMaxDepth = 100;

template <size_t N>
bool named(const std::array<std::string_view, N>& names, const nlohmann::json& type) {
  // get_ref throws on a value of another type, so a numeric or null type has to be turned down
  // first.
  if (!type.is_string()) return false;
  const auto& t = type.get_ref<const std::string&>();
  for (auto n : names)
    if (t == n) return true;
  return false;
}

// The root has depth 0, so a node at depth 100 passes and one at 101 fails. The depth test comes
// first, which also bounds the recursion.
bool node_fits(const nlohmann::json& node, int depth) {
  if (depth > kMaxDepth || !node.is_object()) return false;
  auto type = node.find("type");
  if (type == node.end() || !named(kNodes, *type)) return false;
  if (*type == "text") {
    auto text = node.find("text");
    if (text == node.end() || !text->is_string()) return false;
  }
  // A null marks or content counts as absent, here and below.
  if (auto marks = node.find("marks"); marks != node.end() && !marks->is_null()) {
    if (!marks->is_array()) return false;
    for (const auto& m : *marks) {
      if (!m.is_object()) return false;
      auto mt = m.find("type");
      if (mt == m.end() || !named(kMarks, *mt)) return false;
    }
  }
  if (auto content = node.find("content"); content != node.end() && !content->is_null()) {
    if (!content->is_array()) return false;
    for (const auto& child : *content)
      if (!node_fits(child, depth + 1)) return false;
  }
  return true;
}

}  // namespace

bool document_in_schema(const nlohmann::json& content) {
  if (content.is_null()) return true;
  if (content.is_string()) {
    const auto& text = content.get_ref<const std::string&>();
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return true;
    // With exceptions off, malformed text gives a discarded value instead of throwing. The parsed
    // value goes through the whole check again, so the text "null" passes as empty.
    auto doc = nlohmann::json::parse(text, nullptr, false);
    return !doc.is_discarded() && document_in_schema(doc);
  }
  // The root needs its own test because node_fits alone would accept a bare paragraph. value()
  // throws on anything but an object, hence the order.
  return content.is_object() && content.value("type", nlohmann::json()) == "doc" && node_fits(content, 0);
}

}  // namespace pennox::domains::chapter_content
