// The bodies of the world commands.
#pragma once

#include <string>

#include "domains/world/records.h"
#include "frame/app_state.h"

namespace pennox::domains::world {

using frame::DbState;
using frame::SessionState;

Result<WorldListResult> get_worlds(GetWorldsData data, DbState& db, SessionState& session);
Result<std::string> add_world(AddWorldData data, DbState& db, SessionState& session);
Result<std::string> add_world_element(AddWorldElementData data, DbState& db, SessionState& session);
Result<bool> update_world(UpdateWorldDataCmd data, DbState& db, SessionState& session);
// Records the deletion in the same step; removing nothing records none.
Result<bool> remove_world_element(RemoveWorldElementData data, DbState& db, SessionState& session);

}  // namespace pennox::domains::world
