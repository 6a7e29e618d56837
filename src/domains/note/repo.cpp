/*
 * Runs the SQL that stores, moves, reads and deletes notes, one statement per function, over a
 * connection the caller passes in. Arguments are bound by position to ?1, ?2 and so on, and rows
 * come back through small readers that take columns by index, so a statement, its call and its
 * reader have to change together. Each read, update and delete filters on user_id, so another
 * user's note looks the same as a missing one. A database failure is replaced by an internal
 * AppError in the caller's language, while a missing row is an ordinary answer: false, zero, an
 * empty optional or an empty list.
 */
#include "domains/note/repo.h"

#include "helpers/messages.h"

namespace pennox::domains::note::NoteRepository {

namespace {
// Here note_id is ?1 and user_id is ?2, while kContentById, kComplete and kDetail take user_id
// first. Both are strings, so arguments passed in the wrong order still compile and simply match
// no row.
constexpr std::string_view kDelete = "DELETE FROM notes WHERE note_id=?1 AND user_id=?2";
constexpr std::string_view kDeleteOwned =
    "DELETE FROM notes WHERE user_id=?1 AND owner_type=?2 AND owner_id=?3";
// The unary plus in +user_id leaves the comparison's result alone but stops SQLite from using an
// index on user_id for that term. The planner is left to search by owner_type and owner_id, which
// narrows further than all the notes of one user.
constexpr std::string_view kByOwner =
    "SELECT note_id, owner_type, owner_id, title, content, tags FROM notes "
    "WHERE +user_id=?1 AND owner_type=?2 AND owner_id=?3";
constexpr std::string_view kExists = "SELECT 1 FROM notes WHERE note_id=?1 AND user_id=?2";
constexpr std::string_view kTime = "SELECT last_update FROM notes WHERE note_id=?1 AND user_id=?2";
// OR REPLACE removes the conflicting row and inserts a fresh one, so a column not listed here,
// such as sync_base, falls back to its default instead of keeping its old value.
constexpr std::string_view kInsertForSync =
    "INSERT OR REPLACE INTO notes (note_id, owner_type, owner_id, user_id, title, title_hash, "
    "content, tags, last_update) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9)";
// Leaves owner_type, owner_id and sync_base as they are, unlike kInsertForSync, which rewrites the
// whole row.
constexpr std::string_view kUpdate =
    "UPDATE notes SET title=?1, title_hash=?2, content=?3, tags=?4, last_update=?5 "
    "WHERE note_id=?6 AND user_id=?7";
// Without the texts: a summary reads what the rows cost (their digests are kept apart).
constexpr std::string_view kSynced =
    "SELECT note_id, owner_type, owner_id, last_update, title, sync_base FROM notes "
    "WHERE user_id=?1";
constexpr std::string_view kContentById = "SELECT content FROM notes WHERE user_id=?1 AND note_id=?2";
// The column order is the one read_complete expects, and kCompleteByOwner repeats it. A column
// added or moved in one has to be changed in both statements and in the reader.
constexpr std::string_view kComplete =
    "SELECT note_id, owner_type, owner_id, user_id, title, title_hash, content, tags, last_update "
    "FROM notes WHERE user_id=?1 AND note_id=?2";
constexpr std::string_view kCompleteByOwner =
    "SELECT note_id, owner_type, owner_id, user_id, title, title_hash, content, tags, last_update "
    "FROM notes WHERE +user_id=?1 AND owner_type=?2 AND owner_id=?3";
// Without OR REPLACE, an id that breaks a uniqueness constraint makes the statement fail and
// leaves the stored note untouched.
constexpr std::string_view kInsert =
    "INSERT INTO notes (note_id, owner_type, owner_id, user_id, title, title_hash, content, tags, "
    "last_update) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9)";
// Only the owner pair and the time change; title, text and tag list stay as stored.
constexpr std::string_view kMove =
    "UPDATE notes SET owner_type=?1, owner_id=?2, last_update=?3 WHERE note_id=?4 AND user_id=?5";
constexpr std::string_view kDetail =
    "SELECT note_id, owner_type, owner_id, title, content, tags FROM notes "
    "WHERE user_id=?1 AND note_id=?2";
constexpr std::string_view kUpdateTags =
    "UPDATE notes SET tags=?1, last_update=?2 WHERE note_id=?3 AND user_id=?4";

constexpr Msg kDeleteFailed{"Impossible de supprimer la note.", "Unable to delete note."};
constexpr Msg kListFailed{"Impossible de récupérer les notes.", "Unable to retrieve notes."};
constexpr Msg kExistsFailed{"Impossible de vérifier l'existence de la note.",
                            "Unable to check note existence."};
constexpr Msg kInsertFailed{"Impossible d'insérer la note.", "Unable to insert note."};
constexpr Msg kUpdateFailed{"Impossible de mettre à jour la note.", "Unable to update note."};
constexpr Msg kSyncedFailed{"Impossible de récupérer les notes synchronisées.",
                            "Unable to retrieve synced notes."};
constexpr Msg kGetFailed{"Impossible de récupérer la note.", "Unable to retrieve note."};
constexpr Msg kAddFailed{"Impossible d'ajouter la note.", "Unable to add note."};
constexpr Msg kNothingAdded{"Une erreur s'est produite lors de l'ajout de la note.",
                            "Error adding note."};
constexpr Msg kMoveFailed{"Impossible de déplacer la note.", "Unable to move note."};
constexpr Msg kTagsFailed{"Impossible de mettre à jour les tags de la note.",
                          "Unable to update note tags."};

AppError internal(const Msg& m, bool en) { return AppError::internal(m.str(en)); }

// Shared by kByOwner and kDetail, whose six columns come in the field order of NoteRow. Content
// and tags are read as optional so that NULL stays distinct from an empty string.
NoteRow read_note(db::Row& r) {
  return {r.text(0), r.text(1), r.text(2), r.text(3), r.opt_text(4), r.opt_text(5)};
}

// Fills CompleteNoteRow by position: columns 0 to 5 are required texts, 6 and 7 may be NULL, and 8
// is the time as an integer. The first six are all strings, so a swapped pair would not be caught
// by the compiler.
CompleteNoteRow read_complete(db::Row& r) {
  return {r.text(0), r.text(1),     r.text(2),     r.text(3), r.text(4),
          r.text(5), r.opt_text(6), r.opt_text(7), r.i64(8)};
}
}  // namespace

// A note whose last_update is NULL answers 0, which keeps it apart from a note that does not
// exist, answered by an empty optional. The service's delete_note reads this before removing the
// row, and a failure carries the deletion message.
Result<std::optional<int64_t>> note_time(db::Connection& c, const std::string& user_id,
                                         const std::string& note_id, bool en) {
  auto t = db::query_optional(
      c, kTime, [](db::Row& r) { return r.opt_i64(0).value_or(0); }, note_id, user_id);
  if (!t) return fail(internal(kDeleteFailed, en));
  return *t;
}

// Removes the notes of one owner in a single statement. Zero is a normal result, meaning the owner
// had no notes for this user.
Result<int64_t> delete_owner_notes(db::Connection& c, const std::string& user_id,
                                   const std::string& owner_type, const std::string& owner_id,
                                   bool en) {
  auto n = db::execute(c, kDeleteOwned, user_id, owner_type, owner_id);
  if (!n) return fail(internal(kDeleteFailed, en));
  return static_cast<int64_t>(*n);
}

// False means that no row matched the id and user together, so deleting the same note twice gives
// true and then false. Writing a deletion record is left to the caller.
Result<bool> delete_note(db::Connection& c, const std::string& user_id, const std::string& note_id,
                         bool en) {
  auto n = db::execute(c, kDelete, note_id, user_id);
  if (!n) return fail(internal(kDeleteFailed, en));
  return *n > 0;
}

// The rows come back in no promised order, since the statement has no ORDER BY. An owner without
// notes gives an empty list, not an error.
Result<std::vector<NoteRow>> get_notes_by_owner(db::Connection& c, const std::string& user_id,
                                                const std::string& owner_type,
                                                const std::string& owner_id, bool en) {
  auto rows = db::query_all(c, kByOwner, read_note, user_id, owner_type, owner_id);
  if (!rows) return fail(internal(kListFailed, en));
  return std::move(*rows);
}

Result<bool> note_exists(db::Connection& c, const std::string& user_id, const std::string& note_id,
                         bool en) {
  auto found = db::exists(c, kExists, note_id, user_id);
  if (!found) return fail(internal(kExistsFailed, en));
  return *found;
}

// Works both for a new note and for one already stored. Content and tags are optional, so an
// absent value is written as NULL, whereas insert_note takes plain strings for both.
Result<bool> insert_note_for_sync(db::Connection& c, const std::string& note_id,
                                  const std::string& owner_type, const std::string& owner_id,
                                  const std::string& user_id, const std::string& title,
                                  const std::string& title_hash,
                                  const std::optional<std::string>& content,
                                  const std::optional<std::string>& tags, int64_t last_update,
                                  bool en) {
  auto n = db::execute(c, kInsertForSync, note_id, owner_type, owner_id, user_id, title, title_hash,
                       content, tags, last_update);
  if (!n) return fail(internal(kInsertFailed, en));
  return *n > 0;
}

// Also serves the service's update_note, not just synchronisation. The caller supplies
// last_update, so a synchronised note can keep the time it came with instead of the current one.
Result<bool> update_note_for_sync(db::Connection& c, const std::string& user_id,
                                  const std::string& note_id, const std::string& title,
                                  const std::string& title_hash,
                                  const std::optional<std::string>& content,
                                  const std::optional<std::string>& tags, int64_t last_update,
                                  bool en) {
  auto n = db::execute(c, kUpdate, title, title_hash, content, tags, last_update, note_id, user_id);
  if (!n) return fail(internal(kUpdateFailed, en));
  return *n > 0;
}

Result<std::vector<SyncedNoteRow>> get_synced_notes(db::Connection& c, const std::string& user_id,
                                                    bool en) {
  auto rows = db::query_all(
      c, kSynced,
      [](db::Row& r) {
        // The indexes follow the column order of kSynced: last_update is 3, before title at 4.
        // sync_base stays optional because it can be NULL.
        return SyncedNoteRow{r.text(0), r.text(1), r.text(2), r.i64(3), r.text(4), r.opt_text(5)};
      },
      user_id);
  if (!rows) return fail(internal(kSyncedFailed, en));
  return std::move(*rows);
}

Result<std::optional<std::string>> get_note_content(db::Connection& c, const std::string& user_id,
                                                    const std::string& note_id, bool en) {
  // The reader itself returns an optional, so each row is an optional text and the list shows
  // whether a row was found. Both levels are then flattened into one: no row and a NULL content
  // give the same empty answer. A caller that has to tell them apart needs note_exists or
  // get_complete_note.
  auto rows = db::query_all(
      c, kContentById, [](db::Row& r) { return r.opt_text(0); }, user_id, note_id);
  if (!rows) return fail(internal(kSyncedFailed, en));
  if (rows->empty()) return std::optional<std::string>();
  return std::move(rows->front());
}

Result<std::optional<CompleteNoteRow>> get_complete_note(db::Connection& c,
                                                         const std::string& user_id,
                                                         const std::string& note_id, bool en) {
  auto row = db::query_optional(c, kComplete, read_complete, user_id, note_id);
  if (!row) return fail(internal(kGetFailed, en));
  // *row is itself an optional, so a missing note passes through as an empty one; the move avoids
  // copying the stored texts.
  return std::move(*row);
}

Result<std::vector<CompleteNoteRow>> get_complete_notes_by_owner(db::Connection& c,
                                                                 const std::string& user_id,
                                                                 const std::string& owner_type,
                                                                 const std::string& owner_id,
                                                                 bool en) {
  auto rows = db::query_all(c, kCompleteByOwner, read_complete, user_id, owner_type, owner_id);
  if (!rows) return fail(internal(kListFailed, en));
  return std::move(*rows);
}

Result<std::string> insert_note(db::Connection& c, const std::string& note_id,
                                const std::string& owner_type, const std::string& owner_id,
                                const std::string& user_id, const std::string& title,
                                const std::string& title_hash, const std::string& content,
                                const std::string& tags, int64_t last_update, bool en) {
  auto n = db::execute(c, kInsert, note_id, owner_type, owner_id, user_id, title, title_hash,
                       content, tags, last_update);
  if (!n) return fail(internal(kAddFailed, en));
  // A statement that succeeds but reports zero rows counts as a failure here, so an id is only
  // returned once a row was written.
  if (*n == 0) return fail(internal(kNothingAdded, en));
  return note_id;
}

// The new owner is written as given, and moving a note to the owner it already has still updates
// its time. False means the user has no such note.
Result<bool> move_note(db::Connection& c, const std::string& user_id, const std::string& note_id,
                       const std::string& owner_type, const std::string& owner_id,
                       int64_t last_update, bool en) {
  auto n = db::execute(c, kMove, owner_type, owner_id, last_update, note_id, user_id);
  if (!n) return fail(internal(kMoveFailed, en));
  return *n > 0;
}

Result<std::optional<NoteRow>> get_note(db::Connection& c, const std::string& user_id,
                                        const std::string& note_id, bool en) {
  auto row = db::query_optional(c, kDetail, read_note, user_id, note_id);
  if (!row) return fail(internal(kGetFailed, en));
  return std::move(*row);
}

// Zero changed rows still count as success, so unlike update_note_for_sync this does not tell the
// caller whether the note exists.
Status update_note_tags(db::Connection& c, const std::string& user_id, const std::string& note_id,
                        const std::string& tags, int64_t last_update, bool en) {
  auto n = db::execute(c, kUpdateTags, tags, last_update, note_id, user_id);
  if (!n) return fail(internal(kTagsFailed, en));
  return {};
}

}  // namespace pennox::domains::note::NoteRepository
