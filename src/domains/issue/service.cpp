/*
 * Turns clear issue names into ciphertext and digest for storage, and stored names back into clear
 * ones for display. Both directions build a cipher for the user, and TRY ends the call at the
 * first step that fails, so nothing is inserted unless encryption and the id have succeeded.
 */
#include "domains/issue/service.h"

#include "domains/issue/repo.h"
#include "helpers/crypto.h"
#include "helpers/field_cipher.h"
#include "helpers/ids.h"
#include "helpers/time_util.h"

namespace pennox::domains::issue::IssueService {

Result<std::string> add_issue(db::Connection& c, const std::string& user_id,
                              const std::string& book_id, const std::string& name, bool en,
                              const std::optional<std::string>& issue_id) {
  auto cipher = TRY(helpers::FieldCipher::for_user(user_id));
  std::string encrypted = TRY(cipher.encrypt(name));
  // Hashed from the clear name: insert_issue compares this digest to refuse a name the book
  // already has.
  std::string digest = helpers::hash_name(name);
  std::string id = TRY(helpers::id_or_new_uuid(issue_id, en));
  int64_t now = helpers::now_unix();
  return IssueRepository::insert_issue(c, id, user_id, book_id, encrypted, digest, now, en);
}

Result<std::vector<IssueProps>> get_issues(db::Connection& c, const std::string& user_id,
                                           const std::string& book_id, bool en) {
  auto rows = TRY(IssueRepository::get_issues(c, user_id, book_id, en));
  auto cipher = TRY(helpers::FieldCipher::for_user(user_id));
  std::vector<IssueProps> out;
  out.reserve(rows.size());
  for (auto& row : rows) {
    // One name that fails to decrypt fails the whole list. The id is moved out of the row just
    // after, which is why rows is iterated by non-const reference.
    std::string name = TRY(cipher.decrypt(row.name));
    out.push_back({std::move(row.issue_id), std::move(name)});
  }
  return out;
}

}  // namespace pennox::domains::issue::IssueService
