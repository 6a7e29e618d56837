#include "exchange/text_digest.h"

#include "helpers/crypto.h"
#include "helpers/json_read.h"
#include "helpers/json_writer.h"

namespace pennox::exchange {

std::string content_digest(const std::optional<std::string>& clear_text) {
  return helpers::text_digest(clear_text ? *clear_text : std::string_view());
}

std::string stored_form(const nlohmann::json& document) {
  if (document.is_string()) {
    const auto& text = document.get_ref<const std::string&>();
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    // The text as saved: the document's compact form, members in byte order of their keys. One
    // nested past what a dump may walk is taken as it stands.
    return parsed.is_object() && json::nesting_within(parsed) ? json::dump(parsed) : text;
  }
  return json::dump(document);
}

std::string document_digest(const nlohmann::json& document) {
  return content_digest(stored_form(document));
}

std::string note_digest(std::string_view title, const std::optional<std::string>& content) {
  // A NUL cannot end a title typed in the editor, so title and text never run into each other.
  std::string joined(title);
  joined.push_back('\0');
  if (content) joined += *content;
  return helpers::text_digest(joined);
}

std::optional<std::string> clear_or_none(const helpers::FieldCipher& k,
                                         const std::optional<std::string>& stored) {
  if (!stored || stored->empty()) return std::nullopt;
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

}  // namespace pennox::exchange
