// The deletion-record commands.
#pragma once

#include <vector>

#include "deletions/records.h"
#include "frame/app_state.h"
#include "sync/tombstone/service.h"

namespace pennox::sync::tombstone {

Result<std::vector<deletions::Tombstone>> get_tombstones_since(int64_t since, frame::DbState& db,
                                                    frame::SessionState& session);

// The received deletion records of the book list and of the series list; answer the copies kept.
Result<TombstoneService::AppliedDeletions> apply_book_tombstones(std::vector<deletions::TombstoneInput> tombstones,
                                             frame::DbState& db, frame::SessionState& session);
Result<TombstoneService::AppliedDeletions> apply_series_tombstones(std::vector<deletions::TombstoneInput> tombstones,
                                               frame::DbState& db, frame::SessionState& session);

}  // namespace pennox::sync::tombstone
