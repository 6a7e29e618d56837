// Series spells and spell tags: stored with fresh ids, encrypted names and texts (the tag list as
// the encrypted JSON text of its ids) and name digests; listed and read back in clear; the
// deletes with their deletion records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/sqlite/sqlite.h"
#include "domains/series_spell/records.h"

namespace pennox::domains::series_spell::SeriesSpellService {

// Left out: description and appearance are stored as "" (not encrypted), the tags as the
// encryption of "[]", the four optional texts as NULL. A given text is encrypted, "" too.
Result<std::string> add_series_spell(db::Connection& c, const std::string& user_id,
                                     const std::string& series_id, const std::string& name,
                                     bool is_english, const SeriesSpellTexts& texts);
// Rewrites every value by the same rules; false when the user has no such spell.
Result<bool> update_series_spell(db::Connection& c, const std::string& user_id,
                                 const std::string& spell_id, const std::string& name,
                                 bool is_english, const SeriesSpellTexts& texts);
Result<SeriesSpellListResult> get_series_spell_list(db::Connection& c, const std::string& user_id,
                                                    const std::string& series_id, bool is_english);
// Fails with "Sort non trouvé." / "Spell not found." when the user has no such spell.
Result<SeriesSpellDetail> get_series_spell_detail(db::Connection& c, const std::string& user_id,
                                                  const std::string& spell_id, bool is_english);
Result<std::string> add_series_spell_tag(db::Connection& c, const std::string& user_id,
                                         const std::string& series_id, const std::string& name,
                                         bool is_english, const std::optional<std::string>& color);
Result<bool> update_series_spell_tag(db::Connection& c, const std::string& user_id,
                                     const std::string& tag_id, const std::string& name,
                                     bool is_english, const std::optional<std::string>& color);
// The row and its deletion record ("series_spells" / "series_spell_tags"), in one savepoint.
// Deleting a tag leaves its id in the spells' tag lists.
Result<bool> delete_series_spell(db::Connection& c, const std::string& user_id,
                                 const std::string& spell_id, int64_t deleted_at, bool is_english);
Result<bool> delete_series_spell_tag(db::Connection& c, const std::string& user_id,
                                     const std::string& tag_id, int64_t deleted_at,
                                     bool is_english);

}  // namespace pennox::domains::series_spell::SeriesSpellService
