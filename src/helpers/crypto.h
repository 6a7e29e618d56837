// Field encryption and name digests. The user's key material is the base64 text of 64 salt bytes
// and a 32-byte field key (PBKDF2-HMAC-SHA-512 of the user id, 100,000 rounds). An encrypted
// field is "iv:data": a fresh random 16-byte IV and the AES-256-CBC ciphertext (PKCS#7) of the
// text's UTF-8 bytes, both in lower-case hexadecimal. A name digest is the hexadecimal SHA-256 of
// the name lower-cased and then trimmed. Every failure is an AppError::Encryption whose message
// is listed with its function. To encrypt or decrypt many fields under one key, bind a
// helpers::FieldCipher (field_cipher.h) once instead.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "helpers/error.h"

namespace pennox::helpers {

inline constexpr size_t kSaltSize = 64;
inline constexpr size_t kFieldKeySize = 32;
inline constexpr size_t kKeyMaterialSize = kSaltSize + kFieldKeySize;  // bytes before base64
inline constexpr int kKeyDerivationRounds = 100000;

// The 32-byte AES key of a user's fields; its bytes are wiped when it goes away.
class FieldKey {
 public:
  FieldKey() : bytes_{} {}
  explicit FieldKey(std::span<const uint8_t, kFieldKeySize> bytes);
  FieldKey(const FieldKey&) = default;
  FieldKey& operator=(const FieldKey&) = default;
  ~FieldKey();

  const std::array<uint8_t, kFieldKeySize>& bytes() const { return bytes_; }
  bool operator==(const FieldKey&) const = default;

 private:
  std::array<uint8_t, kFieldKeySize> bytes_;
};

// PBKDF2-HMAC-SHA-512(password = the user id's UTF-8 bytes, salt, 100,000 rounds), 32 bytes.
FieldKey derive_field_key(std::string_view user_id, std::span<const uint8_t, kSaltSize> salt);

// New key material for the user: 128 base64 characters (no padding). Cannot fail.
std::string generate_user_key(std::string_view user_id);

// Bytes 64 to 95 of the decoded key material. Failures, in this order:
//   "Invalid base64 key: " + the decoder's description (see base64_decode)
//   "Stored key too short"  (95 bytes or fewer; more than 96 are accepted)
Result<FieldKey> decode_field_key(std::string_view key_material);

// The encrypted field of `clear_text`. Fails only with decode_field_key's errors (or, should
// the cipher itself fail, "Encryption failed: " + its description).
Result<std::string> encrypt_field(std::string_view clear_text, std::string_view key_material);

// The clear text of an encrypted field. Checks in this order; the first failure decides:
//   "Invalid encrypted data format, expected 'iv:data'"  not exactly one ":"
//   "Invalid IV hex: " + hex description                  (see hex_decode_into)
//   "Invalid encrypted hex: " + hex description
//   decode_field_key's errors
//   "Invalid IV length"                                   IV not 16 bytes
//   "Decryption failed: Unpad Error"                      empty, not whole blocks, bad padding
//   "Invalid UTF-8 after decryption: " + UTF-8 description (see utf8_error)
// Hexadecimal digits of either case are accepted.
Result<std::string> decrypt_field(std::string_view field, std::string_view key_material);

// 64 lower-case hexadecimal digits: SHA-256 of the text after full Unicode lower-casing and then
// trimming of White_Space at both ends. Cannot fail.
std::string hash_name(std::string_view text);

// 16 lower-case hexadecimal digits, the first eight bytes of SHA-256 of the text as it is: what
// synchronisation compares to tell two texts apart (and which of two wins a tie). Cannot fail.
std::string text_digest(std::string_view text);
// Whether `text` has the form text_digest makes (what a received list of digests must hold).
bool is_text_digest(std::string_view text);
// The most digests a text's lineage (its earlier bases, the texts typed over) holds of each kind.
inline constexpr size_t kMaxLineageDigests = 16;
// The most digests an online save says its machine held of the text before: its own text, its
// base, both lineage lists, and the saves of it still on their way.
inline constexpr size_t kMaxTypedOverDigests = 2 * kMaxLineageDigests + 8;
// The most entries a deletion says it had seen of a row's texts (a book's record holds every
// text of the book).
inline constexpr size_t kMaxSeenDigests = 20000;

}  // namespace pennox::helpers
