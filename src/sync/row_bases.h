// The rows' bases (exchange/row_bases.h) of the rows of a complete book or series that merge
// field by field: recorded and read for whole complete books or series, shown in the summaries,
// and met by a received row's merge (row_merge.h).
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "db/sqlite/sqlite.h"
#include "exchange/row_bases.h"
#include "exchange/summaries.h"
#include "sync/row_merge.h"

namespace pennox::sync {

// Records every mergeable row of `complete` (a complete book or series, in its exchange form) as
// exchanged as it stands there; with `only`, just the rows of those ids.
Result<bool> record_row_bases(db::Connection& c, const std::string& user_id,
                              const nlohmann::json& complete, bool is_english,
                              const std::unordered_set<std::string>* only = nullptr);
// The bases of the mergeable rows of `complete`: row id → row, for those that have one (a stale
// one carrying kStaleBaseKey).
Result<nlohmann::json> row_bases_of(db::Connection& c, const std::string& user_id,
                                    const nlohmann::json& complete, bool is_english);

// Row id → digest (row_digests of the rows as this store exchanges them).
using RowDigests = std::unordered_map<std::string, std::string>;

// Sets on every row of the summaries that merges field by field its digest, and on a row this
// store holds a base of, the base's digest and `changed` (its time no longer the base's, for a
// driver that still compares times: two machines may change one row within the same second).
Result<bool> mark_rows(db::Connection& c, const std::string& user_id,
                       std::vector<exchange::SyncedBook>& books, const RowDigests& digests,
                       bool is_english);
Result<bool> mark_rows(db::Connection& c, const std::string& user_id,
                       std::vector<exchange::SyncedSeries>& series, const RowDigests& digests,
                       bool is_english);

// `received` merged against `stored` (this store's rows of the same book or series, same form)
// and this store's bases; `set_since`, what the service said was set in its rows since its
// restore (row id → entry, as merge_rows takes it).
Result<MergedRows> merge_received_rows(db::Connection& c, const std::string& user_id, RowSide side,
                                       nlohmann::json received, const nlohmann::json& stored,
                                       const nlohmann::json& set_since, bool is_english);

}  // namespace pennox::sync
