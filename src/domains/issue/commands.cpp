/*
 * Runs the add and remove commands for issues on the session's user database. Adding goes through
 * IssueService, which encrypts the name; removing needs no cipher, so it calls the repository
 * directly, wrapped in delete_recorded.
 */
#include "domains/issue/commands.h"

#include "domains/issue/repo.h"
#include "domains/issue/service.h"
#include "deletions/repo.h"
#include "frame/user_db.h"
#include "helpers/time_util.h"

namespace pennox::domains::issue {

Result<std::string> add_issue(AddIssueData data, frame::DbState& db, frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return IssueService::add_issue(u.conn, u.user_id, data.book_id, data.name, u.is_english,
                                   data.issue_id);
  });
}

Result<bool> remove_issue(RemoveIssueData data, frame::DbState& db, frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    deletions::Deletion d{"book_issues", data.issue_id, data.book_id, helpers::ordered_time(data.deleted_at)};
    // The delete is passed as a callback, so delete_recorded decides when it runs and sees whether
    // a row went.
    return deletions::delete_recorded(u.conn, u.user_id, d, u.is_english, [&] {
      return IssueRepository::delete_issue(u.conn, u.user_id, data.issue_id, u.is_english);
    });
  });
}

}  // namespace pennox::domains::issue
