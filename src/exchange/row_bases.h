// What synchronisation last exchanged of each row other than a text (its base: the row's exchange
// record as the service then held it, kept encrypted like the row's own fields), recorded by
// every path that puts rows on the service or takes them from there, beside the texts' bases.
// Rows are given by id (row id → row in its exchange form): which rows of a complete book or
// series are kept so is the field merge's business (sync/row_bases.h).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "db/sqlite/sqlite.h"
#include "exchange/gone_row_bases.h"

namespace pennox::exchange {

// A row's base as stored.
struct RowBase {
  nlohmann::json row;           // the row as last exchanged
  bool stale = false;           // of an earlier data generation (mark_row_bases_stale)
  std::optional<int64_t> time;  // the row's time as exchanged
};
// Row id → base. A base that no longer reads (sealed with another key) is no base: never listed.
using RowBases = std::unordered_map<std::string, RowBase>;

// Records every row of `rows` (row id → row) as exchanged as it stands there; with `only`, just
// the rows of those ids.
Result<bool> record_row_bases_by_id(db::Connection& c, const std::string& user_id,
                                    const nlohmann::json& rows, bool is_english,
                                    const std::unordered_set<std::string>* only = nullptr);
// The bases of the rows of `rows` (row id → row) that have one.
Result<RowBases> row_bases_by_id(db::Connection& c, const std::string& user_id,
                                 const nlohmann::json& rows, bool is_english);
// Every base of the user's.
Result<RowBases> all_row_bases(db::Connection& c, const std::string& user_id, bool is_english);
// A new data generation: every row base of the old one is kept but stale, until the row is next
// exchanged.
Result<bool> mark_row_bases_stale(db::Connection& c, const std::string& user_id, bool is_english);

}  // namespace pennox::exchange
