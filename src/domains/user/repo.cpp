/*
 * Creates, refreshes and reads a user's row in zorv_users. Values are stored and returned exactly
 * as they are handed over: nothing here encrypts, decrypts or computes a digest, so callers must
 * do that before and after. A failed statement becomes an internal error, a missing row a
 * not-found error in the two reads, and update_user_info reports an unmatched row as false.
 */
#include "domains/user/repo.h"

#include "helpers/messages.h"

namespace pennox::domains::user::UserRepository {

namespace {
// For a user_id already present, OR IGNORE turns the key conflict into 0 changed rows instead of
// an error, and upsert_user takes that 0 as its cue to update.
constexpr std::string_view kInsert =
    "INSERT OR IGNORE INTO zorv_users (user_id, username, email, origin_email, origin_username) "
    "VALUES (?1,?2,?3,?4,?5)";
// Leaves author_name and user_group alone, so refreshing an existing user keeps both.
constexpr std::string_view kUpdateNames =
    "UPDATE zorv_users SET username = ?1, email = ?2, origin_email = ?3, origin_username = ?4 "
    "WHERE user_id = ?5";
constexpr std::string_view kGetInfo =
    "SELECT username, email, author_name, user_group FROM zorv_users WHERE user_id = ?1";
// The row must match both the user id and the stored origin_email, which this statement itself
// does not change.
constexpr std::string_view kUpdateInfo =
    "UPDATE zorv_users SET username = ?1, email = ?2, origin_username = ?3, "
    "origin_author_name = ?4, author_name = ?5 WHERE user_id = ?6 AND origin_email = ?7";
constexpr std::string_view kGetAccount =
    "SELECT username, author_name, email FROM zorv_users WHERE user_id = ?1";

constexpr Msg kRegisterFailed{"Impossible d'enregistrer l'utilisateur.", "Unable to register user."};
constexpr Msg kUpdateFailed{"Impossible de mettre à jour l'utilisateur.", "Unable to update user."};
constexpr Msg kUserNotFound{"Utilisateur non trouvé.", "User not found."};
constexpr Msg kInfoFailed{"Impossible de récupérer les informations utilisateur.",
                          "Unable to retrieve user information."};
constexpr Msg kUpdateInfoFailed{"Impossible de mettre à jour les informations utilisateur.",
                                "Unable to update user information."};
constexpr Msg kAccountNotFound{"Compte non trouvé.", "Account not found."};
constexpr Msg kAccountFailed{"Impossible de récupérer les informations du compte.",
                             "Unable to retrieve account information."};
}  // namespace

Result<std::string> upsert_user(db::Connection& c, const std::string& user_id,
                                const std::string& enc_username, const std::string& enc_email,
                                const std::string& email_digest, const std::string& username_digest,
                                bool en) {
  auto inserted =
      db::execute(c, kInsert, user_id, enc_username, enc_email, email_digest, username_digest);
  if (!inserted) return fail(AppError::internal(kRegisterFailed.str(en)));
  // A new user gives 1 and is done; a known one gives 0 and has names and digests overwritten.
  // Both paths return the same id.
  if (*inserted == 0) {
    auto updated =
        db::execute(c, kUpdateNames, enc_username, enc_email, email_digest, username_digest, user_id);
    if (!updated) return fail(AppError::internal(kUpdateFailed.str(en)));
  }
  return user_id;
}

Result<StoredUser> get_user_info(db::Connection& c, const std::string& user_id, bool en) {
  auto r = db::query_optional(
      c, kGetInfo,
      [](db::Row& row) {
        // The indexes follow the column order of kGetInfo, so change the two together. Only
        // author_name is read as optional.
        return StoredUser{row.text(0), row.text(1), row.opt_text(2), row.i64(3)};
      },
      user_id);
  if (!r) return fail(AppError::internal(kInfoFailed.str(en)));
  // The outer check caught a failed query; this one catches a query that worked but found no row.
  if (!*r) return fail(AppError::not_found(kUserNotFound.str(en)));
  return std::move(**r);
}

Result<bool> update_user_info(db::Connection& c, const std::string& user_id,
                              const std::string& enc_username, const std::string& enc_email,
                              const std::string& username_digest,
                              const std::string& author_digest, const std::string& enc_author,
                              const std::string& email_digest, bool en) {
  // Arguments bind by position to ?1 to ?7, an order that differs from the parameter list: the id
  // and the email digest come last, for the WHERE clause.
  auto n = db::execute(c, kUpdateInfo, enc_username, enc_email, username_digest, author_digest,
                       enc_author, user_id, email_digest);
  if (!n) return fail(AppError::internal(kUpdateInfoFailed.str(en)));
  // 1 changed row gives true; 0, from an unknown id or a digest that differs, gives false without
  // an error. SQLite counts matched rows even when the new values equal the old.
  return *n > 0;
}

// Reads the row as get_user_info does, but without the group and with its own messages; its lambda
// likewise depends on the column order of kGetAccount.
Result<Account> get_account(db::Connection& c, const std::string& user_id, bool en) {
  auto r = db::query_optional(
      c, kGetAccount,
      [](db::Row& row) { return Account{row.text(0), row.opt_text(1), row.text(2)}; }, user_id);
  if (!r) return fail(AppError::internal(kAccountFailed.str(en)));
  if (!*r) return fail(AppError::not_found(kAccountNotFound.str(en)));
  return std::move(**r);
}

}  // namespace pennox::domains::user::UserRepository
