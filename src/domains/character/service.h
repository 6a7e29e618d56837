// The character rules: encryption of the stored texts, the list's read rules (empty values,
// "alive", the age), grouping of attribute entries by kind, and creation with its entries.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "domains/character/records.h"

namespace pennox::domains::character::CharacterService {

// Each of the book's characters, decrypted into one record reused from row to row (a visitor
// keeps what it needs before it returns); answers the book's characters switch. Nothing is
// visited after a failure, which decides the answer.
Result<bool> visit_character_list(db::Connection& c, const std::string& user_id,
                                  const std::string& book_id, bool is_english,
                                  const std::function<void(const CharacterProps&)>& visit);

// The book's characters, decrypted, with the book's characters switch.
Result<CharacterListResponse> get_character_list(db::Connection& c, const std::string& user_id,
                                                 const std::string& book_id, bool is_english);
// The same answer written as JSON row by row, for the command: no list of records is held.
Result<CharacterListAnswer> write_character_list(db::Connection& c, const std::string& user_id,
                                                 const std::string& book_id, bool is_english);

// The character's entries grouped by kind: groups in the order their kind first appears, entries
// in the store's order.
Result<std::vector<CharacterAttributeGroup>> get_character_attributes(
    db::Connection& c, const std::string& character_id, const std::string& user_id,
    bool is_english);

// Stores one entry under the given id or a new one; answers the id.
Result<std::string> add_character_attribute(db::Connection& c, const std::string& character_id,
                                            const std::string& user_id, const std::string& kind,
                                            const std::string& value, bool is_english,
                                            const std::optional<std::string>& attr_id);

// Stores the character and every entry of its eighteen lists in one step; answers its id.
Result<std::string> create_character(db::Connection& c, const std::string& user_id,
                                     const CharacterPropsPost& character,
                                     const std::string& book_id, bool is_english,
                                     const std::optional<std::string>& id);

// Rewrites the character's texts (not its entries); false when the form has no id or the user
// has no such character.
Result<bool> update_character(db::Connection& c, const std::string& user_id,
                              const CharacterPropsPost& character, bool is_english);

}  // namespace pennox::domains::character::CharacterService
