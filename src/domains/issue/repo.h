// SQL on book_issues. Values are stored and returned as given: names stay encrypted here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "exchange/plot_records.h"

namespace pennox::domains::issue {

// An issue's sync state: the name as stored (encrypted).
struct SyncedIssueRow {
  std::string issue_id;
  std::string book_id;
  std::string name;
  int64_t last_update = 0;
};

// An issue as the story tree reads it: the name as stored (encrypted).
struct IssueRow {
  std::string issue_id;
  std::string name;
};

}  // namespace pennox::domains::issue

namespace pennox::domains::issue::IssueRepository {

Result<bool> issue_exists(db::Connection& c, const std::string& user_id, const std::string& book_id,
                          const std::string& issue_id, bool is_english);
// Deletes by user and issue id; the book is not part of the condition.
Result<bool> delete_issue(db::Connection& c, const std::string& user_id,
                          const std::string& issue_id, bool is_english);
Result<bool> update_issue(db::Connection& c, const std::string& user_id, const std::string& book_id,
                          const std::string& issue_id, const std::string& name,
                          const std::string& hashed_issue_name, int64_t last_update,
                          bool is_english);
// Refuses a name digest already used in the same book of the user (Validation), then inserts.
Result<std::string> insert_issue(db::Connection& c, const std::string& issue_id,
                                 const std::string& user_id, const std::string& book_id,
                                 const std::string& name, const std::string& hashed_issue_name,
                                 int64_t last_update, bool is_english);
Result<std::vector<exchange::BookIssuesTable>> get_book_issues(db::Connection& c,
                                                           const std::string& user_id,
                                                           const std::string& book_id,
                                                           bool is_english);
// A received row, inserted as received, with no duplicate check.
Result<bool> insert_synced_issue(db::Connection& c, const std::string& issue_id,
                                 const std::string& author_id, const std::string& book_id,
                                 const std::string& name, const std::string& hashed_issue_name,
                                 int64_t last_update, bool is_english);
// Every issue of the user, of all books.
Result<std::vector<SyncedIssueRow>> get_synced_issues(db::Connection& c, const std::string& user_id,
                                                      bool is_english);
Result<std::vector<IssueRow>> get_issues(db::Connection& c, const std::string& user_id,
                                         const std::string& book_id, bool is_english);
// The row with that id whatever its owner: an empty list or one row.
Result<std::vector<exchange::BookIssuesTable>> get_complete_issue(db::Connection& c,
                                                              const std::string& issue_id,
                                                              bool is_english);

}  // namespace pennox::domains::issue::IssueRepository
