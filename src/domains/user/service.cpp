/*
 * Keeps the user's name, email and author name encrypted in the library and turns them back into
 * clear text for callers. Writes encrypt a value with the user's key, hash the clear text beside
 * it and hand both to UserRepository; reads fetch the row first and decrypt it after. A second
 * group of functions samples encrypted fields from several tables, to tell whether the library
 * holds encrypted data and whether a given key decrypts it.
 */
#include "domains/user/service.h"

#include <string_view>
#include <vector>

#include "domains/user/repo.h"
#include "helpers/credentials.h"
#include "helpers/crypto.h"

namespace pennox::domains::user::UserService {

namespace {

// Fixed statements: a table may be missing in an old file.
constexpr std::string_view kTableExists =
    "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1";
struct SampleSource {
  std::string_view table;
  std::string_view sql;
};
// The table name is kept beside its query so that the table can be looked up first: a SELECT on a
// missing table is an error in SQLite. LIKE skips NULLs and values without a colon; five queries
// of at most 3 rows give at most 15 samples.
constexpr SampleSource kSampleSources[] = {
    {"zorv_books", "SELECT title FROM zorv_books WHERE title LIKE '%:%' LIMIT 3"},
    {"book_chapters", "SELECT title FROM book_chapters WHERE title LIKE '%:%' LIMIT 3"},
    {"book_series", "SELECT name FROM book_series WHERE name LIKE '%:%' LIMIT 3"},
    {"book_characters",
     "SELECT first_name FROM book_characters WHERE first_name LIKE '%:%' LIMIT 3"},
    {"notes", "SELECT title FROM notes WHERE title LIKE '%:%' LIMIT 3"},
};

Result<std::vector<std::string>> encrypted_samples(db::Connection& c) {
  std::vector<std::string> samples;
  for (const auto& source : kSampleSources) {
    if (!TRY(db::exists(c, kTableExists, source.table))) continue;
    auto found = TRY(db::query_all(c, source.sql, [](db::Row& r) { return r.text(0); }));
    for (auto& f : found) samples.push_back(std::move(f));
  }
  return samples;
}

}  // namespace

Result<bool> holds_encrypted_data(db::Connection& c) {
  return !TRY(encrypted_samples(c)).empty();
}

// Without an integrity check a wrong key shows only as fields that do not decrypt; a few
// samples make a wrong key that passes them all vanishingly unlikely.
Result<bool> key_opens_library(db::Connection& c, std::string_view key_material) {
  // A field that does not decrypt is an answer, so it gives false, while a failure to read the
  // samples is returned as an error.
  for (const auto& s : TRY(encrypted_samples(c)))
    if (!helpers::decrypt_field(s, key_material)) return false;
  return true;
}

// If reading the key or encrypting fails, TRY returns before the upsert, so nothing is written.
Result<std::string> sync_user(db::Connection& c, const std::string& user_id,
                              const std::string& username, const std::string& email, bool en) {
  std::string key = TRY(helpers::read_user_encryption_key(user_id));
  std::string enc_username = TRY(helpers::encrypt_field(username, key));
  std::string enc_email = TRY(helpers::encrypt_field(email, key));
  std::string email_digest = helpers::hash_name(email);
  std::string username_digest = helpers::hash_name(username);
  return UserRepository::upsert_user(c, user_id, enc_username, enc_email, email_digest,
                                     username_digest, en);
}

Result<UserInfo> get_user_info(db::Connection& c, const std::string& user_id, bool en) {
  auto stored = TRY(UserRepository::get_user_info(c, user_id, en));
  std::string key = TRY(helpers::read_user_encryption_key(user_id));
  UserInfo info;
  info.id = user_id;
  info.username = TRY(helpers::decrypt_field(stored.username, key));
  info.email = TRY(helpers::decrypt_field(stored.email, key));
  // An empty stored author name counts as none: it is not passed to decrypt_field, which could
  // turn it into an error for the whole record.
  if (stored.author_name && !stored.author_name->empty())
    info.author_name = TRY(helpers::decrypt_field(*stored.author_name, key));
  info.group_id = stored.user_group;
  return info;
}

// Encrypts with the key the caller passes, where sync_user reads it by user id.
Result<bool> update_user_info(db::Connection& c, const std::string& key,
                              const std::string& user_id, const std::string& username,
                              const std::string& email,
                              const std::optional<std::string>& author_name, bool en) {
  std::string enc_username = TRY(helpers::encrypt_field(username, key));
  std::string enc_email = TRY(helpers::encrypt_field(email, key));
  std::string email_digest = helpers::hash_name(email);
  std::string username_digest = helpers::hash_name(username);
  // Both stay empty when no author name is given; a given but empty name is still encrypted and
  // hashed.
  std::string enc_author, author_digest;
  if (author_name) {
    enc_author = TRY(helpers::encrypt_field(*author_name, key));
    author_digest = helpers::hash_name(*author_name);
  }
  return UserRepository::update_user_info(c, user_id, enc_username, enc_email, username_digest,
                                          author_digest, enc_author, email_digest, en);
}

}  // namespace pennox::domains::user::UserService
