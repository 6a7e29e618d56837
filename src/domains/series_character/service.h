// The rules of series characters: which texts are encrypted and which stored as NULL, the list's
// read rules (empty values, "alive", the age), identifiers and times, the existence checks before
// an update or a delete, and the deletion records. The book level keeps rules of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "domains/series_character/records.h"

namespace pennox::domains::series_character::SeriesCharacterService {

// Each of the user's characters of the series, decrypted into one record reused from row to row
// (a visitor keeps what it needs before it returns), in the store's order. No row: nothing
// visited, without reading the user's key. Nothing is visited after a failure.
Status visit_series_character_list(db::Connection& c, const std::string& user_id,
                                   const std::string& series_id, bool is_english,
                                   const std::function<void(const SeriesCharacterProps&)>& visit);

// The user's characters of the series, decrypted, in the store's order. No row: an empty list,
// without reading the user's key.
Result<std::vector<SeriesCharacterProps>> get_series_character_list(db::Connection& c,
                                                                    const std::string& user_id,
                                                                    const std::string& series_id,
                                                                    bool is_english);
// The same answer written as JSON row by row, for the command: no list of records is held.
Result<rec::StreamedList<SeriesCharacterProps>> write_series_character_list(
    db::Connection& c, const std::string& user_id, const std::string& series_id,
    bool is_english);

// Stores a new character (the form's id is ignored) and one attribute per entry of its eighteen
// lists, all in one step; answers the new id.
Result<std::string> add_series_character(db::Connection& c, const std::string& user_id,
                                         const SeriesCharacterPropsPost& character,
                                         const std::string& series_id, bool is_english);

// Rewrites the character's texts, not its attributes nor its series.
Result<bool> update_series_character(db::Connection& c, const std::string& user_id,
                                     const SeriesCharacterPropsPost& character, bool is_english);

// Deletes the character with its attributes and records the character's deletion, in one step.
// Also called by the series synchronisation for received deletions.
Result<bool> delete_series_character(db::Connection& c, const std::string& user_id,
                                     const std::string& character_id, int64_t deleted_at,
                                     bool is_english);

// The character's attribute values with their ids, in the store's order.
Result<SeriesCharacterAttributeList> get_series_character_attributes(
    db::Connection& c, const std::string& user_id, const std::string& character_id,
    bool is_english);

// Stores one attribute of any kind under a new id; answers the id.
Result<std::string> add_series_character_attribute(db::Connection& c,
                                                   const std::string& character_id,
                                                   const std::string& user_id,
                                                   const std::string& kind,
                                                   const std::string& value, bool is_english);

// Deletes one attribute and records its deletion, in one step; false (nothing recorded) when the
// user has no such attribute. Also called by the series synchronisation.
Result<bool> delete_series_character_attribute(db::Connection& c, const std::string& user_id,
                                               const std::string& attr_id, int64_t deleted_at,
                                               bool is_english);

}  // namespace pennox::domains::series_character::SeriesCharacterService
