// SQL on the series location tree (series_locations, series_location_elements,
// series_location_sub_elements). Values are written and returned as given: names and
// descriptions stay encrypted here. The schema's cascades remove a location's or an element's
// descendants; the schema's foreign keys refuse a child whose parent is not stored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "exchange/series_location_records.h"

namespace pennox::domains::series_location {

struct SeriesLocationRow {
  std::string id;
  std::string name;
};

// description is "" when the column is NULL.
struct SeriesLocationElementRow {
  std::string id;
  std::string location_id;
  std::string name;
  std::string description;
};

struct SeriesLocationSubElementRow {
  std::string id;
  std::string element_id;
  std::string name;
  std::string description;
};

// Rows of the sync-state listings: id, parent id, stored name, time.
struct SyncedSeriesLocationRow {
  std::string id;
  std::string series_id;
  std::string name;
  int64_t last_update = 0;
};

struct SyncedSeriesLocationElementRow {
  std::string id;
  std::string location_id;
  std::string name;
  int64_t last_update = 0;
};

struct SyncedSeriesLocationSubElementRow {
  std::string id;
  std::string element_id;
  std::string name;
  int64_t last_update = 0;
};

}  // namespace pennox::domains::series_location

namespace pennox::domains::series_location::SeriesLocationRepository {

using OptText = std::optional<std::string>;

// ---- the commands' operations ----
Result<std::string> insert_location(db::Connection& c, const std::string& id,
                                    const std::string& series_id, const std::string& user_id,
                                    const std::string& name, const std::string& name_digest,
                                    int64_t last_update, bool is_english);
Result<std::string> insert_element(db::Connection& c, const std::string& id,
                                   const std::string& location_id, const std::string& user_id,
                                   const std::string& name, const std::string& name_digest,
                                   const OptText& description, int64_t last_update,
                                   bool is_english);
Result<std::string> insert_sub_element(db::Connection& c, const std::string& id,
                                       const std::string& element_id, const std::string& user_id,
                                       const std::string& name, const std::string& name_digest,
                                       const OptText& description, int64_t last_update,
                                       bool is_english);
// Name (and description) of one row in place; false when the user has no such row.
Result<bool> update_location(db::Connection& c, const std::string& user_id, const std::string& id,
                             const std::string& name, const std::string& name_digest,
                             int64_t last_update, bool is_english);
Result<bool> update_element(db::Connection& c, const std::string& user_id, const std::string& id,
                            const std::string& name, const std::string& name_digest,
                            const OptText& description, int64_t last_update, bool is_english);
Result<bool> update_sub_element(db::Connection& c, const std::string& user_id,
                                const std::string& id, const std::string& name,
                                const std::string& name_digest, const OptText& description,
                                int64_t last_update, bool is_english);
Result<std::vector<SeriesLocationRow>> list_locations_of_series(db::Connection& c,
                                                                const std::string& user_id,
                                                                const std::string& series_id,
                                                                bool is_english);
Result<std::vector<SeriesLocationElementRow>> list_elements_of_location(
    db::Connection& c, const std::string& user_id, const std::string& location_id, bool is_english);
Result<std::vector<SeriesLocationSubElementRow>> list_sub_elements_of_element(
    db::Connection& c, const std::string& user_id, const std::string& element_id, bool is_english);
// The user's elements and sub-elements of all locations of one series at once, found through
// their parents (one query each, whatever the size of the tree); failures carry the messages of
// the per-parent listings above.
Result<std::vector<SeriesLocationElementRow>> list_elements_of_series(db::Connection& c,
                                                                      const std::string& user_id,
                                                                      const std::string& series_id,
                                                                      bool is_english);
Result<std::vector<SeriesLocationSubElementRow>> list_sub_elements_of_series(
    db::Connection& c, const std::string& user_id, const std::string& series_id, bool is_english);
// Each answers whether the user's row went; its descendants go with it through the cascade.
Result<bool> delete_location(db::Connection& c, const std::string& user_id,
                             const std::string& location_id, bool is_english);
Result<bool> delete_element(db::Connection& c, const std::string& user_id,
                            const std::string& element_id, bool is_english);
Result<bool> delete_sub_element(db::Connection& c, const std::string& user_id,
                                const std::string& sub_element_id, bool is_english);

// ---- synchronisation ----
Result<bool> location_exists(db::Connection& c, const std::string& user_id,
                             const std::string& location_id, bool is_english);
Result<bool> element_exists(db::Connection& c, const std::string& user_id,
                            const std::string& element_id, bool is_english);
Result<bool> sub_element_exists(db::Connection& c, const std::string& user_id,
                                const std::string& sub_element_id, bool is_english);
// Insert, or refresh name, digest, description and time of the row with that id, whoever owns
// it; its parent and user stay.
Result<bool> upsert_location_for_sync(db::Connection& c, const std::string& id,
                                      const std::string& series_id, const std::string& user_id,
                                      const std::string& name, const std::string& name_digest,
                                      int64_t last_update, bool is_english);
Result<bool> upsert_element_for_sync(db::Connection& c, const std::string& id,
                                     const std::string& location_id, const std::string& user_id,
                                     const std::string& name, const std::string& name_digest,
                                     const OptText& description, int64_t last_update,
                                     bool is_english);
Result<bool> upsert_sub_element_for_sync(db::Connection& c, const std::string& id,
                                         const std::string& element_id, const std::string& user_id,
                                         const std::string& name, const std::string& name_digest,
                                         const OptText& description, int64_t last_update,
                                         bool is_english);
// Name (and description, an absent one clearing it) and time of the user's row; the digest stays.
Result<bool> update_location_for_sync(db::Connection& c, const std::string& location_id,
                                      const std::string& user_id, const std::string& name,
                                      int64_t last_update, bool is_english);
Result<bool> update_element_for_sync(db::Connection& c, const std::string& element_id,
                                     const std::string& user_id, const std::string& name,
                                     const OptText& description, int64_t last_update,
                                     bool is_english);
Result<bool> update_sub_element_for_sync(db::Connection& c, const std::string& sub_element_id,
                                         const std::string& user_id, const std::string& name,
                                         const OptText& description, int64_t last_update,
                                         bool is_english);
// Every row of the user at each level, of all series.
Result<std::vector<SyncedSeriesLocationRow>> get_synced_locations(db::Connection& c,
                                                                  const std::string& user_id,
                                                                  bool is_english);
Result<std::vector<SyncedSeriesLocationElementRow>> get_synced_elements(db::Connection& c,
                                                                        const std::string& user_id,
                                                                        bool is_english);
Result<std::vector<SyncedSeriesLocationSubElementRow>> get_synced_sub_elements(
    db::Connection& c, const std::string& user_id, bool is_english);
// The stored rows of one series; elements and sub-elements are found through their location.
Result<std::vector<exchange::SeriesLocationsTable>> get_locations_by_series(
    db::Connection& c, const std::string& user_id, const std::string& series_id, bool is_english);
Result<std::vector<exchange::SeriesLocationElementsTable>> get_elements_by_series(
    db::Connection& c, const std::string& user_id, const std::string& series_id, bool is_english);
Result<std::vector<exchange::SeriesLocationSubElementsTable>> get_sub_elements_by_series(
    db::Connection& c, const std::string& user_id, const std::string& series_id, bool is_english);

}  // namespace pennox::domains::series_location::SeriesLocationRepository
