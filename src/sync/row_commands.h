// The commands of the rows' bases: what the driver sends with rows going to the service, and
// what it records once rows were sent or taken whole.
#pragma once

#include <nlohmann/json.hpp>

#include "frame/app_state.h"
#include "helpers/error.h"

namespace pennox::sync {

// The bases of the mergeable rows of `data` (a complete book or series): row id → row.
Result<nlohmann::json> get_row_bases(nlohmann::json data, frame::DbState& db,
                                     frame::SessionState& session);
// Records the mergeable rows of `data` as exchanged as they stand there; with "onlyRows" (ids),
// only those.
Result<bool> record_synced_rows(nlohmann::json data, frame::DbState& db,
                                frame::SessionState& session);

}  // namespace pennox::sync
