/*
 * Runs fixed statements with bound parameters on book_spell_tags and turns what the engine answers
 * into the Result the callers use. Reads go through or_msg, which keeps the value and swaps the
 * error; updates, deletes and the sync insert go through changed, which turns a row count into a
 * bool. Every statement except the two inserts filters on user_id, so another user's tag id
 * matches nothing. Rows are read by column position, so a SELECT and its reader must change
 * together.
 */
#include "domains/spell_tag/repo.h"

#include "helpers/messages.h"

namespace pennox::domains::spell_tag::SpellTagRepository {

namespace {

// The tag id is bound first and the user id second, the reverse of delete_tag's parameters. Both
// are text, so a swap would raise no error and simply match nothing.
constexpr std::string_view kDelete = "DELETE FROM book_spell_tags WHERE tag_id=?1 AND user_id=?2";
// The unary plus keeps SQLite from using an index for the user_id term, leaving book_id as the
// term to search by; it does not change which rows match. There is no ORDER BY, so callers can't
// rely on an order.
constexpr std::string_view kByBook =
    "SELECT tag_id, book_id, name, color FROM book_spell_tags WHERE +user_id=?1 AND book_id=?2";
constexpr std::string_view kInsert =
    "INSERT INTO book_spell_tags (tag_id, book_id, user_id, name, name_hash, color, last_update) "
    "VALUES "
    "(?1,?2,?3,?4,?5,?6,?7)";
// Used by both update functions. book_id is not in the SET list, so a tag stays in its book.
constexpr std::string_view kUpdate =
    "UPDATE book_spell_tags SET name=?1, name_hash=?2, color=?3, last_update=?4 WHERE tag_id=?5 "
    "AND user_id=?6";
constexpr std::string_view kExists = "SELECT 1 FROM book_spell_tags WHERE tag_id=?1 AND user_id=?2";
// REPLACE removes the conflicting row and inserts a new one, so a column left out of this list
// would fall back to its default instead of keeping its old value.
constexpr std::string_view kInsertForSync =
    "INSERT OR REPLACE INTO book_spell_tags (tag_id, book_id, user_id, name, name_hash, color, "
    "last_update) "
    "VALUES (?1,?2,?3,?4,?5,?6,?7)";
// No book filter: the synchronisation state covers the user's tags across all books.
constexpr std::string_view kSynced =
    "SELECT tag_id, book_id, name, last_update FROM book_spell_tags WHERE user_id=?1";
// complete_row reads these columns by index, and kCompleteById shares that reader, so both lists
// must keep the same columns in the same order.
constexpr std::string_view kCompleteByBook =
    "SELECT tag_id, book_id, user_id, name, name_hash, color, last_update FROM book_spell_tags "
    "WHERE +user_id=?1 AND book_id=?2";
constexpr std::string_view kCompleteById =
    "SELECT tag_id, book_id, user_id, name, name_hash, color, last_update FROM book_spell_tags "
    "WHERE user_id=?1 AND tag_id=?2";

// In each pair the French text comes first and the English second; str(en) picks one by the user's
// language flag.
constexpr Msg kDeleteFailed{"Impossible de supprimer le tag de sort.",
                            "Unable to delete spell tag."};
constexpr Msg kListFailed{"Impossible de récupérer les tags de sorts.",
                          "Unable to retrieve spell tags."};
constexpr Msg kAddFailed{"Impossible d'ajouter le tag de sort.", "Unable to add spell tag."};
// For an insert that ran without error yet reported no row, kept apart from kAddFailed, which
// stands for a statement that failed.
constexpr Msg kAddNoRow{"Une erreur s'est produite lors de l'ajout du tag.", "Error adding tag."};
constexpr Msg kUpdateFailed{"Impossible de mettre à jour le tag de sort.",
                            "Unable to update spell tag."};
constexpr Msg kExistsFailed{"Impossible de vérifier l'existence du tag.",
                            "Unable to check tag existence."};
constexpr Msg kInsertForSyncFailed{"Impossible d'insérer le tag de sort.",
                                   "Unable to insert spell tag."};
constexpr Msg kSyncedFailed{"Impossible de récupérer les tags de sorts synchronisés.",
                            "Unable to retrieve synced spell tags."};
constexpr Msg kGetFailed{"Impossible de récupérer le tag de sort.",
                         "Unable to retrieve spell tag."};

// Only a failed Result takes the message: an empty list, a false or an absent optional is still a
// success and passes through.
template <class T>
Result<T> or_msg(Result<T> r, const Msg& m, bool en) {
  if (!r) return fail(AppError::internal(m.str(en)));
  return r;
}

// A count of 0 gives false, 1 or more gives true. A statement that matched nothing is therefore a
// success holding false, and callers must look at the value as well as at the error.
Result<bool> changed(Result<int64_t> n, const Msg& m, bool en) {
  if (!n) return fail(AppError::internal(m.str(en)));
  return *n > 0;
}

// Filled by position: 0 to 6 are tag_id, book_id, user_id, name, name_hash, color and last_update.
// Only color is read as optional; the name is passed on still encrypted.
exchange::BookSpellTagsTable complete_row(db::Row& r) {
  return {r.text(0), r.text(1), r.text(2), r.text(3), r.text(4), r.opt_text(5), r.i64(6)};
}

}  // namespace

// Removes the row alone. The id may still sit in the spells' tag lists, so a caller has to strip
// it there in the same step, as delete_spell_tag does.
Result<bool> delete_tag(db::Connection& c, const std::string& user_id, const std::string& tag_id,
                        bool en) {
  return changed(db::execute(c, kDelete, tag_id, user_id), kDeleteFailed, en);
}

Result<std::vector<SpellTagRow>> get_tags_by_book(db::Connection& c, const std::string& user_id,
                                                  const std::string& book_id, bool en) {
  return or_msg(db::query_all(
                    c, kByBook,
                    [](db::Row& r) {
                      return SpellTagRow{r.text(0), r.text(1), r.text(2), r.opt_text(3)};
                    },
                    user_id, book_id),
                kListFailed, en);
}

// A plain INSERT: unlike insert_tag_for_sync, an id that breaks a uniqueness constraint fails with
// kAddFailed and leaves the existing row alone.
Result<std::string> insert_tag(db::Connection& c, const std::string& tag_id,
                               const std::string& book_id, const std::string& user_id,
                               const std::string& name, const std::string& name_hash,
                               const Opt& color, int64_t last_update, bool en) {
  auto n = db::execute(c, kInsert, tag_id, book_id, user_id, name, name_hash, color, last_update);
  if (!n) return fail(AppError::internal(kAddFailed.str(en)));
  if (*n == 0) return fail(AppError::internal(kAddNoRow.str(en)));
  return tag_id;
}

Result<bool> update_tag(db::Connection& c, const std::string& user_id, const std::string& tag_id,
                        const std::string& name, const std::string& name_hash, const Opt& color,
                        int64_t last_update, bool en) {
  // The arguments follow ?1 to ?6 of kUpdate, new values first and keys last, not the order of
  // this function's parameters.
  return changed(db::execute(c, kUpdate, name, name_hash, color, last_update, tag_id, user_id),
                 kUpdateFailed, en);
}

// Asks about this user's tags only: an id stored under another user answers false.
Result<bool> tag_exists(db::Connection& c, const std::string& user_id, const std::string& tag_id,
                        bool en) {
  return or_msg(db::exists(c, kExists, tag_id, user_id), kExistsFailed, en);
}

Result<bool> insert_tag_for_sync(db::Connection& c, const std::string& tag_id,
                                 const std::string& book_id, const std::string& user_id,
                                 const std::string& name, const std::string& name_hash,
                                 const Opt& color, int64_t last_update, bool en) {
  return changed(
      db::execute(c, kInsertForSync, tag_id, book_id, user_id, name, name_hash, color, last_update),
      kInsertForSyncFailed, en);
}

// Runs the same statement as update_tag, so a change to kUpdate reaches local edits and the
// synchronisation alike. An unknown id answers false and inserts nothing.
Result<bool> update_tag_for_sync(db::Connection& c, const std::string& user_id,
                                 const std::string& tag_id, const std::string& name,
                                 const std::string& name_hash, const Opt& color,
                                 int64_t last_update, bool en) {
  return changed(db::execute(c, kUpdate, name, name_hash, color, last_update, tag_id, user_id),
                 kUpdateFailed, en);
}

Result<std::vector<SyncedSpellTagRow>> get_synced_tags(db::Connection& c,
                                                       const std::string& user_id, bool en) {
  return or_msg(db::query_all(
                    c, kSynced,
                    [](db::Row& r) {
                      return SyncedSpellTagRow{r.text(0), r.text(1), r.text(2), r.i64(3)};
                    },
                    user_id),
                kSyncedFailed, en);
}

Result<std::vector<exchange::BookSpellTagsTable>> get_complete_tags_by_book(db::Connection& c,
                                                                        const std::string& user_id,
                                                                        const std::string& book_id,
                                                                        bool en) {
  return or_msg(db::query_all(c, kCompleteByBook, complete_row, user_id, book_id), kListFailed, en);
}

// No matching row is a success holding an empty optional; kGetFailed is for a query that failed.
Result<std::optional<exchange::BookSpellTagsTable>> get_complete_tag(db::Connection& c,
                                                                 const std::string& user_id,
                                                                 const std::string& tag_id,
                                                                 bool en) {
  return or_msg(db::query_optional(c, kCompleteById, complete_row, user_id, tag_id), kGetFailed,
                en);
}

}  // namespace pennox::domains::spell_tag::SpellTagRepository
