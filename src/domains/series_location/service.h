// Series locations: new rows with fresh ids, encrypted names and descriptions and name digests;
// the decrypted tree of a series; the deletes used by series synchronisation, each recorded
// together with its deletion.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "domains/series_location/records.h"

namespace pennox::domains::series_location::SeriesLocationService {

Result<std::string> add_location(db::Connection& c, const std::string& user_id,
                                 const std::string& series_id, const std::string& name,
                                 bool is_english);
// A description that is given is stored encrypted, the empty one too; none is stored as NULL.
Result<std::string> add_element(db::Connection& c, const std::string& user_id,
                                const std::string& location_id, const std::string& name,
                                bool is_english, const std::optional<std::string>& description);
Result<std::string> add_sub_element(db::Connection& c, const std::string& user_id,
                                    const std::string& element_id, const std::string& name,
                                    bool is_english, const std::optional<std::string>& description);
// Names and descriptions of whole sections edited in place, in one savepoint; answers how many
// sections were the user's (rows of other users or series are left alone).
Result<int64_t> update_locations(db::Connection& c, const std::string& user_id,
                                 const std::vector<SeriesLocationProps>& sections, bool is_english);
// Every level in the store's order; an empty stored text lists as "" without decryption.
Result<std::vector<SeriesLocationProps>> get_location_list(db::Connection& c,
                                                           const std::string& user_id,
                                                           const std::string& series_id,
                                                           bool is_english);
// The row with its descendants, and its deletion record ("series_locations" /
// "series_location_elements"), in one savepoint. False when the user has no such row.
Result<bool> delete_location(db::Connection& c, const std::string& user_id,
                             const std::string& location_id, int64_t deleted_at, bool is_english);
Result<bool> delete_element(db::Connection& c, const std::string& user_id,
                            const std::string& element_id, int64_t deleted_at, bool is_english);
// The same for a sub-element ("series_location_sub_elements").
Result<bool> delete_sub_element(db::Connection& c, const std::string& user_id,
                                const std::string& sub_element_id, int64_t deleted_at,
                                bool is_english);

}  // namespace pennox::domains::series_location::SeriesLocationService
