// SQL on book_characters and book_characters_attributes. Texts are bound and read exactly as
// stored (encrypted fields stay encrypted); every failure of a statement is the operation's own
// message, the SQLite error being dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "domains/character/list_row.h"
#include "exchange/character_records.h"

namespace pennox::domains::character {

// The nineteen stored texts of a character in the column order of book_characters; an absent
// one is bound as NULL.
struct EncryptedCharacterFields {
  std::string first_name;
  std::optional<std::string> last_name, nickname, age, gender, species, nationality, status,
      category, title, image, role, biography, history, speech_pattern, catchphrase, residence,
      notes, color;
};


// One attribute entry as stored: kind and value encrypted.
struct StoredAttribute {
  std::string attr_id, attribute_name, attribute_value;
};

// Sync state of one character: first_name in its stored form.
struct SyncedCharacterRow {
  std::string character_id, book_id, first_name;
  int64_t last_update = 0;
};

// Sync state of one attribute entry: attribute_name in its stored form.
struct SyncedCharacterAttributeRow {
  std::string attr_id, character_id, attribute_name;
  int64_t last_update = 0;
};

namespace CharacterRepository {

// ---- characters ------------------------------------------------------------------------------

// Hands every character of the user's book to `visit`, in the store's order, while its row is
// current (so the list is decrypted without copying the stored texts first). A row that cannot
// be read fails the listing, whatever was visited before it.
Status get_characters(db::Connection& c, const std::string& user_id, const std::string& book_id,
                      bool is_english, const std::function<void(const CharacterRowView&)>& visit);

// Inserts the character row (with its series link when one is given); answers the id.
Result<std::string> insert_character(db::Connection& c, const std::string& user_id,
                                     const std::string& character_id,
                                     const EncryptedCharacterFields& fields,
                                     const std::string& book_id, bool is_english,
                                     const std::optional<std::string>& series_character_id,
                                     int64_t last_update);

// Rewrites the nineteen texts and last_update (and the series link when one is given); answers
// whether a row of this user changed.
Result<bool> update_character(db::Connection& c, const std::string& user_id,
                              const std::string& character_id,
                              const EncryptedCharacterFields& fields, int64_t last_update,
                              bool is_english,
                              const std::optional<std::string>& series_character_id);

// Deletes the character's attribute entries and its row, and records the character's deletion,
// all in one step; false (nothing recorded) when the user has no such character.
Result<bool> delete_character(db::Connection& c, const std::string& user_id,
                              const std::optional<std::string>& book_id,
                              const std::string& character_id, int64_t deleted_at,
                              bool is_english);

// ---- attribute entries -----------------------------------------------------------------------

Result<std::vector<StoredAttribute>> get_attributes(db::Connection& c,
                                                    const std::string& character_id,
                                                    const std::string& user_id, bool is_english);

// Inserts one entry whose kind and value are already encrypted; answers its id.
Result<std::string> insert_attribute(db::Connection& c, const std::string& attr_id,
                                     const std::string& character_id, const std::string& user_id,
                                     const std::string& attribute_name,
                                     const std::string& attribute_value, int64_t last_update,
                                     bool is_english);

// Deletes one entry and records its deletion in one step; false when the user has no such entry.
Result<bool> delete_character_attribute(db::Connection& c, const std::string& user_id,
                                        const std::optional<std::string>& book_id,
                                        const std::string& attr_id, int64_t deleted_at,
                                        bool is_english);

// ---- book synchronisation: characters --------------------------------------------------------

Result<std::vector<SyncedCharacterRow>> get_synced_characters(db::Connection& c,
                                                              const std::string& user_id,
                                                              bool is_english);
Result<std::vector<exchange::BookCharactersTable>> get_complete_characters_by_book(
    db::Connection& c, const std::string& user_id, const std::string& book_id, bool is_english);
// By id alone: empty, or the one row.
Result<std::vector<exchange::BookCharactersTable>> get_complete_character(
    db::Connection& c, const std::string& character_id, bool is_english);
// Only a statement that cannot be prepared is an error; a failing step answers false.
Result<bool> character_exists(db::Connection& c, const std::string& user_id,
                              const std::string& character_id, bool is_english);
// A plain insert without a series link; answers whether a row was written.
Result<bool> insert_character_for_sync(db::Connection& c, const std::string& character_id,
                                       const std::string& book_id, const std::string& user_id,
                                       const EncryptedCharacterFields& fields,
                                       int64_t last_update, bool is_english);

// ---- book synchronisation: attribute entries -------------------------------------------------

// Every entry of the user, in all books.
Result<std::vector<SyncedCharacterAttributeRow>> get_synced_character_attributes(
    db::Connection& c, const std::string& user_id, bool is_english);
// The user's entries of the book's characters (through the character row's book).
Result<std::vector<exchange::BookCharactersAttributesTable>>
get_complete_character_attributes_by_book(db::Connection& c, const std::string& user_id,
                                          const std::string& book_id, bool is_english);
// By id alone: empty, or the one row.
Result<std::vector<exchange::BookCharactersAttributesTable>> get_complete_character_attribute(
    db::Connection& c, const std::string& attr_id, bool is_english);
// Only a statement that cannot be prepared is an error; a failing step answers false.
Result<bool> character_attribute_exists(db::Connection& c, const std::string& user_id,
                                        const std::string& attr_id, bool is_english);
Result<bool> update_character_attribute(db::Connection& c, const std::string& user_id,
                                        const std::string& attr_id,
                                        const std::string& attribute_name,
                                        const std::string& attribute_value, int64_t last_update,
                                        bool is_english);
Result<bool> insert_character_attribute_for_sync(db::Connection& c, const std::string& attr_id,
                                                 const std::string& character_id,
                                                 const std::string& user_id,
                                                 const std::string& attribute_name,
                                                 const std::string& attribute_value,
                                                 int64_t last_update, bool is_english);


// ---- which book owns an id (the service's deletes that name no book) ----
// The book of the user's character, or nullopt when the user has none of that id.
Result<std::optional<std::string>> book_of_character(db::Connection& c, const std::string& user_id,
    const std::string& id);
// The book of the user's character attribute, or nullopt when the user has none of that id.
Result<std::optional<std::string>> book_of_attribute(db::Connection& c, const std::string& user_id,
    const std::string& id);

}  // namespace CharacterRepository
}  // namespace pennox::domains::character
