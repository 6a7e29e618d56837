// SQL on series_spells and series_spell_tags. Values are written and returned as given: names and
// spell texts stay encrypted here (the tag list is one encrypted text), colours are clear. No key
// joins the two tables: a deleted tag's id stays in the spells' tag lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "exchange/series_spell_records.h"

namespace pennox::domains::series_spell {

using OptText = std::optional<std::string>;

// A stored spell as the list and the detail read it.
struct SeriesSpellRow {
  std::string spell_id;
  std::string series_id;
  std::string name;
  std::string description;
  std::string appearance;
  std::string tags;
  OptText power_level;
  OptText components;
  OptText limitations;
  OptText notes;
};

struct SeriesSpellTagRow {
  std::string tag_id;
  std::string name;
  OptText color;
};

// The stored values of a spell other than its ids, in column order.
struct SeriesSpellValues {
  std::string name;
  std::string name_hash;
  std::string description;
  std::string appearance;
  std::string tags;
  OptText power_level;
  OptText components;
  OptText limitations;
  OptText notes;
  int64_t last_update = 0;
};

// A row of the sync summaries (spells and tags alike): id, series id, stored name, time.
struct SyncedSeriesSpellRow {
  std::string id;
  std::string series_id;
  std::string name;
  int64_t last_update = 0;
};

}  // namespace pennox::domains::series_spell

namespace pennox::domains::series_spell::SeriesSpellRepository {

// ---- the commands' operations ----
Result<std::string> insert_spell(db::Connection& c, const std::string& spell_id,
                                 const std::string& series_id, const std::string& user_id,
                                 const SeriesSpellValues& v, bool is_english);
// Every value but the ids; false when the user has no such spell.
Result<bool> update_spell(db::Connection& c, const std::string& user_id,
                          const std::string& spell_id, const SeriesSpellValues& v, bool is_english);
Result<std::vector<SeriesSpellRow>> get_spells_by_series(db::Connection& c,
                                                         const std::string& user_id,
                                                         const std::string& series_id,
                                                         bool is_english);
// The user's spell of that id, or none.
Result<std::optional<SeriesSpellRow>> get_spell(db::Connection& c, const std::string& user_id,
                                                const std::string& spell_id, bool is_english);
Result<bool> delete_spell(db::Connection& c, const std::string& user_id,
                          const std::string& spell_id, bool is_english);
Result<std::string> insert_tag(db::Connection& c, const std::string& tag_id,
                               const std::string& series_id, const std::string& user_id,
                               const std::string& name, const std::string& hashed_name,
                               const OptText& color, int64_t last_update, bool is_english);
// Name, digest, colour (absent clears) and time; false when the user has no such tag.
Result<bool> update_tag(db::Connection& c, const std::string& user_id, const std::string& tag_id,
                        const std::string& name, const std::string& hashed_name,
                        const OptText& color, int64_t last_update, bool is_english);
Result<std::vector<SeriesSpellTagRow>> get_tags_by_series(db::Connection& c,
                                                          const std::string& user_id,
                                                          const std::string& series_id,
                                                          bool is_english);
Result<bool> delete_tag(db::Connection& c, const std::string& user_id, const std::string& tag_id,
                        bool is_english);

// ---- synchronisation ----
Result<bool> spell_exists(db::Connection& c, const std::string& user_id,
                          const std::string& spell_id, bool is_english);
// Insert, or rewrite every value of the row with that id in place (its series and user stay).
Result<bool> upsert_spell(db::Connection& c, const std::string& spell_id,
                          const std::string& series_id, const std::string& user_id,
                          const SeriesSpellValues& v, bool is_english);
// Every value but the digest (v.name_hash is not written) and the series.
Result<bool> update_spell_for_sync(db::Connection& c, const std::string& spell_id,
                                   const std::string& user_id, const SeriesSpellValues& v,
                                   bool is_english);
// The stored rows of one series; a NULL description, appearance or tags reads as "".
Result<std::vector<exchange::SeriesSpellsTable>> get_complete_spells_by_series(
    db::Connection& c, const std::string& user_id, const std::string& series_id, bool is_english);
Result<std::vector<SyncedSeriesSpellRow>> get_synced_spells(db::Connection& c,
                                                            const std::string& user_id,
                                                            bool is_english);
Result<bool> tag_exists(db::Connection& c, const std::string& user_id, const std::string& tag_id,
                        bool is_english);
Result<bool> upsert_tag(db::Connection& c, const std::string& tag_id, const std::string& series_id,
                        const std::string& user_id, const std::string& name,
                        const std::string& hashed_name, const OptText& color, int64_t last_update,
                        bool is_english);
// Name, colour (absent clears) and time; the digest and the series stay.
Result<bool> update_tag_for_sync(db::Connection& c, const std::string& tag_id,
                                 const std::string& user_id, const std::string& name,
                                 const OptText& color, int64_t last_update, bool is_english);
Result<std::vector<exchange::SeriesSpellTagsTable>> get_complete_tags_by_series(
    db::Connection& c, const std::string& user_id, const std::string& series_id, bool is_english);
Result<std::vector<SyncedSeriesSpellRow>> get_synced_tags(db::Connection& c,
                                                          const std::string& user_id,
                                                          bool is_english);

}  // namespace pennox::domains::series_spell::SeriesSpellRepository
