// The series spell statements of synchronisation: existence checks, upserts and updates of
// received rows, the sync summaries and the stored rows of one series for upload.
#include "domains/series_spell/repo.h"
#include "helpers/messages.h"

namespace pennox::domains::series_spell::SeriesSpellRepository {

namespace {
// The user is part of the condition, so a spell id held by another user answers as absent.
constexpr std::string_view kSpellExists =
    "SELECT 1 FROM series_spells WHERE spell_id=?1 AND user_id=?2";
// In the conflict branch, excluded.* stands for the values the insert tried to write, so nothing
// is bound twice and an incoming NULL clears a stored text. SQLite accepts ON CONFLICT(spell_id)
// only with a uniqueness rule on that column. Times are not compared: a received row replaces the
// stored one even when its last_update is smaller.
constexpr std::string_view kUpsertSpell =
    "INSERT INTO series_spells (spell_id, series_id, user_id, name, name_hash, description, "
    "appearance, tags, power_level, components, limitations, notes, last_update) VALUES (?1, "
    "?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13) ON CONFLICT(spell_id) DO UPDATE SET "
    "name = excluded.name, name_hash = excluded.name_hash, description = excluded.description, "
    "appearance = excluded.appearance, tags = excluded.tags, power_level = "
    "excluded.power_level, components = excluded.components, limitations = "
    "excluded.limitations, notes = excluded.notes, last_update = excluded.last_update";
// The values take ?1 to ?9 and the keys come last, at ?10 and ?11. The digest is not among the
// columns; the series writer sets it with a separate statement after this one.
constexpr std::string_view kUpdateSpell =
    "UPDATE series_spells SET name = ?1, description = ?2, appearance = ?3, tags = ?4, "
    "power_level = ?5, components = ?6, limitations = ?7, notes = ?8, last_update = ?9 WHERE "
    "spell_id = ?10 AND user_id = ?11";
// The unary + keeps SQLite from using an index on user_id for that term, which leaves series_id to
// drive the lookup; the user filter still applies. The reader takes these columns by position, 0
// to 12, so their order must change together with it.
constexpr std::string_view kCompleteSpells =
    "SELECT spell_id, series_id, user_id, name, name_hash, description, appearance, tags, "
    "power_level, components, limitations, notes, last_update FROM series_spells WHERE "
    "series_id = ?1 AND +user_id = ?2";
// Without ORDER BY, SQLite promises no row order, so callers should not rely on one.
constexpr std::string_view kSyncedSpells =
    "SELECT spell_id, series_id, name, last_update FROM series_spells WHERE user_id = ?1";
constexpr std::string_view kTagExists =
    "SELECT 1 FROM series_spell_tags WHERE tag_id=?1 AND user_id=?2";
// A NULL colour in the received row overwrites a stored colour. The series and the user are bound
// for the insert but missing from the SET list, so a conflict leaves the row where it was.
constexpr std::string_view kUpsertTag =
    "INSERT INTO series_spell_tags (tag_id, series_id, user_id, name, hashed_name, color, "
    "last_update) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(tag_id) DO UPDATE SET name = "
    "excluded.name, hashed_name = excluded.hashed_name, color = excluded.color, last_update = "
    "excluded.last_update";
constexpr std::string_view kUpdateTag =
    "UPDATE series_spell_tags SET name = ?1, color = ?2, last_update = ?3 WHERE tag_id = ?4 AND "
    "user_id = ?5";
// The same + on user_id as for the spells, with the same effect on the choice of index.
constexpr std::string_view kCompleteTags =
    "SELECT tag_id, series_id, user_id, name, hashed_name, color, last_update FROM "
    "series_spell_tags WHERE series_id = ?1 AND +user_id = ?2";
// Column order matches kSyncedSpells, which is what lets read_synced serve both tables.
constexpr std::string_view kSyncedTags =
    "SELECT tag_id, series_id, name, last_update FROM series_spell_tags WHERE user_id = ?1";

constexpr Msg kSpellExistsFailed{"Impossible de vérifier l'existence du sort.",
                                 "Unable to check spell existence."};
constexpr Msg kUpsertSpellFailed{"Impossible d'insérer le sort pour sync.",
                                 "Unable to insert spell for sync."};
// The sync service uses a message of the same wording for the digest refresh, so a failure in
// either half of an update reads the same to the user.
constexpr Msg kUpdateSpellFailed{"Impossible de mettre à jour le sort série pour sync.",
                                 "Unable to update series spell for sync."};
constexpr Msg kCompleteSpellsFailed{"Impossible de récupérer les sorts pour sync.",
                                    "Unable to retrieve spells for sync."};
constexpr Msg kSyncedSpellsFailed{"Impossible de récupérer les sorts de série pour sync.",
                                  "Unable to retrieve series spells for sync."};
constexpr Msg kTagExistsFailed{"Impossible de vérifier l'existence du tag.",
                               "Unable to check tag existence."};
constexpr Msg kUpsertTagFailed{"Impossible d'insérer le tag pour sync.",
                               "Unable to insert tag for sync."};
constexpr Msg kUpdateTagFailed{"Impossible de mettre à jour le tag série pour sync.",
                               "Unable to update series tag for sync."};
// Both tag listings share one pair.
constexpr Msg kTagsForSyncFailed{"Impossible de récupérer les tags de sort pour sync.",
                                 "Unable to retrieve spell tags for sync."};

// Replaces a database error with an internal error carrying the localised message; the original
// error is dropped here. A successful result passes through untouched.
template <class T>
Result<T> or_msg(Result<T> r, const Msg& m, bool en) {
  if (!r) return fail(AppError::internal(m.str(en)));
  return r;
}

// Turns a row count into an answer: 0 gives false, 1 or more gives true, and a failed statement
// stays an error. Callers can therefore tell "no row matched" from "the statement failed".
Result<bool> changed(const Result<int64_t>& n, const Msg& m, bool en) {
  if (!n) return fail(AppError::internal(m.str(en)));
  return *n > 0;
}

// Reads by position: id, series id, name, time. The name is still in its stored, encrypted form. A
// new column in either summary statement has to go after these four or be matched here.
SyncedSeriesSpellRow read_synced(db::Row& r) {
  return {r.text(0), r.text(1), r.text(2), r.i64(3)};
}
}  // namespace

Result<bool> spell_exists(db::Connection& c, const std::string& user_id,
                          const std::string& spell_id, bool en) {
  // The statement binds the spell first and the user second, the reverse of the parameters above.
  // Both are strings, so swapping them would compile and simply find nothing.
  return or_msg(db::exists(c, kSpellExists, spell_id, user_id), kSpellExistsFailed, en);
}

Result<bool> upsert_spell(db::Connection& c, const std::string& spell_id,
                          const std::string& series_id, const std::string& user_id,
                          const SeriesSpellValues& v, bool en) {
  // The thirteen arguments follow ?1 to ?13 one by one. Values must arrive already encrypted, with
  // v.name_hash filled, since this is the path that writes the digest.
  return changed(db::execute(c, kUpsertSpell, spell_id, series_id, user_id, v.name, v.name_hash,
                             v.description, v.appearance, v.tags, v.power_level, v.components,
                             v.limitations, v.notes, v.last_update),
                 kUpsertSpellFailed, en);
}

Result<bool> update_spell_for_sync(db::Connection& c, const std::string& spell_id,
                                   const std::string& user_id, const SeriesSpellValues& v,
                                   bool en) {
  // False means that no row has both this id and this user; nothing is inserted in that case.
  return changed(
      db::execute(c, kUpdateSpell, v.name, v.description, v.appearance, v.tags, v.power_level,
                  v.components, v.limitations, v.notes, v.last_update, spell_id, user_id),
      kUpdateSpellFailed, en);
}

Result<std::vector<exchange::SeriesSpellsTable>> get_complete_spells_by_series(
    db::Connection& c, const std::string& user_id, const std::string& series_id, bool en) {
  return or_msg(db::query_all(
                    c, kCompleteSpells,
                    [](db::Row& r) {
                      // Positional initialisation: the struct's members and the select list must
                      // keep the same order. Columns 5 to 7 tolerate NULL as "", 8 to 11 keep NULL
                      // as an absent value, and 12 is the time. A column added in the middle
                      // shifts the later indexes.
                      return exchange::SeriesSpellsTable{
                          r.text(0),     r.text(1),          r.text(2),          r.text(3),
                          r.text(4),     r.text_or_empty(5), r.text_or_empty(6), r.text_or_empty(7),
                          r.opt_text(8), r.opt_text(9),      r.opt_text(10),     r.opt_text(11),
                          r.i64(12)};
                    },
                    series_id, user_id),
                kCompleteSpellsFailed, en);
}

Result<std::vector<SyncedSeriesSpellRow>> get_synced_spells(db::Connection& c,
                                                            const std::string& user_id, bool en) {
  return or_msg(db::query_all(c, kSyncedSpells, read_synced, user_id), kSyncedSpellsFailed, en);
}

Result<bool> tag_exists(db::Connection& c, const std::string& user_id, const std::string& tag_id,
                        bool en) {
  // Tag first, user second, as the statement numbers them.
  return or_msg(db::exists(c, kTagExists, tag_id, user_id), kTagExistsFailed, en);
}

Result<bool> upsert_tag(db::Connection& c, const std::string& tag_id, const std::string& series_id,
                        const std::string& user_id, const std::string& name,
                        const std::string& hashed_name, const OptText& color, int64_t last_update,
                        bool en) {
  // An absent colour is bound like the other values and ends up as NULL, on the insert and on the
  // conflict branch alike.
  return changed(
      db::execute(c, kUpsertTag, tag_id, series_id, user_id, name, hashed_name, color, last_update),
      kUpsertTagFailed, en);
}

Result<bool> update_tag_for_sync(db::Connection& c, const std::string& tag_id,
                                 const std::string& user_id, const std::string& name,
                                 const OptText& color, int64_t last_update, bool en) {
  // The hashed name is not a parameter here, so a caller that changes the name has to store the
  // new digest itself.
  return changed(db::execute(c, kUpdateTag, name, color, last_update, tag_id, user_id),
                 kUpdateTagFailed, en);
}

Result<std::vector<exchange::SeriesSpellTagsTable>> get_complete_tags_by_series(
    db::Connection& c, const std::string& user_id, const std::string& series_id, bool en) {
  return or_msg(db::query_all(
                    c, kCompleteTags,
                    [](db::Row& r) {
                      // Only the colour, at position 5, may be absent; the other texts are read as
                      // required ones.
                      return exchange::SeriesSpellTagsTable{r.text(0), r.text(1), r.text(2),
                                                        r.text(3), r.text(4), r.opt_text(5),
                                                        r.i64(6)};
                    },
                    series_id, user_id),
                kTagsForSyncFailed, en);
}

Result<std::vector<SyncedSeriesSpellRow>> get_synced_tags(db::Connection& c,
                                                          const std::string& user_id, bool en) {
  return or_msg(db::query_all(c, kSyncedTags, read_synced, user_id), kTagsForSyncFailed, en);
}

}  // namespace pennox::domains::series_spell::SeriesSpellRepository
