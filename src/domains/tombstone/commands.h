// The deletion-record commands.
#pragma once

#include <vector>

#include "domains/tombstone/records.h"
#include "lib/app_state.h"

namespace pennox::domains::tombstone {

// The outcome is either the records or an error, so check the Result before using the vector.
Result<std::vector<Tombstone>> get_tombstones_since(int64_t since, lib::DbState& db,
                                                    lib::SessionState& session);

}  // namespace pennox::domains::tombstone
