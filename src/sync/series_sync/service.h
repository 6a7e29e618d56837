// Series synchronisation: the sync-state tree of the user's series, the complete series for the
// server (decrypted), the writing of a received series (encrypted) and the push of one edited
// field of a series-linked book element to its series element and every book element linked to it.
// Everything works on the connection handed in: no state outside the call.
#pragma once

#include <string>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "sync/apply/received_texts.h"
#include "sync/series_sync/records.h"
#include "exchange/complete_series.h"
#include "exchange/series_sync_upload_payload.h"
#include "exchange/summaries.h"

namespace pennox::sync::series_sync::SeriesSyncService {

Result<std::vector<exchange::SyncedSeries>> get_synced_series(db::Connection& c,
                                                          const std::string& user_id,
                                                          bool is_english);

// `with_notes` false: without the series' notes and note tags (the rows that merge field by field
// and the series' own rows only).
Result<exchange::CompleteSeries> get_complete_series(db::Connection& c, const std::string& user_id,
                                                 const std::string& series_id, bool is_english,
                                                 bool with_notes = true);

// Every row by its insert-or-update, in one savepoint: a failure leaves nothing written.
Result<bool> sync_save_series(db::Connection& c, const std::string& user_id,
                              const exchange::CompleteSeries& data, bool is_english);

// A stored row is updated, another inserted, in one savepoint; false (with the rows before kept)
// when a write changed no row.
// The series' notes meet the stored ones as `bases` says (see apply::TextBases).
Result<bool> sync_series_to_client(db::Connection& c, const std::string& user_id,
                                   const exchange::CompleteSeries& data, bool is_english,
                                   const apply::TextBases& bases);

Result<SeriesSyncUploadResult> series_sync_upload(db::Connection& c, const std::string& user_id,
                                                  const exchange::SeriesSyncUploadPayload& payload,
                                                  bool is_english);

}  // namespace pennox::sync::series_sync::SeriesSyncService
