/*
 * Digests clear texts, so that two contents can be compared without holding both. The stored
 * variants decrypt first and then go through the same functions as clear text, so both routes give
 * equal digests for equal text.
 */
#include "sync/text_digest.h"

#include "helpers/crypto.h"

namespace pennox::sync {

// A missing text counts as empty, so null and "" give the same digest.
std::string content_digest(const std::optional<std::string>& clear_text) {
  return helpers::text_digest(clear_text ? *clear_text : std::string_view());
}

std::string note_digest(std::string_view title, const std::optional<std::string>& content) {
  // A NUL cannot end a title typed in the editor, so title and text never run into each other.
  std::string joined(title);
  // With the separator, title "ab" with text "c" differs from title "a" with text "bc".
  joined.push_back('\0');
  if (content) joined += *content;
  return helpers::text_digest(joined);
}

std::optional<std::string> clear_or_none(const helpers::FieldCipher& k,
                                         const std::optional<std::string>& stored) {
  if (!stored || stored->empty()) return std::nullopt;
  // A text that does not decrypt is treated like a missing one.
  auto clear = k.decrypt(*stored);
  if (!clear) return std::nullopt;
  return std::move(*clear);
}

std::string stored_content_digest(const helpers::FieldCipher& k,
                                  const std::optional<std::string>& stored) {
  return content_digest(clear_or_none(k, stored));
}

std::string stored_note_digest(const helpers::FieldCipher& k, const std::string& title,
                               const std::optional<std::string>& content) {
  auto clear_title = clear_or_none(k, title);
  return note_digest(clear_title ? *clear_title : std::string(), clear_or_none(k, content));
}

}  // namespace pennox::sync
