// SpellTagRepository: every statement on book_spell_tags. Names go in and out encrypted; every
// failure is an AppError::Internal carrying the operation's own message, the engine's text
// dropped. Spells hold tag ids in their own encrypted lists: no foreign key ties the two.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "exchange/spell_records.h"

namespace pennox::domains::spell_tag {

// A tag of a book as the spell commands read it (name still encrypted).
struct SpellTagRow {
  std::string tag_id;
  std::string book_id;
  std::string name;
  std::optional<std::string> color;
};

// A tag in the synchronisation state (name still encrypted).
struct SyncedSpellTagRow {
  std::string tag_id;
  std::string book_id;
  std::string name;
  int64_t last_update = 0;
};

namespace SpellTagRepository {

using Opt = std::optional<std::string>;

Result<bool> delete_tag(db::Connection& c, const std::string& user_id, const std::string& tag_id,
                        bool is_english);
Result<std::vector<SpellTagRow>> get_tags_by_book(db::Connection& c, const std::string& user_id,
                                                  const std::string& book_id, bool is_english);
// Answers the tag id; a statement that inserts no row fails with the no-row message.
Result<std::string> insert_tag(db::Connection& c, const std::string& tag_id,
                               const std::string& book_id, const std::string& user_id,
                               const std::string& name, const std::string& name_hash,
                               const Opt& color, int64_t last_update, bool is_english);
// An absent colour clears the stored one; the book never changes.
Result<bool> update_tag(db::Connection& c, const std::string& user_id, const std::string& tag_id,
                        const std::string& name, const std::string& name_hash, const Opt& color,
                        int64_t last_update, bool is_english);

// ---- the book synchronisation ----
Result<bool> tag_exists(db::Connection& c, const std::string& user_id, const std::string& tag_id,
                        bool is_english);
// Replaces a row of the same id whole, book and user included.
Result<bool> insert_tag_for_sync(db::Connection& c, const std::string& tag_id,
                                 const std::string& book_id, const std::string& user_id,
                                 const std::string& name, const std::string& name_hash,
                                 const Opt& color, int64_t last_update, bool is_english);
Result<bool> update_tag_for_sync(db::Connection& c, const std::string& user_id,
                                 const std::string& tag_id, const std::string& name,
                                 const std::string& name_hash, const Opt& color,
                                 int64_t last_update, bool is_english);
Result<std::vector<SyncedSpellTagRow>> get_synced_tags(db::Connection& c,
                                                       const std::string& user_id, bool is_english);
Result<std::vector<exchange::BookSpellTagsTable>> get_complete_tags_by_book(db::Connection& c,
                                                                        const std::string& user_id,
                                                                        const std::string& book_id,
                                                                        bool is_english);
Result<std::optional<exchange::BookSpellTagsTable>> get_complete_tag(db::Connection& c,
                                                                 const std::string& user_id,
                                                                 const std::string& tag_id,
                                                                 bool is_english);

}  // namespace SpellTagRepository
}  // namespace pennox::domains::spell_tag
