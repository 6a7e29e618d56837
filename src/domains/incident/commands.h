// The bodies of the commands that add and remove a book's incidents.
#pragma once

#include <string>

#include "domains/incident/records.h"
#include "frame/app_state.h"

namespace pennox::domains::incident {

Result<std::string> add_incident(AddIncidentData data, frame::DbState& db, frame::SessionState& session);
// Removes the incident of that book and records its deletion, both or neither; false when there
// was none.
Result<bool> remove_incident(RemoveIncidentData data, frame::DbState& db, frame::SessionState& session);

}  // namespace pennox::domains::incident
