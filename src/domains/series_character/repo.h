// SQL on series_characters and series_characters_attributes. Texts are bound and read exactly as
// stored (encrypted fields stay encrypted, absent values bind NULL); every failure of a statement
// is the function's own message, the SQLite error being dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "domains/character/list_row.h"
#include "exchange/series_character_records.h"

namespace pennox::domains::series_character {

// The nineteen stored texts of a series character, each bound to the column of its name; an
// absent one is NULL (first_name and category refuse NULL, so an absent category fails a write).
struct SeriesCharacterFields {
  std::string first_name;
  std::optional<std::string> last_name, nickname, age, gender, species, nationality, status, title,
      category, image, role, biography, history, speech_pattern, catchphrase, residence, notes,
      color;
};

// One row of the character list, as stored. The columns the list reads as text give the empty
// text for NULL; the others stay absent.
struct SeriesCharacterRow {
  std::string character_id, first_name, last_name;
  std::optional<std::string> nickname, age, gender, species, nationality, status;
  std::string title, category, image, role, biography, history;
  std::optional<std::string> speech_pattern, catchphrase, residence, notes, color;
};

// One attribute as stored: kind and value encrypted.
struct StoredSeriesCharacterAttribute {
  std::string attr_id, attribute_name, attribute_value;
};

// A whole row of series_characters for the series synchronisation: the fields of
// exchange::SeriesCharactersTable, except that the age is its stored (encrypted) text, which the
// synchronisation decrypts and reads as a number.
struct CompleteSeriesCharacterRow {
  std::string character_id, series_id, user_id;
  SeriesCharacterFields fields;
  int64_t last_update = 0;
};

// Sync state of one series character: first_name in its stored form.
struct SyncedSeriesCharacterRow {
  std::string character_id, series_id, first_name;
  int64_t last_update = 0;
};

// Sync state of one attribute: attribute_name in its stored form.
struct SyncedSeriesCharacterAttributeRow {
  std::string attr_id, character_id, attribute_name;
  int64_t last_update = 0;
};

namespace SeriesCharacterRepository {

// ---- the store of the service and the commands -------------------------------------------------

// Whether the user has a series character of that id.
Result<bool> series_character_exists(db::Connection& c, const std::string& user_id,
                                     const std::string& character_id, bool is_english);

// Visits the user's characters of the series, in the store's order, borrowed from the statement
// (no series_character_id); a row that cannot be read fails the whole listing (rows before it
// were visited).
Status visit_series_characters(db::Connection& c, const std::string& user_id,
                               const std::string& series_id, bool is_english,
                               const std::function<void(const character::CharacterRowView&)>& visit);
// The same rows, copied out.
Result<std::vector<SeriesCharacterRow>> get_series_characters(db::Connection& c,
                                                              const std::string& user_id,
                                                              const std::string& series_id,
                                                              bool is_english);

// Inserts the character row; answers the id given.
Result<std::string> insert_series_character(db::Connection& c, const std::string& user_id,
                                            const std::string& character_id,
                                            const SeriesCharacterFields& fields,
                                            const std::string& series_id, int64_t last_update,
                                            bool is_english);

// Rewrites the nineteen texts and last_update; false when the user has no such character.
Result<bool> update_series_character(db::Connection& c, const std::string& user_id,
                                     const std::string& character_id,
                                     const SeriesCharacterFields& fields, int64_t last_update,
                                     bool is_english);

// Deletes the user's attribute rows of the character, then the character row; answers whether
// the character row went. Two statements: the caller runs them in one savepoint.
Result<bool> delete_series_character(db::Connection& c, const std::string& user_id,
                                     const std::string& character_id, bool is_english);

// The attributes of the character whose own user_id is the user's, in the store's order.
Result<std::vector<StoredSeriesCharacterAttribute>> get_series_character_attributes(
    db::Connection& c, const std::string& character_id, const std::string& user_id,
    bool is_english);

// Inserts one attribute whose kind and value are already encrypted; answers the id given.
Result<std::string> insert_series_character_attribute(db::Connection& c, const std::string& attr_id,
                                                      const std::string& character_id,
                                                      const std::string& user_id,
                                                      const std::string& attribute_name,
                                                      const std::string& attribute_value,
                                                      int64_t last_update, bool is_english);

// Whether a row went.
Result<bool> delete_series_character_attribute(db::Connection& c, const std::string& user_id,
                                               const std::string& attr_id, bool is_english);

// ---- series synchronisation --------------------------------------------------------------------

// Inserts the row, or, when the character id exists (whatever its user), rewrites its texts and
// last_update, keeping its series and user. True when a row changed.
Result<bool> upsert_series_character(db::Connection& c, const std::string& character_id,
                                     const std::string& series_id, const std::string& user_id,
                                     const SeriesCharacterFields& fields, int64_t last_update,
                                     bool is_english);

// Rewrites the texts and last_update of the user's row; false when the user has no such row.
Result<bool> update_series_character_for_sync(db::Connection& c, const std::string& user_id,
                                              const std::string& character_id,
                                              const SeriesCharacterFields& fields,
                                              int64_t last_update, bool is_english);

// Every character of the user in the series, as stored.
Result<std::vector<CompleteSeriesCharacterRow>> get_complete_series_characters_by_series(
    db::Connection& c, const std::string& user_id, const std::string& series_id, bool is_english);

// Every series character of the user, over all series.
Result<std::vector<SyncedSeriesCharacterRow>> get_synced_series_characters(
    db::Connection& c, const std::string& user_id, bool is_english);

Result<bool> series_character_attribute_exists(db::Connection& c, const std::string& user_id,
                                               const std::string& attr_id, bool is_english);

// Inserts the row, or, when the attribute id exists (whatever its user), rewrites its kind, value
// and last_update, keeping its character and user. True when a row changed.
Result<bool> upsert_series_character_attribute(db::Connection& c, const std::string& attr_id,
                                               const std::string& character_id,
                                               const std::string& user_id,
                                               const std::string& attribute_name,
                                               const std::string& attribute_value,
                                               int64_t last_update, bool is_english);

Result<bool> update_series_character_attribute_for_sync(db::Connection& c,
                                                        const std::string& user_id,
                                                        const std::string& attr_id,
                                                        const std::string& attribute_name,
                                                        const std::string& attribute_value,
                                                        int64_t last_update, bool is_english);

// Every attribute row of the user, over all series.
Result<std::vector<SyncedSeriesCharacterAttributeRow>> get_synced_series_character_attributes(
    db::Connection& c, const std::string& user_id, bool is_english);

// The attributes of the user's characters of the series (the filter is on the character's user,
// not the attribute row's own), as stored.
Result<std::vector<exchange::SeriesCharacterAttributesTable>>
get_complete_series_character_attributes_by_series(db::Connection& c, const std::string& user_id,
                                                   const std::string& series_id, bool is_english);

}  // namespace SeriesCharacterRepository
}  // namespace pennox::domains::series_character
