// The series synchronisation commands.
#pragma once

#include <string>
#include <vector>

#include "sync/apply/received_texts.h"
#include "sync/series_sync/records.h"
#include "frame/app_state.h"
#include "exchange/complete_series.h"
#include "exchange/series_sync_upload_payload.h"
#include "exchange/summaries.h"

namespace pennox::sync::series_sync {

Result<std::vector<exchange::SyncedSeries>> get_synced_series(frame::DbState& db,
                                                          frame::SessionState& session);
// upload_series_to_server and sync_series_to_server alike.
Result<exchange::CompleteSeries> get_complete_series(std::string series_id, frame::DbState& db,
                                                 frame::SessionState& session);
Result<bool> sync_save_series(exchange::CompleteSeries data, frame::DbState& db,
                              frame::SessionState& session);
// Rows taken from the service, merged as a book's (see book_sync::sync_book_to_client).
Result<nlohmann::json> sync_series_to_client(exchange::CompleteSeries data, frame::DbState& db,
                                             frame::SessionState& session);
// The service's side for a machine that sends no bases: every row by its time.
Result<bool> sync_series_rows_by_time(exchange::CompleteSeries data, frame::DbState& db,
                                      frame::SessionState& session);
// The service's side: a machine's rows with the bases of its notes (id -> digest or null).
// Answers false when a write changed no row, else the copies it kept ({"copies": ...}).
Result<nlohmann::json> sync_series_from_client(exchange::CompleteSeries data, nlohmann::json bases,
                                     frame::DbState& db, frame::SessionState& session);
Result<SeriesSyncUploadResult> series_sync_upload(exchange::SeriesSyncUploadPayload data,
                                                  frame::DbState& db, frame::SessionState& session);

}  // namespace pennox::sync::series_sync
