// SpellTagService: a book's spell tags encrypted and digested around SpellTagRepository, and
// the deletion of a tag, which first strips its id from every spell of the book that holds it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "domains/spell_tag/records.h"

namespace pennox::domains::spell_tag::SpellTagService {

Result<std::vector<SpellTagItem>> get_spell_tags(db::Connection& c, const std::string& user_id,
                                                 const std::string& book_id, bool is_english);
// The tag under the given id (kept as received, empty included) or a new one; answers it as
// received.
Result<SpellTagItem> create_spell_tag(db::Connection& c, const std::string& user_id,
                                      const std::string& book_id, const std::string& name,
                                      const std::optional<std::string>& color,
                                      const std::optional<std::string>& id, bool is_english);
// An absent colour clears the stored one.
Result<bool> update_spell_tag(db::Connection& c, const std::string& user_id,
                              const std::string& tag_id, const std::string& name,
                              const std::optional<std::string>& color, bool is_english);
// Strips the tag id from the book's spells (every occurrence; only the spells that held it are
// rewritten), deletes the tag and records its deletion, all in one step. Answers whether the tag
// row went; the spells are stripped even when no such tag is stored.
Result<bool> delete_spell_tag(db::Connection& c, const std::string& user_id,
                              const std::string& book_id, const std::string& tag_id,
                              int64_t deleted_at, bool is_english);

}  // namespace pennox::domains::spell_tag::SpellTagService
