#include "domains/user/service.h"

#include "domains/user/repo.h"
#include "helpers/credentials.h"
#include "helpers/crypto.h"

namespace pennox::domains::user::UserService {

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
  if (stored.author_name && !stored.author_name->empty())
    info.author_name = TRY(helpers::decrypt_field(*stored.author_name, key));
  info.group_id = stored.user_group;
  return info;
}

Result<bool> update_user_info(db::Connection& c, const std::string& key,
                              const std::string& user_id, const std::string& username,
                              const std::string& email,
                              const std::optional<std::string>& author_name, bool en) {
  std::string enc_username = TRY(helpers::encrypt_field(username, key));
  std::string enc_email = TRY(helpers::encrypt_field(email, key));
  std::string email_digest = helpers::hash_name(email);
  std::string username_digest = helpers::hash_name(username);
  std::string enc_author, author_digest;
  if (author_name) {
    enc_author = TRY(helpers::encrypt_field(*author_name, key));
    author_digest = helpers::hash_name(*author_name);
  }
  return UserRepository::update_user_info(c, user_id, enc_username, enc_email, username_digest,
                                          author_digest, enc_author, email_digest, en);
}

}  // namespace pennox::domains::user::UserService
