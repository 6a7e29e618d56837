// SQL of the user's own row in zorv_users.
#pragma once

#include <optional>
#include <string>

#include "db/sqlite/sqlite.h"
#include "domains/user/records.h"

namespace pennox::domains::user::UserRepository {

// The row as read, with its texts still encrypted: the service decrypts username, email and a
// non-empty author name before handing them out.
struct StoredUser {
  std::string username;
  std::string email;
  std::optional<std::string> author_name;
  int64_t user_group = 0;
};

// Digests come email first here but username first in update_user_info; as they are neighbouring
// strings, a swapped pair would still compile.
Result<std::string> upsert_user(db::Connection& c, const std::string& user_id,
                                const std::string& enc_username, const std::string& enc_email,
                                const std::string& email_digest, const std::string& username_digest,
                                bool is_english);
Result<StoredUser> get_user_info(db::Connection& c, const std::string& user_id, bool is_english);
// An absent author name arrives from the service as two empty strings; the author's digest stands
// before its encrypted text.
Result<bool> update_user_info(db::Connection& c, const std::string& user_id,
                              const std::string& enc_username, const std::string& enc_email,
                              const std::string& username_digest,
                              const std::string& author_digest, const std::string& enc_author,
                              const std::string& email_digest, bool is_english);
// The stored (encrypted) account fields, for the author line of an export.
Result<Account> get_account(db::Connection& c, const std::string& user_id, bool is_english);

}  // namespace pennox::domains::user::UserRepository
