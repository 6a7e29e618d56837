/*
 * Runs the SQL for pushing one field between a book element and its series element, and for
 * storing a received name digest. A push first looks up the series link, then updates the series
 * row, then the book rows that carry the same link. Two constant tables supply table names, key
 * columns, statements and messages, and they are indexed directly by enum value, so their order is
 * part of the contract with the header. The statements are limited to the user's own rows, and a
 * failed one becomes an internal error.
 */
#include "sync/series_sync/repo.h"

#include <array>
#include <fmt/format.h>

namespace pennox::sync::series_sync::SeriesSyncRepository {

namespace {

// One kind's tables and messages. The world's owner column is author_id.
struct KindSql {
  // The whole statement is kept rather than built, since the key and owner columns of the book
  // tables differ. The link is read by position, as column 0.
  std::string_view link_lookup;
  std::string_view series_table, series_key;
  std::string_view book_table, book_link, book_owner;
  Msg link_failed, series_failed, book_failed;
};

// The entries must follow the order of ElementKind: Spell is 0, World 1, Location 2 and Character
// 3. Swapping two entries would still compile but would send updates to the wrong tables.
constexpr std::array<KindSql, 4> kKinds{{
    {"SELECT series_spell_id AS series_id FROM book_spells WHERE spell_id = ?1 AND user_id = ?2",
     "series_spells", "spell_id", "book_spells", "series_spell_id", "user_id",
     {"Impossible de récupérer le lien série du sort.", "Unable to retrieve spell series link."},
     {"Impossible de mettre à jour le sort série.", "Unable to update series spell."},
     {"Impossible de mettre à jour les sorts liés.", "Unable to update linked spells."}},
    {"SELECT series_world_id AS series_id FROM book_world WHERE world_id = ?1 AND author_id = ?2",
     "series_worlds", "world_id", "book_world", "series_world_id", "author_id",
     {"Impossible de récupérer le lien série du monde.", "Unable to retrieve world series link."},
     {"Impossible de mettre à jour le monde série.", "Unable to update series world."},
     {"Impossible de mettre à jour les mondes liés.", "Unable to update linked worlds."}},
    {"SELECT series_location_id AS series_id FROM book_location WHERE loc_id = ?1 AND user_id = ?2",
     "series_locations", "loc_id", "book_location", "series_location_id", "user_id",
     {"Impossible de récupérer le lien série du lieu.", "Unable to retrieve location series link."},
     {"Impossible de mettre à jour le lieu série.", "Unable to update series location."},
     {"Impossible de mettre à jour les lieux liés.", "Unable to update linked locations."}},
    {"SELECT series_character_id AS series_id FROM book_characters WHERE character_id = ?1 AND "
     "user_id = ?2",
     "series_characters", "character_id", "book_characters", "series_character_id", "user_id",
     {"Impossible de récupérer le lien série du personnage.",
      "Unable to retrieve character series link."},
     {"Impossible de mettre à jour le personnage série.", "Unable to update series character."},
     {"Impossible de mettre à jour les personnages liés.", "Unable to update linked characters."}},
}};

// The index is not range-checked, so a new ElementKind value needs its own entry in kKinds before
// it is used.
const KindSql& sql_of(ElementKind k) { return kKinds[static_cast<size_t>(k)]; }

// Ordered as DigestTable is: World is 0 and SpellTag is 6. The digest column has a different name
// from table to table; Spell, at 5, writes name_hash while SpellTag writes hashed_name. None of
// these statements touches last_update, so the time set by the preceding update stays.
constexpr std::array<std::string_view, 7> kDigest{
    "UPDATE series_worlds SET hashed_name = ?1 WHERE world_id = ?2 AND user_id = ?3",
    "UPDATE series_world_elements SET original_name = ?1 WHERE element_id = ?2 AND user_id = ?3",
    "UPDATE series_locations SET loc_original_name = ?1 WHERE loc_id = ?2 AND user_id = ?3",
    "UPDATE series_location_elements SET original_name = ?1 WHERE element_id = ?2 AND "
    "user_id = ?3",
    "UPDATE series_location_sub_elements SET original_name = ?1 WHERE sub_element_id = ?2 AND "
    "user_id = ?3",
    "UPDATE series_spells SET name_hash = ?1 WHERE spell_id = ?2 AND user_id = ?3",
    "UPDATE series_spell_tags SET hashed_name = ?1 WHERE tag_id = ?2 AND user_id = ?3",
};

}  // namespace

Result<std::optional<std::string>> get_series_link(db::Connection& c, ElementKind kind,
                                                   const std::string& user_id,
                                                   const std::string& book_element_id, bool en) {
  const auto& k = sql_of(kind);
  // The result has three layers: whether the query ran, whether a row was found, and whether its
  // link is set. The tests below peel them off in that order.
  auto row = db::query_optional(
      c, k.link_lookup, [](db::Row& r) { return r.opt_text(0); }, book_element_id, user_id);
  if (!row) return fail(AppError::internal(k.link_failed.str(en)));
  if (!*row) return std::optional<std::string>{};
  // What is left is the optional link itself, so a NULL column comes back as an empty optional and
  // not as an error.
  return std::move(**row);
}

Result<bool> update_series_field(db::Connection& c, ElementKind kind, const std::string& user_id,
                                 const std::string& series_element_id, std::string_view column,
                                 const std::string& value, int64_t now, bool en) {
  const auto& k = sql_of(kind);
  // Names go into the text because SQL parameters cannot stand for them; the values are bound. For
  // Spell and power_level this gives UPDATE series_spells SET power_level = ?1, last_update = ?2
  // WHERE spell_id = ?3 AND user_id = ?4.
  std::string sql = fmt::format("UPDATE {} SET {} = ?1, last_update = ?2 WHERE {} = ?3 AND user_id = ?4",
                                k.series_table, column, k.series_key);
  auto n = db::execute(c, sql, value, now, series_element_id, user_id);
  if (!n) return fail(AppError::internal(k.series_failed.str(en)));
  // No matching row is a normal false, kept apart from a failed statement. The service then
  // answers without success and leaves the linked book rows alone.
  return *n > 0;
}

Result<int64_t> update_linked_field(db::Connection& c, ElementKind kind,
                                    const std::string& user_id,
                                    const std::string& series_element_id, std::string_view column,
                                    const std::string& value, int64_t now, bool en) {
  const auto& k = sql_of(kind);
  // The owner column is filled in as well, since book_world uses author_id: World and history give
  // WHERE series_world_id = ?3 AND author_id = ?4.
  std::string sql = fmt::format("UPDATE {} SET {} = ?1, last_update = ?2 WHERE {} = ?3 AND {} = ?4",
                                k.book_table, column, k.book_link, k.book_owner);
  auto n = db::execute(c, sql, value, now, series_element_id, user_id);
  if (!n) return fail(AppError::internal(k.book_failed.str(en)));
  // During a push the count includes the book element the edit came from, because it carries the
  // same link: that element plus two others gives 3.
  return *n;
}

Status set_name_digest(db::Connection& c, DigestTable table, const std::string& user_id,
                       const std::string& id, const std::string& digest, const Msg& failure,
                       bool en) {
  // Only a failed statement is an error; the number of rows is not looked at, so an id without a
  // row still gives success.
  if (!db::execute(c, kDigest[static_cast<size_t>(table)], digest, id, user_id))
    return fail(AppError::internal(failure.str(en)));
  return {};
}

}  // namespace pennox::sync::series_sync::SeriesSyncRepository
