// The series synchronisation commands.
#pragma once

#include <string>
#include <vector>

#include "domains/series_sync/records.h"
#include "lib/app_state.h"
#include "sync/complete_series.h"
#include "sync/series_sync_upload_payload.h"
#include "sync/summaries.h"

namespace pennox::domains::series_sync {

// A tree of ids, names and times per series, enough to compare two stores without the full rows.
Result<std::vector<sync::SyncedSeries>> get_synced_series(lib::DbState& db,
                                                          lib::SessionState& session);
// upload_series_to_server and sync_series_to_server alike.
Result<sync::CompleteSeries> get_complete_series(std::string series_id, lib::DbState& db,
                                                 lib::SessionState& session);
// Writes each received row by insert-or-update; a write that changes no row does not stop it.
Result<bool> sync_save_series(sync::CompleteSeries data, lib::DbState& db,
                              lib::SessionState& session);
// Updates rows the user already has and inserts the others; false once a write changes no row.
Result<bool> sync_series_to_client(sync::CompleteSeries data, lib::DbState& db,
                                   lib::SessionState& session);
// Pushes one field of a linked element.
Result<SeriesSyncUploadResult> series_sync_upload(sync::SeriesSyncUploadPayload data,
                                                  lib::DbState& db, lib::SessionState& session);

}  // namespace pennox::domains::series_sync
