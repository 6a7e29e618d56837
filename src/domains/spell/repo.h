// SpellRepository: every statement on book_spells. Values go in and out as stored (texts
// encrypted, digests given); every failure is an AppError::Internal carrying the operation's own
// message, the engine's text dropped. Writes answer whether a row changed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "exchange/spell_records.h"

namespace pennox::domains::spell {

// A spell as the spell commands read it (texts still encrypted).
struct SpellRow {
  std::string spell_id;
  std::string book_id;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> appearance;
  std::optional<std::string> tags;
  std::optional<std::string> power_level;
  std::optional<std::string> components;
  std::optional<std::string> limitations;
  std::optional<std::string> notes;
  std::optional<std::string> series_spell_id;
};

// A spell in the synchronisation state (name still encrypted).
struct SyncedSpellRow {
  std::string spell_id;
  std::string book_id;
  std::string name;
  int64_t last_update = 0;
};

// The encrypted columns that the spell commands write.
struct SpellColumns {
  std::string name;
  std::string name_hash;
  std::optional<std::string> description;
  std::optional<std::string> appearance;
  std::string tags;
  std::optional<std::string> power_level;
  std::optional<std::string> components;
  std::optional<std::string> limitations;
  std::optional<std::string> notes;
};

namespace SpellRepository {

using Opt = std::optional<std::string>;

// ---- the spell commands ----
Result<std::vector<SpellRow>> get_spells_by_book(db::Connection& c, const std::string& user_id,
                                                 const std::string& book_id, bool is_english);
Result<std::optional<SpellRow>> get_spell(db::Connection& c, const std::string& user_id,
                                          const std::string& spell_id, bool is_english);
// A statement that inserts no row fails with the no-row message.
Result<std::string> insert_spell(db::Connection& c, const std::string& spell_id,
                                 const std::string& book_id, const std::string& user_id,
                                 const SpellColumns& v, int64_t last_update,
                                 const Opt& series_spell_id, bool is_english);
// Without a series spell id the stored link stays.
Result<bool> update_spell(db::Connection& c, const std::string& user_id,
                          const std::string& spell_id, const SpellColumns& v, int64_t last_update,
                          const Opt& series_spell_id, bool is_english);
Result<bool> delete_spell(db::Connection& c, const std::string& user_id,
                          const std::string& spell_id, bool is_english);
Result<bool> update_spell_tags(db::Connection& c, const std::string& user_id,
                               const std::string& spell_id, const std::string& tags,
                               int64_t last_update, bool is_english);

// ---- the book synchronisation ----
Result<bool> spell_exists(db::Connection& c, const std::string& user_id,
                          const std::string& spell_id, bool is_english);
// Replaces a row of the same id whole, whoever owned it; the replacing row has no series link.
Result<bool> insert_spell_for_sync(db::Connection& c, const exchange::BookSpellsTable& row,
                                   bool is_english);
// The row's texts and last_update for the user's spell of row.spell_id; the series link stays.
Result<bool> update_spell_for_sync(db::Connection& c, const std::string& user_id,
                                   const exchange::BookSpellsTable& row, bool is_english);
Result<std::vector<SyncedSpellRow>> get_synced_spells(db::Connection& c, const std::string& user_id,
                                                      bool is_english);
Result<std::vector<exchange::BookSpellsTable>> get_complete_spells_by_book(db::Connection& c,
                                                                       const std::string& user_id,
                                                                       const std::string& book_id,
                                                                       bool is_english);
Result<std::optional<exchange::BookSpellsTable>> get_complete_spell(db::Connection& c,
                                                                const std::string& user_id,
                                                                const std::string& spell_id,
                                                                bool is_english);


// ---- which book owns an id (the service's deletes that name no book) ----
// The book of the user's spell, or nullopt when the user has none of that id.
Result<std::optional<std::string>> book_of_spell(db::Connection& c, const std::string& user_id,
    const std::string& id);

}  // namespace SpellRepository
}  // namespace pennox::domains::spell
