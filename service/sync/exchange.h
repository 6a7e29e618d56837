// The rules of the synchronisation exchange that sit between the driver and the back end's own
// commands: which deletion records each side accepts and in which form, how far back records are
// answered, which received rows may overwrite stored ones, and which rows a series answer holds.
// Pure functions of JSON values, so they are tested without a server.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>

#include "sync/tombstone/service.h"

namespace pennox::service::sync_exchange {

// The appliers' own sides: the names each accepts are theirs.
using Side = sync::tombstone::TombstoneService::Side;

// Records are answered by when the service received them, from a day before the client's time
// (all of them for 0): applying is idempotent, and a device whose clock is behind still gets them.
inline constexpr int64_t kRecordMargin = 24 * 60 * 60;
int64_t records_since(int64_t client_time);

// Deletion records in the form this side's applier accepts, both ways (the client's records
// before the service applies them, the service's own before a client does): only the names the
// side accepts; the series forms translated ("book_series" → "zorv_series"; a "series_books"
// record names the series in book_id and the bare book in entity_id, where local deletes write
// "{seriesId}_{bookId}"); book_id filled where the record tells it (a book's own record); times
// in whole seconds. Anything that is not a readable record is dropped.
nlohmann::json applier_records(Side side, const nlohmann::json& records);

// Whether a book-side record lacks its book id (a book's own record never does).
bool lacks_book_id(const nlohmann::json& record);

// Book-side records with their book id filled from the service's own book summaries (the
// SyncedBook list) where a record lacks it and the summaries hold its row: an incident or a
// chapter record without one deletes nothing.
nlohmann::json with_book_ids(nlohmann::json records, const nlohmann::json& books);

// `incoming` (a complete book or series, or deletion records in the applier's form) with every
// row time later than `limit` replaced by `now`: the service never stores a time from a clock
// running ahead of its own, whichever machine sent it.
nlohmann::json without_future_times(Side side, nlohmann::json incoming, int64_t limit, int64_t now);
nlohmann::json records_without_future_times(nlohmann::json records, int64_t limit, int64_t now);

// `incoming` (a complete book or series) without the rows whose stored copy in `stored` (the
// same record kind, as the store holds it) is strictly newer by last update; with `texts_by_base`
// a book's chapter versions and notes are all kept (they meet the stored ones by their bases).
nlohmann::json not_older_rows(Side side, nlohmann::json incoming, const nlohmann::json& stored,
                              bool texts_by_base = false);

// The comparison record (the ids of each list, as the front end's compare names them) of the
// rows of `incoming` (a complete book) that not_older_rows meets with stored ones: enough for
// the store to answer only those rows instead of the whole book. With `texts_by_base` the
// chapter versions and notes are left out (they are not met by time).
nlohmann::json book_rows_to_meet(const nlohmann::json& incoming, bool texts_by_base);

// The complete series `complete` reduced to the series row and the rows that the comparison
// record `listed` names.
nlohmann::json listed_series_rows(nlohmann::json complete, const nlohmann::json& listed);

}  // namespace pennox::service::sync_exchange
