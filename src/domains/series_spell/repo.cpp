/*
 * Runs the SQL for series spells and their tags and turns the outcome into results with a message
 * in the user's language. Texts are stored and read just as they are handed in, so any encryption
 * or hashing has to happen before and after these calls. Statements that change or read rows also
 * filter on user_id, so an id of another user matches nothing. Inserts count zero rows as an
 * error, whereas updates and deletes answer false, and both rules sit in two small helpers.
 */
#include "domains/series_spell/repo.h"

#include "helpers/messages.h"

namespace pennox::domains::series_spell::SeriesSpellRepository {

namespace {
// The placeholders are bound in the argument order of insert_spell: ?1 is the spell id and ?13 the
// update time. A new column needs a change in both places.
constexpr std::string_view kInsertSpell =
    "INSERT INTO series_spells (spell_id, series_id, user_id, name, name_hash, description, "
    "appearance, tags, power_level, components, limitations, notes, last_update) VALUES (?1, "
    "?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)";
// The new values come first and the keys last, as ?11 and ?12. The series id is not among the set
// columns, so a spell stays in its series.
constexpr std::string_view kUpdateSpell =
    "UPDATE series_spells SET name=?1, name_hash=?2, description=?3, appearance=?4, tags=?5, "
    "power_level=?6, components=?7, limitations=?8, notes=?9, last_update=?10 WHERE "
    "spell_id=?11 AND user_id=?12";
// The unary plus keeps SQLite from using an index for the user_id term, which leaves the series_id
// term to drive the search; the rows matched are the same. There is no ORDER BY, so the row order
// is not promised.
constexpr std::string_view kSpellsBySeries =
    "SELECT spell_id, series_id, name, description, appearance, tags, power_level, components, "
    "limitations, notes FROM series_spells WHERE +user_id=?1 AND series_id=?2";
// Must select the same columns in the same order as kSpellsBySeries, because read_spell reads both
// by position.
constexpr std::string_view kSpell =
    "SELECT spell_id, series_id, name, description, appearance, tags, power_level, components, "
    "limitations, notes FROM series_spells WHERE user_id=?1 AND spell_id=?2";
constexpr std::string_view kDeleteSpell =
    "DELETE FROM series_spells WHERE spell_id=?1 AND user_id=?2";
// The digest column is called hashed_name here but name_hash in series_spells.
constexpr std::string_view kInsertTag =
    "INSERT INTO series_spell_tags (tag_id, series_id, user_id, name, hashed_name, color, "
    "last_update) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
constexpr std::string_view kUpdateTag =
    "UPDATE series_spell_tags SET name=?1, hashed_name=?2, color=?3, last_update=?4 WHERE "
    "tag_id=?5 AND user_id=?6";
// The plus on user_id works as in kSpellsBySeries.
constexpr std::string_view kTagsBySeries =
    "SELECT tag_id, name, color FROM series_spell_tags WHERE +user_id=?1 AND series_id=?2";
constexpr std::string_view kDeleteTag =
    "DELETE FROM series_spell_tags WHERE tag_id=?1 AND user_id=?2";

// Each message holds French first, then English. The "Failed" ones report a statement that went
// wrong, the "NotAdded" ones an insert that ran but added no row.
constexpr Msg kAddSpellFailed{"Impossible d'ajouter le sort.", "Unable to add spell."};
constexpr Msg kSpellNotAdded{"Erreur lors de l'ajout du sort.", "Error adding spell."};
constexpr Msg kUpdateSpellFailed{"Impossible de mettre à jour le sort.", "Unable to update spell."};
constexpr Msg kListSpellsFailed{"Impossible de récupérer les sorts.", "Unable to retrieve spells."};
constexpr Msg kGetSpellFailed{"Impossible de récupérer le sort.", "Unable to retrieve spell."};
constexpr Msg kDeleteSpellFailed{"Impossible de supprimer le sort.", "Unable to delete spell."};
constexpr Msg kAddTagFailed{"Impossible d'ajouter le tag.", "Unable to add tag."};
constexpr Msg kTagNotAdded{"Erreur lors de l'ajout du tag.", "Error adding tag."};
constexpr Msg kUpdateTagFailed{"Impossible de mettre à jour le tag.", "Unable to update tag."};
constexpr Msg kListTagsFailed{"Impossible de récupérer les tags.", "Unable to retrieve tags."};
constexpr Msg kDeleteTagFailed{"Impossible de supprimer le tag.", "Unable to delete tag."};

AppError internal(const Msg& m, bool en) {
  return AppError::internal(m.str(en));
}

// Turns the row count of an insert into the id. With id "a1", a count of 1 gives "a1", a count of
// 0 gives the `none` message and an error gives the `failed` one. The database's own error is not
// passed on.
Result<std::string> inserted(const Result<int64_t>& n, const std::string& id, const Msg& failed,
                             const Msg& none, bool en) {
  if (!n) return fail(internal(failed, en));
  if (*n == 0) return fail(internal(none, en));
  return id;
}

// Zero rows is not an error here: it means that no row has both this id and this user, and the
// answer is false.
Result<bool> changed(const Result<int64_t>& n, const Msg& failed, bool en) {
  if (!n) return fail(internal(failed, en));
  return *n > 0;
}

// Description, appearance and tags are required texts here: a NULL fails the read.
SeriesSpellRow read_spell(db::Row& r) {
  // Column numbers follow the SELECT lists: 0 to 5 are the spell id, series id, name, description,
  // appearance and tags, and 6 to 9 the optional texts. The braces fill SeriesSpellRow by
  // position, so its members must keep this order.
  return {r.text(0), r.text(1),     r.text(2),     r.text(3),     r.text(4),
          r.text(5), r.opt_text(6), r.opt_text(7), r.opt_text(8), r.opt_text(9)};
}
}  // namespace

// The caller makes the id, and it comes back only once the row is in.
Result<std::string> insert_spell(db::Connection& c, const std::string& spell_id,
                                 const std::string& series_id, const std::string& user_id,
                                 const SeriesSpellValues& v, bool en) {
  auto n = db::execute(c, kInsertSpell, spell_id, series_id, user_id, v.name, v.name_hash,
                       v.description, v.appearance, v.tags, v.power_level, v.components,
                       v.limitations, v.notes, v.last_update);
  return inserted(n, spell_id, kAddSpellFailed, kSpellNotAdded, en);
}

Result<bool> update_spell(db::Connection& c, const std::string& user_id,
                          const std::string& spell_id, const SeriesSpellValues& v, bool en) {
  // `spell_id` and `user_id` are bound last and in the opposite order to the parameters. Both are
  // strings, so swapping them would compile and then match no row.
  auto n = db::execute(c, kUpdateSpell, v.name, v.name_hash, v.description, v.appearance, v.tags,
                       v.power_level, v.components, v.limitations, v.notes, v.last_update, spell_id,
                       user_id);
  return changed(n, kUpdateSpellFailed, en);
}

Result<std::vector<SeriesSpellRow>> get_spells_by_series(db::Connection& c,
                                                         const std::string& user_id,
                                                         const std::string& series_id, bool en) {
  auto rows = db::query_all(c, kSpellsBySeries, read_spell, user_id, series_id);
  // Only a failed query is an error; a series without spells gives an empty list.
  if (!rows) return fail(internal(kListSpellsFailed, en));
  return std::move(*rows);
}

Result<std::optional<SeriesSpellRow>> get_spell(db::Connection& c, const std::string& user_id,
                                                const std::string& spell_id, bool en) {
  // Two layers: `!row` means the query failed, while a spell that is not found is a success
  // holding nullopt, which the caller has to check for.
  auto row = db::query_optional(c, kSpell, read_spell, user_id, spell_id);
  if (!row) return fail(internal(kGetSpellFailed, en));
  return std::move(*row);
}

Result<bool> delete_spell(db::Connection& c, const std::string& user_id,
                          const std::string& spell_id, bool en) {
  // The id is bound before the user, as the statement numbers them, although the parameters come
  // the other way round.
  return changed(db::execute(c, kDeleteSpell, spell_id, user_id), kDeleteSpellFailed, en);
}

Result<std::string> insert_tag(db::Connection& c, const std::string& tag_id,
                               const std::string& series_id, const std::string& user_id,
                               const std::string& name, const std::string& hashed_name,
                               const OptText& color, int64_t last_update, bool en) {
  // `tags` of a spell are not touched by this; a tag is a row of its own, tied to the series.
  auto n =
      db::execute(c, kInsertTag, tag_id, series_id, user_id, name, hashed_name, color, last_update);
  return inserted(n, tag_id, kAddTagFailed, kTagNotAdded, en);
}

Result<bool> update_tag(db::Connection& c, const std::string& user_id, const std::string& tag_id,
                        const std::string& name, const std::string& hashed_name,
                        const OptText& color, int64_t last_update, bool en) {
  // The statement sets name, digest and colour together, so `hashed_name` must be the digest of
  // this same `name` or the two columns drift apart.
  auto n = db::execute(c, kUpdateTag, name, hashed_name, color, last_update, tag_id, user_id);
  return changed(n, kUpdateTagFailed, en);
}

Result<std::vector<SeriesSpellTagRow>> get_tags_by_series(db::Connection& c,
                                                          const std::string& user_id,
                                                          const std::string& series_id, bool en) {
  auto rows = db::query_all(
      c, kTagsBySeries,
      [](db::Row& r) {
        // Read in the order tag_id, name, color. A NULL colour becomes nullopt, while the id and
        // name are read as required texts.
        return SeriesSpellTagRow{r.text(0), r.text(1), r.opt_text(2)};
      },
      user_id, series_id);
  if (!rows) return fail(internal(kListTagsFailed, en));
  return std::move(*rows);
}

Result<bool> delete_tag(db::Connection& c, const std::string& user_id, const std::string& tag_id,
                        bool en) {
  // Removes the tag row alone; this statement leaves the tags text stored in series_spells
  // unchanged.
  return changed(db::execute(c, kDeleteTag, tag_id, user_id), kDeleteTagFailed, en);
}

}  // namespace pennox::domains::series_spell::SeriesSpellRepository
