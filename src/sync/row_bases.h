// What synchronisation last exchanged of each row other than a text (its base: the row's exchange
// record as the service then held it, kept encrypted like the row's own fields), recorded by
// every path that puts rows on the service or takes them from there, beside the texts' bases.
// A received row is merged field by field against it (row_merge.h).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "db/sqlite/sqlite.h"
#include "exchange/gone_row_bases.h"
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
// A new data generation: every row base of the old one is kept but stale (row_merge.h), until the
// row is next exchanged.
Result<bool> mark_row_bases_stale(db::Connection& c, const std::string& user_id, bool is_english);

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
// and this store's bases.
Result<MergedRows> merge_received_rows(db::Connection& c, const std::string& user_id, RowSide side,
                                       nlohmann::json received, const nlohmann::json& stored,
                                       bool is_english);

}  // namespace pennox::sync
