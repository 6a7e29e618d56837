// The user's own record: encrypted names with their digests.
#pragma once

#include <optional>
#include <string>

#include "db/sqlite/sqlite.h"
#include "domains/user/records.h"

namespace pennox::domains::user::UserService {

Result<std::string> sync_user(db::Connection& c, const std::string& user_id,
                              const std::string& username, const std::string& email,
                              bool is_english);
Result<UserInfo> get_user_info(db::Connection& c, const std::string& user_id, bool is_english);
Result<bool> update_user_info(db::Connection& c, const std::string& key_material,
                              const std::string& user_id, const std::string& username,
                              const std::string& email,
                              const std::optional<std::string>& author_name, bool is_english);

// Whether the library on `c` holds fields that only its own key can read (a few always-encrypted
// fields are sampled; a table missing in an old file is skipped).
Result<bool> holds_encrypted_data(db::Connection& c);
// Whether `key_material` opens the library on `c`: every sampled encrypted field decrypts with it.
// A library without encrypted data is opened by any key.
Result<bool> key_opens_library(db::Connection& c, std::string_view key_material);

}  // namespace pennox::domains::user::UserService
