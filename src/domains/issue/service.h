// Issues around their repository: the name encrypted and digested on the way in, decrypted for
// the story tree on the way out.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "domains/issue/records.h"

namespace pennox::domains::issue::IssueService {

// Adds an issue under the given id (or a new UUID) and answers that id; a name whose digest the
// book already has is refused.
Result<std::string> add_issue(db::Connection& c, const std::string& user_id,
                              const std::string& book_id, const std::string& name, bool is_english,
                              const std::optional<std::string>& issue_id);

// The book's issues with their clear names, in the store's order.
Result<std::vector<IssueProps>> get_issues(db::Connection& c, const std::string& user_id,
                                           const std::string& book_id, bool is_english);

}  // namespace pennox::domains::issue::IssueService
