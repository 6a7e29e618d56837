// The bodies of the commands that add and remove a book's incidents.
#pragma once

#include <string>

#include "domains/incident/records.h"
#include "lib/app_state.h"

namespace pennox::domains::incident {

Result<std::string> add_incident(AddIncidentData data, lib::DbState& db, lib::SessionState& session);
// Removes the incident of that book and records its deletion, both or neither; false when there
// was none.
Result<bool> remove_incident(RemoveIncidentData data, lib::DbState& db, lib::SessionState& session);

}  // namespace pennox::domains::incident
