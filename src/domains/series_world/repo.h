// SQL on series_worlds and series_world_elements. Values are written and returned as given:
// names and texts stay encrypted here. A world goes only with its series (schema cascade).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "exchange/series_world_records.h"

namespace pennox::domains::series_world {

using OptText = std::optional<std::string>;

// One row of the joined world list: a world with one of its elements, or with none (the four
// element fields absent).
struct SeriesWorldListRow {
  std::string world_id;
  std::string world_name;
  OptText history;
  OptText politics;
  OptText economy;
  OptText religion;
  OptText languages;
  OptText element_id;
  OptText element_name;
  OptText element_description;
  std::optional<int64_t> element_type;
};

// A row of the sync-state listings: id, parent id (series of a world, world of an element),
// stored name, time.
struct SyncedSeriesWorldRow {
  std::string id;
  std::string parent_id;
  std::string name;
  int64_t last_update = 0;
};

}  // namespace pennox::domains::series_world

namespace pennox::domains::series_world::SeriesWorldRepository {

// ---- the commands' operations ----
Result<std::vector<SeriesWorldListRow>> get_worlds_with_elements(db::Connection& c,
                                                                 const std::string& user_id,
                                                                 const std::string& series_id,
                                                                 bool is_english);
// Whether the user has a world of that digest in that series.
Result<bool> world_name_exists(db::Connection& c, const std::string& user_id,
                               const std::string& series_id, const std::string& hashed_name,
                               bool is_english);
// A new world, its five texts NULL; answers its id.
Result<std::string> insert_world(db::Connection& c, const std::string& world_id,
                                 const std::string& user_id, const std::string& series_id,
                                 const std::string& name, const std::string& hashed_name,
                                 int64_t last_update, bool is_english);
// Name, digest and the five texts (absent clears) of the user's world; false when none.
Result<bool> update_world(db::Connection& c, const std::string& user_id,
                          const std::string& world_id, const std::string& name,
                          const std::string& hashed_name, const OptText& history,
                          const OptText& politics, const OptText& economy, const OptText& religion,
                          const OptText& languages, int64_t last_update, bool is_english);
Result<std::string> insert_element(db::Connection& c, const std::string& element_id,
                                   const std::string& world_id, const std::string& user_id,
                                   int64_t element_type, const std::string& name,
                                   const std::string& original_name, const OptText& description,
                                   int64_t last_update, bool is_english);
Result<bool> delete_element(db::Connection& c, const std::string& user_id,
                            const std::string& element_id, bool is_english);

// ---- synchronisation ----
Result<bool> world_exists(db::Connection& c, const std::string& user_id,
                          const std::string& world_id, bool is_english);
// Insert, or overwrite name, digest, texts and time of the row with that id, whoever owns it.
Result<bool> upsert_world_for_sync(db::Connection& c, const std::string& world_id,
                                   const std::string& series_id, const std::string& user_id,
                                   const std::string& name, const std::string& hashed_name,
                                   const OptText& history, const OptText& politics,
                                   const OptText& economy, const OptText& religion,
                                   const OptText& languages, int64_t last_update, bool is_english);
// Name, texts and time of the user's world; the digest and the series stay.
Result<bool> update_world_for_sync(db::Connection& c, const std::string& world_id,
                                   const std::string& user_id, const std::string& name,
                                   const OptText& history, const OptText& politics,
                                   const OptText& economy, const OptText& religion,
                                   const OptText& languages, int64_t last_update, bool is_english);
Result<std::vector<exchange::SeriesWorldsTable>> get_worlds_by_series(db::Connection& c,
                                                                  const std::string& user_id,
                                                                  const std::string& series_id,
                                                                  bool is_english);
Result<std::vector<SyncedSeriesWorldRow>> get_synced_worlds(db::Connection& c,
                                                            const std::string& user_id,
                                                            bool is_english);
Result<bool> element_exists(db::Connection& c, const std::string& user_id,
                            const std::string& element_id, bool is_english);
Result<bool> upsert_element_for_sync(db::Connection& c, const std::string& element_id,
                                     const std::string& world_id, const std::string& user_id,
                                     int64_t element_type, const std::string& name,
                                     const std::string& original_name, const OptText& description,
                                     int64_t last_update, bool is_english);
// Name, description (absent clears) and time; type, digest and world stay.
Result<bool> update_element_for_sync(db::Connection& c, const std::string& element_id,
                                     const std::string& user_id, const std::string& name,
                                     const OptText& description, int64_t last_update,
                                     bool is_english);
Result<std::vector<SyncedSeriesWorldRow>> get_synced_elements(db::Connection& c,
                                                              const std::string& user_id,
                                                              bool is_english);
// The elements of the series' worlds, filtered on the world's series and user.
Result<std::vector<exchange::SeriesWorldElementsTable>> get_elements_by_series(
    db::Connection& c, const std::string& user_id, const std::string& series_id, bool is_english);

}  // namespace pennox::domains::series_world::SeriesWorldRepository
