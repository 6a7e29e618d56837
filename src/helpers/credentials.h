// The secrets kept in the credential store (platform::credential_store()): the writing service's
// sign-in token "token", each user's key material "encryption_key:{user_id}" and each user's
// offline PIN digest "pin_hash:{user_id}". Only the key material is kept in memory (see UserKey);
// every other call asks the store.
// Failures are AppError::Keyring (see platform/credential_store.h for the store's texts); a user
// id holding a NUL is refused with "Keyring entry error: ...". No secret is ever logged.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "helpers/crypto.h"
#include "helpers/error.h"

namespace pennox::helpers {

inline constexpr std::string_view kTokenEntry = "token";
inline constexpr std::string_view kNoEncryptionKey = "No encryption key for user ";

// "encryption_key:" + user id, "pin_hash:" + user id.
std::string encryption_key_entry(std::string_view user_id);
std::string pin_hash_entry(std::string_view user_id);

// The entry's value, or std::nullopt when it does not exist.
Result<std::optional<std::string>> keyring_get(std::string_view entry);
// The sign-in token. A program's start reads it early, on a thread of its own while its window
// loads (read_token_early); the first read_token takes that read, as long as the store it came
// from is still installed and has not been written to since, and otherwise asks the store.
void read_token_early();
// True when the early read has answered, within `wait`, that the store holds no token (false when
// it has not answered yet, failed or found one). It leaves the read to the first read_token.
bool early_token_absent(std::chrono::milliseconds wait);
Result<std::optional<std::string>> read_token();
// Creates the entry or replaces its value.
Status keyring_set(std::string_view entry, std::string_view value);
// Removes "token"; a missing token counts as removed.
Status delete_token();

Status store_pin_hash(std::string_view user_id, std::string_view digest);

// A user's key material as the process keeps it: read from the store once and held, with its
// decoded field key, in a buffer that is wiped when the last holder lets it go. Kept per user id,
// for any number of threads; a lookup holds a short lock only, never across a store read, so
// readers of different users never wait on each other's store. A kept key is used only while the
// store it came from is still installed and has not been written to since (a key stored by
// db_initialize, an entry removed or replaced, another store installed): the next use reads the
// store again. A change made by another process is seen after forget_user_key.
struct UserKey {
  std::string material;
  Result<FieldKey> field_key;  // decode_field_key(material), made once

  explicit UserKey(std::string m);
  ~UserKey();
  UserKey(const UserKey&) = delete;
  UserKey& operator=(const UserKey&) = delete;
};

// The user's kept key, read from the store first when there is none (or it is out of date);
// fails as read_user_encryption_key does. A missing entry is not remembered.
Result<std::shared_ptr<const UserKey>> user_key(std::string_view user_id);
// Drops what is kept of one user / of every user (sign-out, another user signed in). A holder
// still using the key keeps it until it lets go.
void forget_user_key(std::string_view user_id);
void forget_user_keys();

// The user's key material; a missing entry fails with "No encryption key for user " + user id.
Result<std::string> read_user_encryption_key(std::string_view user_id);
Result<bool> has_user_encryption_key(std::string_view user_id);
Status store_user_encryption_key(std::string_view user_id, std::string_view key_material);
// Whether `e` says that the credential store holds no key material for the user: a keyring
// error whose message contains "No encryption key" (the commands answer null for it).
bool is_missing_encryption_key(const AppError& e);

}  // namespace pennox::helpers
