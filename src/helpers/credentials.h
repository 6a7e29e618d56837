// The secrets kept in the credential store (platform::credential_store()): the writing service's
// sign-in token "token", each user's key material "encryption_key:{user_id}" and each user's
// offline PIN digest "pin_hash:{user_id}". Nothing is cached; every call asks the store.
// Failures are AppError::Keyring (see platform/credential_store.h for the store's texts); a user
// id holding a NUL is refused with "Keyring entry error: ...". No secret is ever logged.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "helpers/error.h"

namespace pennox::helpers {

inline constexpr std::string_view kTokenEntry = "token";
inline constexpr std::string_view kNoEncryptionKey = "No encryption key for user ";

// "encryption_key:" + user id, "pin_hash:" + user id.
std::string encryption_key_entry(std::string_view user_id);
std::string pin_hash_entry(std::string_view user_id);

// The entry's value, or std::nullopt when it does not exist.
Result<std::optional<std::string>> keyring_get(std::string_view entry);
// Creates the entry or replaces its value.
Status keyring_set(std::string_view entry, std::string_view value);
// Removes "token"; a missing token counts as removed.
Status delete_token();

Status store_pin_hash(std::string_view user_id, std::string_view digest);

// The user's key material; a missing entry fails with "No encryption key for user " + user id.
Result<std::string> read_user_encryption_key(std::string_view user_id);
Result<bool> has_user_encryption_key(std::string_view user_id);
Status store_user_encryption_key(std::string_view user_id, std::string_view key_material);
// Whether `e` says that the credential store holds no key material for the user: a keyring
// error whose message contains "No encryption key" (the commands answer null for it).
bool is_missing_encryption_key(const AppError& e);

}  // namespace pennox::helpers
