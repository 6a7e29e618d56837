// The bodies of the commands that add and remove a book's issues.
#pragma once

#include <string>

#include "domains/issue/records.h"
#include "lib/app_state.h"

namespace pennox::domains::issue {

Result<std::string> add_issue(AddIssueData data, lib::DbState& db, lib::SessionState& session);
// Removes the issue and records its deletion, both or neither; false when there was none.
Result<bool> remove_issue(RemoveIssueData data, lib::DbState& db, lib::SessionState& session);

}  // namespace pennox::domains::issue
