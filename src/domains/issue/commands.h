// The bodies of the commands that add and remove a book's issues.
#pragma once

#include <string>

#include "domains/issue/records.h"
#include "frame/app_state.h"

namespace pennox::domains::issue {

Result<std::string> add_issue(AddIssueData data, frame::DbState& db, frame::SessionState& session);
// Removes the issue and records its deletion, both or neither; false when there was none.
Result<bool> remove_issue(RemoveIssueData data, frame::DbState& db, frame::SessionState& session);

}  // namespace pennox::domains::issue
