// SpellService: a book's spells encrypted and digested around SpellRepository, listed with
// their tags resolved and their descriptions cut, read one by one, and deleted with a record.
#pragma once

#include <cstdint>
#include <string>

#include "db/sqlite/sqlite.h"
#include "domains/spell/records.h"

namespace pennox::domains::spell::SpellService {

// The switch, the book's spells in row order (description cut to 150 characters, tag ids
// resolved through the book's tags, unknown ids left out) and every tag of the book.
Result<SpellListResult> get_spell_list(db::Connection& c, const std::string& user_id,
                                       const std::string& book_id, bool is_english);
Result<SpellDetail> get_spell_detail(db::Connection& c, const std::string& user_id,
                                     const std::string& spell_id, bool is_english);
// A new spell under a new id; answers it as received.
Result<SpellDetail> create_spell(db::Connection& c, const std::string& user_id,
                                 const std::string& book_id, const SpellData& spell,
                                 bool is_english);
Result<bool> update_spell(db::Connection& c, const std::string& user_id,
                          const std::string& spell_id, const SpellData& spell, bool is_english);
// Deletes the user's spell and records its deletion in the same step; nothing is recorded when
// no row goes. Needs no key.
Result<bool> delete_spell(db::Connection& c, const std::string& user_id, const std::string& book_id,
                          const std::string& spell_id, int64_t deleted_at, bool is_english);

// The first 150 characters (code points) of a text followed by "...", or the text when it has
// no more than 150.
std::string cut_description(std::string text);

}  // namespace pennox::domains::spell::SpellService
