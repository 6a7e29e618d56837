// Series worlds: new worlds (one name per series) and elements with fresh ids, encrypted names and
// texts and name digests; a world rewritten whole; the decrypted worlds of a series with their
// elements sorted by type code (0 to 11; other codes are stored but listed nowhere); the element
// delete with its deletion record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "domains/series_world/records.h"

namespace pennox::domains::series_world::SeriesWorldService {

// Refuses a name whose digest a world of the series already has (before the key is read).
Result<std::string> add_world(db::Connection& c, const std::string& user_id,
                              const std::string& series_id, const std::string& name,
                              bool is_english);
// Every text rewritten: an absent one clears its column. False when the user has no such world.
Result<bool> update_world(db::Connection& c, const std::string& user_id,
                          const std::string& world_id, const SeriesWorldUpdateProps& world,
                          bool is_english);
// Worlds in the order of their first row, each list in row order.
Result<std::vector<SeriesWorldProps>> get_world_list(db::Connection& c, const std::string& user_id,
                                                     const std::string& series_id, bool is_english);
Result<std::string> add_element(db::Connection& c, const std::string& user_id,
                                const std::string& world_id, int64_t element_type,
                                const std::string& name,
                                const std::optional<std::string>& description, bool is_english);
// The element and its deletion record ("series_world_elements"), in one savepoint.
Result<bool> delete_element(db::Connection& c, const std::string& user_id,
                            const std::string& element_id, int64_t deleted_at, bool is_english);

}  // namespace pennox::domains::series_world::SeriesWorldService
