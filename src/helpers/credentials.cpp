#include "helpers/credentials.h"

#include "platform/credential_store.h"

namespace pennox::helpers {

std::string encryption_key_entry(std::string_view user_id) {
  return "encryption_key:" + std::string(user_id);
}

std::string pin_hash_entry(std::string_view user_id) {
  return "pin_hash:" + std::string(user_id);
}

Result<std::optional<std::string>> keyring_get(std::string_view entry) {
  return platform::credential_store().read(entry);
}

Status keyring_set(std::string_view entry, std::string_view value) {
  return platform::credential_store().write(entry, value);
}

Status delete_token() {
  return platform::credential_store().remove(kTokenEntry);
}

Status store_pin_hash(std::string_view user_id, std::string_view digest) {
  return keyring_set(pin_hash_entry(user_id), digest);
}

Result<std::string> read_user_encryption_key(std::string_view user_id) {
  auto value = TRY(keyring_get(encryption_key_entry(user_id)));
  if (!value) return fail(AppError::keyring(std::string(kNoEncryptionKey) + std::string(user_id)));
  return std::move(*value);
}

Result<bool> has_user_encryption_key(std::string_view user_id) {
  auto value = TRY(keyring_get(encryption_key_entry(user_id)));
  return value.has_value();
}

Status store_user_encryption_key(std::string_view user_id, std::string_view key_material) {
  return keyring_set(encryption_key_entry(user_id), key_material);
}

bool is_missing_encryption_key(const AppError& e) {
  return e.kind() == ErrorKind::Keyring &&
         e.message().find("No encryption key") != std::string::npos;
}

}  // namespace pennox::helpers
