// The field-encryption policies of the services, bound to one user's key material for the length
// of a command: the key material is decoded and the AES key schedule made once, not per field.
// Results and messages are those of helpers::encrypt_field / helpers::decrypt_field (crypto.h),
// including their order: a key material that does not decode fails each operation at the point
// where those functions would (decryption checks the field's format and hexadecimal first).
// Not for use by two threads at once.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "helpers/error.h"

namespace pennox::helpers {

class FieldCipher {
 public:
  explicit FieldCipher(std::string_view key_material);
  // Bound to the user's key material, as kept in memory for the session (helpers::user_key,
  // read from the credential store on first use); fails with read_user_encryption_key's errors
  // ("No encryption key for user {id}", the store's).
  static Result<FieldCipher> for_user(std::string_view user_id);

  FieldCipher(FieldCipher&&) noexcept;
  FieldCipher& operator=(FieldCipher&&) noexcept;
  FieldCipher(const FieldCipher&) = delete;
  FieldCipher& operator=(const FieldCipher&) = delete;
  ~FieldCipher();

  // Write policies.
  // Always encrypts, the empty text too (a 65-character field).
  Result<std::string> encrypt(std::string_view clear_text) const;
  // The empty text stays empty (nothing is encrypted); any other text is encrypted.
  Result<std::string> encrypt_non_empty(std::string_view clear_text) const;
  // Absent stays absent; a present text is encrypted, the empty one too.
  Result<std::optional<std::string>> encrypt_optional(
      std::optional<std::string_view> clear_text) const;
  // The empty text becomes absent (stored NULL); any other text is encrypted.
  Result<std::optional<std::string>> encrypt_non_empty_optional(std::string_view clear_text) const;

  // Read policies.
  // Always decrypts: the empty text fails with the format message.
  Result<std::string> decrypt(std::string_view field) const;
  // Absent (NULL) or empty reads as the empty text without decrypting; anything else is decrypted.
  Result<std::string> decrypt_or_empty(std::optional<std::string_view> field) const;
  // decrypt and decrypt_or_empty into `out`, whose buffer is reused: a list decrypting row after
  // row into the same record allocates nothing once the buffers are large enough. On failure
  // `out` holds no clear text.
  Status decrypt_into(std::string_view field, std::string& out) const;
  Status decrypt_or_empty_into(std::optional<std::string_view> field, std::string& out) const;
  // Absent stays absent; a present field is decrypted, the empty one too (and fails).
  Result<std::optional<std::string>> decrypt_optional(std::optional<std::string_view> field) const;
  // Absent or empty reads as absent without decrypting; anything else is decrypted.
  Result<std::optional<std::string>> decrypt_non_empty_optional(
      std::optional<std::string_view> field) const;

 private:
  struct Engine;
  explicit FieldCipher(std::unique_ptr<Engine> engine);
  std::unique_ptr<Engine> engine_;
};

}  // namespace pennox::helpers
