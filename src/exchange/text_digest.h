// The digests that synchronisation compares for the texts a writer types: a chapter version's
// document and a note's title with its text. Every side computes them from the clear text it
// stores, so equal texts have equal digests wherever they are kept.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "helpers/field_cipher.h"

namespace pennox::exchange {

std::string content_digest(const std::optional<std::string>& clear_text);
// The clear text a chapter version is stored as, from a document or its JSON text (a text that is
// no document is taken as it stands), and its digest.
std::string stored_form(const nlohmann::json& document);
std::string document_digest(const nlohmann::json& document);
std::string note_digest(std::string_view title, const std::optional<std::string>& content);

// The same from the stored (encrypted) forms; a text that cannot be decrypted digests as empty.
std::string stored_content_digest(const helpers::FieldCipher& k,
                                  const std::optional<std::string>& stored);
std::string stored_note_digest(const helpers::FieldCipher& k, const std::string& title,
                               const std::optional<std::string>& content);

// The clear text of a stored field, absent when NULL or unreadable.
std::optional<std::string> clear_or_none(const helpers::FieldCipher& k,
                                         const std::optional<std::string>& stored);

}  // namespace pennox::exchange
