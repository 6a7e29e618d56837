// FieldCipher's policies applied in place, for records converted field by field (the book and
// series synchronisations' uploads and downloads), and the conversion of every row of a list.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "helpers/field_cipher.h"

namespace pennox::helpers {

// A required text: a stored empty text reads as "" without decrypting.
inline Status open_text(const FieldCipher& k, std::string& field) {
  if (field.empty()) return {};
  field = TRY(k.decrypt(field));
  return {};
}

// An optional text: absent or empty reads as absent without decrypting.
inline Status open_optional(const FieldCipher& k, std::optional<std::string>& field) {
  field = TRY(k.decrypt_non_empty_optional(field));
  return {};
}

// A required text is always encrypted, the empty one too.
inline Status seal_text(const FieldCipher& k, std::string& field) {
  field = TRY(k.encrypt(field));
  return {};
}

// An optional text stays absent when absent; a present one is encrypted.
inline Status seal_optional(const FieldCipher& k, std::optional<std::string>& field) {
  field = TRY(k.encrypt_optional(field));
  return {};
}

// Converts every row of a list in place with `convert(k, row)`, in order; the first error ends it.
template <class Row, class Convert>
Status convert_rows(const FieldCipher& k, std::vector<Row>& rows, Convert&& convert) {
  for (Row& r : rows) TRY(convert(k, r));
  return {};
}

}  // namespace pennox::helpers
