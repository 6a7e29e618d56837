// The per-author exchange state of this machine (see records.h), read and moved by the front end's
// synchronisation engine around each exchange.
#pragma once

#include "domains/sync_state/records.h"
#include "frame/app_state.h"

namespace pennox::domains::sync_state {

Result<SyncState> get_sync_state(frame::DbState& db, frame::SessionState& session);

// A new clock offset is used at once and kept; when it moved, stamps written ahead of the
// corrected time are brought back to it. Answers true.
Result<bool> set_sync_state(SetSyncStateData data, frame::DbState& db, frame::SessionState& session);

// The service's data generation, as the service handed it over (an exchange's answer, rows it
// handed out): bases recorded under another one are all marked stale.
Status take_bases_generation(db::Connection& c, const std::string& user_id,
                             const std::string& generation, bool is_english);

// The deletion records not yet known to be on the service (with `all`, every record, for a service
// that announced a new data generation), and the batch to confirm with set_sync_state once the
// service answered: a record made or renewed meanwhile stays pending.
Result<PendingTombstones> get_pending_tombstones(bool all, frame::DbState& db,
                                                 frame::SessionState& session);

// Loads the signed-in author's offset into the time base in scope (0 and unlearnt when the store
// has none): the store was just opened for this author.
Status load_clock_offset(db::Connection& c, const std::string& user_id, bool is_english);

}  // namespace pennox::domains::sync_state
