/*
 * Makes and takes apart a user's key material, hands single fields to a FieldCipher and computes
 * digests of names and texts. generate_user_key writes salt then key, and decode_field_key cuts
 * the same layout apart, so the two must change together. Bad key material comes back as an error,
 * while an OpenSSL failure in derivation or hashing panics.
 */
#include "helpers/crypto.h"

#include "frame/panic.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "helpers/encoding.h"
#include "helpers/field_cipher.h"
#include "helpers/text.h"
#include "platform/random.h"

namespace pennox::helpers {

FieldKey::FieldKey(std::span<const uint8_t, kFieldKeySize> bytes) {
  std::copy(bytes.begin(), bytes.end(), bytes_.begin());
}

FieldKey::~FieldKey() {
  // A plain memset on an object about to die may be dropped by the compiler; OPENSSL_cleanse is
  // not.
  OPENSSL_cleanse(bytes_.data(), bytes_.size());
}

FieldKey derive_field_key(std::string_view user_id, std::span<const uint8_t, kSaltSize> salt) {
  std::array<uint8_t, kFieldKeySize> out{};
  if (PKCS5_PBKDF2_HMAC(user_id.data(), static_cast<int>(user_id.size()), salt.data(),
                        static_cast<int>(salt.size()), kKeyDerivationRounds, EVP_sha512(),
                        static_cast<int>(out.size()), out.data()) != 1) {
    // Only an allocation failure inside OpenSSL gets here; there is no key to hand back.
    frame::panic("PBKDF2 key derivation failed");
  }
  FieldKey key(out);
  OPENSSL_cleanse(out.data(), out.size());
  return key;
}

std::string generate_user_key(std::string_view user_id) {
  std::array<uint8_t, kKeyMaterialSize> material{};
  std::span<uint8_t, kSaltSize> salt(material.data(), kSaltSize);
  platform::fill_random(salt);
  FieldKey key = derive_field_key(user_id, salt);
  // The key follows the salt, at bytes 64 to 95. The 96 bytes divide by three, so the base64 text
  // is 128 characters without padding.
  std::copy(key.bytes().begin(), key.bytes().end(), material.begin() + kSaltSize);
  std::string text = base64_encode(material);
  OPENSSL_cleanse(material.data(), material.size());
  return text;
}

Result<FieldKey> decode_field_key(std::string_view key_material) {
  auto decoded = base64_decode(key_material);
  if (!decoded) return fail(AppError::encryption("Invalid base64 key: " + decoded.error()));
  std::vector<uint8_t>& bytes = *decoded;
  // Must come before the fixed-size span below, which would otherwise reach past the end of a
  // short buffer. Bytes after the 96th are ignored.
  if (bytes.size() < kKeyMaterialSize) {
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return fail(AppError::encryption("Stored key too short"));
  }
  FieldKey key(std::span<const uint8_t, kFieldKeySize>(bytes.data() + kSaltSize, kFieldKeySize));
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return key;
}

Result<std::string> encrypt_field(std::string_view clear_text, std::string_view key_material) {
  return FieldCipher(key_material).encrypt(clear_text);
}

Result<std::string> decrypt_field(std::string_view field, std::string_view key_material) {
  return FieldCipher(key_material).decrypt(field);
}

namespace {

std::array<uint8_t, 32> sha256(std::string_view bytes) {
  std::array<uint8_t, 32> digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1)
    frame::panic("SHA-256 failed");
  return digest;
}

}  // namespace

std::string hash_name(std::string_view text) {
  std::string lowered = to_lower_unicode(text);
  return hex_encode(sha256(trim_white_space(lowered)));
}

std::string text_digest(std::string_view text) {
  auto digest = sha256(text);
  return hex_encode(std::span<const uint8_t>(digest.data(), 8));
}

bool is_text_digest(std::string_view text) {
  // Upper-case digits are refused because hex_encode writes lower case, so equal digests are equal
  // strings.
  return text.size() == 16 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace pennox::helpers
