/*
 * Runs the SQL on book_spells and converts its rows to and from structs. Each function binds its
 * arguments by position to one of the statements below, and spell_row or complete_row reads the
 * columns back by index. or_msg and changed then turn the outcome into a value or a failure in the
 * user's language. Because everything is positional, a statement, its argument list and its row
 * reader have to be changed together. Nothing is encrypted or decrypted here, so callers pass and
 * receive the stored form.
 */
#include "domains/spell/repo.h"

#include "helpers/messages.h"

namespace pennox::domains::spell::SpellRepository {

namespace {

// The unary plus in +user_id keeps SQLite from using an index for that term, which leaves book_id
// to drive the search; the rows that match are the same. There is no ORDER BY, so they come in the
// order SQLite walks them. The column order is the one spell_row expects.
constexpr std::string_view kByBook =
    "SELECT spell_id, book_id, name, description, appearance, tags, power_level, components, "
    "limitations, notes, "
    "series_spell_id FROM book_spells WHERE +user_id=?1 AND book_id=?2";
constexpr std::string_view kById =
    "SELECT spell_id, book_id, name, description, appearance, tags, power_level, components, "
    "limitations, notes, "
    "series_spell_id FROM book_spells WHERE user_id=?1 AND spell_id=?2";
// Leaves series_spell_id out, so the new row gets that column's default. kInsertLinked adds it as
// ?13 and moves last_update to ?14.
constexpr std::string_view kInsert =
    "INSERT INTO book_spells (spell_id, book_id, user_id, name, name_hash, description, "
    "appearance, tags, "
    "power_level, components, limitations, notes, last_update) VALUES "
    "(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13)";
constexpr std::string_view kInsertLinked =
    "INSERT INTO book_spells (spell_id, book_id, user_id, name, name_hash, description, "
    "appearance, tags, "
    "power_level, components, limitations, notes, series_spell_id, last_update) VALUES "
    "(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14)";
// Doesn't touch series_spell_id or book_id, so both keep their stored values. The sync update runs
// this statement too, and a change here reaches both callers.
constexpr std::string_view kUpdate =
    "UPDATE book_spells SET name=?1, name_hash=?2, description=?3, appearance=?4, tags=?5, "
    "power_level=?6, "
    "components=?7, limitations=?8, notes=?9, last_update=?10 WHERE spell_id=?11 AND user_id=?12";
// The link takes ?10, which pushes last_update to ?11 and the two ids to ?12 and ?13.
constexpr std::string_view kUpdateLinked =
    "UPDATE book_spells SET name=?1, name_hash=?2, description=?3, appearance=?4, tags=?5, "
    "power_level=?6, "
    "components=?7, limitations=?8, notes=?9, series_spell_id=?10, last_update=?11 WHERE "
    "spell_id=?12 AND "
    "user_id=?13";
constexpr std::string_view kDelete = "DELETE FROM book_spells WHERE spell_id=?1 AND user_id=?2";
constexpr std::string_view kUpdateTags =
    "UPDATE book_spells SET tags=?1, last_update=?2 WHERE spell_id=?3 AND user_id=?4";
constexpr std::string_view kExists = "SELECT 1 FROM book_spells WHERE spell_id=?1 AND user_id=?2";
// OR REPLACE removes a row that conflicts on a unique key before inserting, so columns not listed
// here don't survive from the old row.
constexpr std::string_view kInsertForSync =
    "INSERT OR REPLACE INTO book_spells (spell_id, book_id, user_id, name, name_hash, description, "
    "appearance, "
    "tags, power_level, components, limitations, notes, last_update) VALUES "
    "(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13)";
constexpr std::string_view kSynced =
    "SELECT spell_id, book_id, name, last_update FROM book_spells WHERE user_id=?1";
// Reads the thirteen columns of the exchange record, with user_id and name_hash but without
// series_spell_id. The plus sign has the same purpose as in kByBook.
constexpr std::string_view kCompleteByBook =
    "SELECT spell_id, book_id, user_id, name, name_hash, description, appearance, tags, "
    "power_level, components, "
    "limitations, notes, last_update FROM book_spells WHERE +user_id=?1 AND book_id=?2";
constexpr std::string_view kCompleteById =
    "SELECT spell_id, book_id, user_id, name, name_hash, description, appearance, tags, "
    "power_level, components, "
    "limitations, notes, last_update FROM book_spells WHERE user_id=?1 AND spell_id=?2";

// Each message holds the French text first and the English second; the en flag picks one when a
// failure is built.
constexpr Msg kListFailed{"Impossible de récupérer les sorts.", "Unable to retrieve spells."};
constexpr Msg kGetFailed{"Impossible de récupérer le sort.", "Unable to retrieve spell."};
constexpr Msg kAddFailed{"Impossible d'ajouter le sort.", "Unable to add spell."};
constexpr Msg kAddNoRow{"Une erreur s'est produite lors de l'ajout du sort.",
                        "Error adding spell."};
constexpr Msg kUpdateFailed{"Impossible de mettre à jour le sort.", "Unable to update spell."};
constexpr Msg kDeleteFailed{"Impossible de supprimer le sort.", "Unable to delete spell."};
constexpr Msg kUpdateTagsFailed{"Impossible de mettre à jour les tags du sort.",
                                "Unable to update spell tags."};
constexpr Msg kExistsFailed{"Impossible de vérifier l'existence du sort.",
                            "Unable to check spell existence."};
constexpr Msg kInsertForSyncFailed{"Impossible d'insérer le sort.", "Unable to insert spell."};
constexpr Msg kSyncedFailed{"Impossible de récupérer les sorts synchronisés.",
                            "Unable to retrieve synced spells."};

// Swaps the error for the operation's own message and lets a success through untouched. An empty
// list or a nullopt is a success here, so a missing row isn't reported as a failure.
template <class T>
Result<T> or_msg(Result<T> r, const Msg& m, bool en) {
  if (!r) return fail(AppError::internal(m.str(en)));
  return r;
}

// Turns a row count into an answer: 0 gives false, 1 or more gives true, and only a failed
// statement gives an error. Callers must read false as "no such row for this user".
Result<bool> changed(Result<int64_t> n, const Msg& m, bool en) {
  if (!n) return fail(AppError::internal(m.str(en)));
  return *n > 0;
}

// The indexes follow the SELECT lists of kByBook and kById, from spell_id at 0 to series_spell_id
// at 10. The first three columns are read as required text, the others may be null.
SpellRow spell_row(db::Row& r) {
  return {r.text(0),     r.text(1),     r.text(2),     r.opt_text(3), r.opt_text(4), r.opt_text(5),
          r.opt_text(6), r.opt_text(7), r.opt_text(8), r.opt_text(9), r.opt_text(10)};
}

// Matches kCompleteByBook and kCompleteById, where user_id sits at 2 and name_hash at 4, so the
// indexes differ from spell_row's. The last one, 12, is the integer last_update.
exchange::BookSpellsTable complete_row(db::Row& r) {
  return {r.text(0),      r.text(1),      r.text(2),     r.text(3),     r.text(4),
          r.opt_text(5),  r.opt_text(6),  r.opt_text(7), r.opt_text(8), r.opt_text(9),
          r.opt_text(10), r.opt_text(11), r.i64(12)};
}

// The spell id is ?1 and the user id ?2, the reverse of kById; book_of_spell binds them in that
// order.
constexpr std::string_view kBookOfSpell =
    "SELECT book_id FROM book_spells WHERE spell_id = ?1 AND user_id = ?2";
}  // namespace

Result<std::vector<SpellRow>> get_spells_by_book(db::Connection& c, const std::string& user_id,
                                                 const std::string& book_id, bool en) {
  return or_msg(db::query_all(c, kByBook, spell_row, user_id, book_id), kListFailed, en);
}

// A spell that belongs to another user gives nullopt, just like an id that doesn't exist.
Result<std::optional<SpellRow>> get_spell(db::Connection& c, const std::string& user_id,
                                          const std::string& spell_id, bool en) {
  return or_msg(db::query_optional(c, kById, spell_row, user_id, spell_id), kGetFailed, en);
}

Result<std::string> insert_spell(db::Connection& c, const std::string& spell_id,
                                 const std::string& book_id, const std::string& user_id,
                                 const SpellColumns& v, int64_t last_update,
                                 const Opt& series_spell_id, bool en) {
  // The test is whether the optional holds a value, not whether the text is empty. With nullopt
  // the 13-value statement runs; with "" the 14-value one runs and stores an empty link.
  auto n = series_spell_id
               ? db::execute(c, kInsertLinked, spell_id, book_id, user_id, v.name, v.name_hash,
                             v.description, v.appearance, v.tags, v.power_level, v.components,
                             v.limitations, v.notes, *series_spell_id, last_update)
               : db::execute(c, kInsert, spell_id, book_id, user_id, v.name, v.name_hash,
                             v.description, v.appearance, v.tags, v.power_level, v.components,
                             v.limitations, v.notes, last_update);
  if (!n) return fail(AppError::internal(kAddFailed.str(en)));
  // A statement that succeeds without adding a row is told apart from one that fails by its own
  // message.
  if (*n == 0) return fail(AppError::internal(kAddNoRow.str(en)));
  return spell_id;
}

// Two statements are needed because binding an absent link as a value would overwrite the stored
// one. All the other columns of SpellColumns are rewritten on each call.
Result<bool> update_spell(db::Connection& c, const std::string& user_id,
                          const std::string& spell_id, const SpellColumns& v, int64_t last_update,
                          const Opt& series_spell_id, bool en) {
  auto n = series_spell_id
               ? db::execute(c, kUpdateLinked, v.name, v.name_hash, v.description, v.appearance,
                             v.tags, v.power_level, v.components, v.limitations, v.notes,
                             *series_spell_id, last_update, spell_id, user_id)
               : db::execute(c, kUpdate, v.name, v.name_hash, v.description, v.appearance, v.tags,
                             v.power_level, v.components, v.limitations, v.notes, last_update,
                             spell_id, user_id);
  return changed(std::move(n), kUpdateFailed, en);
}

// The user id in the condition keeps the delete to the caller's own rows; another user's spell
// gives false.
Result<bool> delete_spell(db::Connection& c, const std::string& user_id,
                          const std::string& spell_id, bool en) {
  return changed(db::execute(c, kDelete, spell_id, user_id), kDeleteFailed, en);
}

// Rewrites the tag column alone and takes `tags` as the finished stored text, not as a list of
// ids. last_update moves with it, so the change shows in get_synced_spells.
Result<bool> update_spell_tags(db::Connection& c, const std::string& user_id,
                               const std::string& spell_id, const std::string& tags,
                               int64_t last_update, bool en) {
  return changed(db::execute(c, kUpdateTags, tags, last_update, spell_id, user_id),
                 kUpdateTagsFailed, en);
}

Result<bool> spell_exists(db::Connection& c, const std::string& user_id,
                          const std::string& spell_id, bool en) {
  return or_msg(db::exists(c, kExists, spell_id, user_id), kExistsFailed, en);
}

// The owner comes from the record's own user_id, as there is no separate user argument; the caller
// must have set it to the right user.
Result<bool> insert_spell_for_sync(db::Connection& c, const exchange::BookSpellsTable& r, bool en) {
  return changed(db::execute(c, kInsertForSync, r.spell_id, r.book_id, r.user_id, r.name,
                             r.name_hash, r.description, r.appearance, r.tags, r.power_level,
                             r.components, r.limitations, r.notes, r.last_update),
                 kInsertForSyncFailed, en);
}

// Here the row is matched by the user_id argument, and the record's user_id and book_id are
// ignored. False means that the user has no such spell, and nothing is inserted in its place.
Result<bool> update_spell_for_sync(db::Connection& c, const std::string& user_id,
                                   const exchange::BookSpellsTable& r, bool en) {
  return changed(db::execute(c, kUpdate, r.name, r.name_hash, r.description, r.appearance, r.tags,
                             r.power_level, r.components, r.limitations, r.notes, r.last_update,
                             r.spell_id, user_id),
                 kUpdateFailed, en);
}

// Covers the user's spells in all books, with just the ids, the name and the time of last change.
Result<std::vector<SyncedSpellRow>> get_synced_spells(db::Connection& c, const std::string& user_id,
                                                      bool en) {
  return or_msg(db::query_all(
                    c, kSynced,
                    [](db::Row& r) {
                      return SyncedSpellRow{r.text(0), r.text(1), r.text(2), r.i64(3)};
                    },
                    user_id),
                kSyncedFailed, en);
}

Result<std::vector<exchange::BookSpellsTable>> get_complete_spells_by_book(db::Connection& c,
                                                                       const std::string& user_id,
                                                                       const std::string& book_id,
                                                                       bool en) {
  return or_msg(db::query_all(c, kCompleteByBook, complete_row, user_id, book_id), kListFailed, en);
}

Result<std::optional<exchange::BookSpellsTable>> get_complete_spell(db::Connection& c,
                                                                const std::string& user_id,
                                                                const std::string& spell_id,
                                                                bool en) {
  return or_msg(db::query_optional(c, kCompleteById, complete_row, user_id, spell_id), kGetFailed,
                en);
}

// Only the first column is needed, so a plain text reader replaces the row mappers. nullopt also
// covers an id owned by someone else.
Result<std::optional<std::string>> book_of_spell(db::Connection& c, const std::string& user_id,
    const std::string& id) {
  return db::query_optional(c, kBookOfSpell, db::text_column, id, user_id);
}

}  // namespace pennox::domains::spell::SpellRepository
