/*
 * Runs the SQL for note tags: each function binds its arguments to one fixed statement and turns
 * the outcome into a Result. A database error is replaced by a general internal error in the
 * user's language, so the caller learns which step failed but not why. Lookups, updates and
 * deletes filter on user_id, so a row of another user counts as absent. Zero affected rows is an
 * ordinary answer, false or 0, except in the plain insert, where it is a failure. No transaction
 * is opened here; a caller that needs several steps to succeed together has to provide it.
 */
#include "domains/note_tag/repo.h"

#include "helpers/messages.h"

namespace pennox::domains::note_tag::NoteTagRepository {

namespace {
// The tag id is ?1 and the user ?2, the reverse of the owner statements below. Both are strings,
// so swapped arguments would compile and simply match nothing.
constexpr std::string_view kDelete = "DELETE FROM note_tags WHERE tag_id=?1 AND user_id=?2";
constexpr std::string_view kDeleteOwned =
    "DELETE FROM note_tags WHERE user_id=?1 AND owner_type=?2 AND owner_id=?3";
// The unary + keeps SQLite from using an index for the user_id term, which steers the planner
// towards the owner columns; the filter itself still applies. There is no ORDER BY, so the row
// order follows the access path SQLite picks and may change with it.
constexpr std::string_view kByOwner =
    "SELECT tag_id, name, color FROM note_tags WHERE +user_id=?1 AND owner_type=?2 AND owner_id=?3";
constexpr std::string_view kInsert =
    "INSERT INTO note_tags (tag_id, owner_type, owner_id, user_id, name, name_hash, color, "
    "last_update) VALUES (?1,?2,?3,?4,?5,?6,?7,?8)";
// The new values take ?1 to ?4 and the row's key ?5 and ?6, so the key is bound last. The owner
// columns are left out on purpose of the statement's scope: an update cannot move a tag.
constexpr std::string_view kUpdate =
    "UPDATE note_tags SET name=?1, name_hash=?2, color=?3, last_update=?4 "
    "WHERE tag_id=?5 AND user_id=?6";
constexpr std::string_view kExists = "SELECT 1 FROM note_tags WHERE tag_id=?1 AND user_id=?2";
// OR REPLACE removes the row that conflicts and inserts a new one, so nothing of the old row
// survives. That is why the full set of columns is listed: one left out would fall back to its
// default instead of keeping its value.
constexpr std::string_view kInsertForSync =
    "INSERT OR REPLACE INTO note_tags (tag_id, owner_type, owner_id, user_id, name, name_hash, "
    "color, last_update) VALUES (?1,?2,?3,?4,?5,?6,?7,?8)";
constexpr std::string_view kSynced =
    "SELECT tag_id, owner_type, owner_id, last_update FROM note_tags WHERE user_id=?1";
// read_complete reads these columns by position, so this list, the one in kCompleteByOwner and the
// reader must change together.
constexpr std::string_view kComplete =
    "SELECT tag_id, owner_type, owner_id, user_id, name, name_hash, color, last_update "
    "FROM note_tags WHERE user_id=?1 AND tag_id=?2";
constexpr std::string_view kCompleteByOwner =
    "SELECT tag_id, owner_type, owner_id, user_id, name, name_hash, color, last_update "
    "FROM note_tags WHERE +user_id=?1 AND owner_type=?2 AND owner_id=?3";

// The French text comes first and the English second; internal() picks one through the language
// flag.
constexpr Msg kDeleteFailed{"Impossible de supprimer le tag de note.", "Unable to delete note tag."};
constexpr Msg kListFailed{"Impossible de récupérer les tags de notes.", "Unable to retrieve note tags."};
constexpr Msg kAddFailed{"Impossible d'ajouter le tag de note.", "Unable to add note tag."};
constexpr Msg kNothingAdded{"Une erreur s'est produite lors de l'ajout du tag.", "Error adding tag."};
constexpr Msg kUpdateFailed{"Impossible de mettre à jour le tag de note.", "Unable to update note tag."};
constexpr Msg kExistsFailed{"Impossible de vérifier l'existence du tag.", "Unable to check tag existence."};
constexpr Msg kInsertFailed{"Impossible d'insérer le tag de note.", "Unable to insert note tag."};
constexpr Msg kSyncedFailed{"Impossible de récupérer les tags de notes synchronisés.",
                            "Unable to retrieve synced note tags."};
constexpr Msg kGetFailed{"Impossible de récupérer le tag de note.", "Unable to retrieve note tag."};

AppError internal(const Msg& m, bool en) { return AppError::internal(m.str(en)); }

// Column indexes start at 0 and follow the SELECT order, which is also the member order of
// CompleteNoteTagRow. Only the colour, index 6, is read as optional; the braces fill members by
// position, so reordering the struct would silently mix up its strings.
CompleteNoteTagRow read_complete(db::Row& r) {
  return {r.text(0), r.text(1), r.text(2), r.text(3),
          r.text(4), r.text(5), r.opt_text(6), r.i64(7)};
}
}  // namespace

Result<int64_t> delete_owner_tags(db::Connection& c, const std::string& user_id,
                                  const std::string& owner_type, const std::string& owner_id,
                                  bool en) {
  auto n = db::execute(c, kDeleteOwned, user_id, owner_type, owner_id);
  // Tests whether the statement ran, not whether it matched: an owner without tags gives a
  // successful 0.
  if (!n) return fail(internal(kDeleteFailed, en));
  return static_cast<int64_t>(*n);
}

Result<bool> delete_tag(db::Connection& c, const std::string& user_id, const std::string& tag_id,
                        bool en) {
  auto n = db::execute(c, kDelete, tag_id, user_id);
  if (!n) return fail(internal(kDeleteFailed, en));
  // False means that this user has no tag with that id, which callers can tell apart from a failed
  // statement.
  return *n > 0;
}

Result<std::vector<NoteTagRow>> get_tags_by_owner(db::Connection& c, const std::string& user_id,
                                                  const std::string& owner_type,
                                                  const std::string& owner_id, bool en) {
  auto rows = db::query_all(
      c, kByOwner, [](db::Row& r) { return NoteTagRow{r.text(0), r.text(1), r.opt_text(2)}; },
      user_id, owner_type, owner_id);
  if (!rows) return fail(internal(kListFailed, en));
  // *rows names the vector inside the Result, so without std::move the whole list would be copied
  // on return.
  return std::move(*rows);
}

Result<std::string> insert_tag(db::Connection& c, const std::string& tag_id,
                               const std::string& owner_type, const std::string& owner_id,
                               const std::string& user_id, const std::string& name,
                               const std::string& name_hash,
                               const std::optional<std::string>& color, int64_t last_update,
                               bool en) {
  auto n = db::execute(c, kInsert, tag_id, owner_type, owner_id, user_id, name, name_hash, color,
                       last_update);
  if (!n) return fail(internal(kAddFailed, en));
  // The statement ran but stored nothing. Turning that into an error lets a caller take the
  // returned id as proof that the row exists.
  if (*n == 0) return fail(internal(kNothingAdded, en));
  return tag_id;
}

Result<bool> update_tag(db::Connection& c, const std::string& user_id, const std::string& tag_id,
                        const std::string& name, const std::string& name_hash,
                        const std::optional<std::string>& color, int64_t last_update, bool en) {
  // The arguments follow the placeholder numbers, not this function's parameter order: tag_id is
  // ?5 and user_id ?6. A matching row counts as updated even if its new values equal the old ones,
  // so true means found rather than changed.
  auto n = db::execute(c, kUpdate, name, name_hash, color, last_update, tag_id, user_id);
  if (!n) return fail(internal(kUpdateFailed, en));
  return *n > 0;
}

Result<bool> tag_exists(db::Connection& c, const std::string& user_id, const std::string& tag_id,
                        bool en) {
  auto found = db::exists(c, kExists, tag_id, user_id);
  if (!found) return fail(internal(kExistsFailed, en));
  return *found;
}

Result<bool> insert_tag_for_sync(db::Connection& c, const std::string& tag_id,
                                 const std::string& owner_type, const std::string& owner_id,
                                 const std::string& user_id, const std::string& name,
                                 const std::string& name_hash,
                                 const std::optional<std::string>& color, int64_t last_update,
                                 bool en) {
  // Here the owner and user come after the tag id, as in insert_tag, and last_update is stored as
  // passed in, so a synchronised row keeps the time the caller gives it.
  auto n = db::execute(c, kInsertForSync, tag_id, owner_type, owner_id, user_id, name, name_hash,
                       color, last_update);
  if (!n) return fail(internal(kInsertFailed, en));
  return *n > 0;
}

Result<std::vector<SyncedNoteTagRow>> get_synced_tags(db::Connection& c, const std::string& user_id,
                                                      bool en) {
  // Returns just the identity, owner and time of the tags, leaving out name and colour;
  // get_complete_tag fetches the full row for one id.
  auto rows = db::query_all(
      c, kSynced,
      [](db::Row& r) { return SyncedNoteTagRow{r.text(0), r.text(1), r.text(2), r.i64(3)}; },
      user_id);
  if (!rows) return fail(internal(kSyncedFailed, en));
  return std::move(*rows);
}

Result<std::optional<CompleteNoteTagRow>> get_complete_tag(db::Connection& c,
                                                           const std::string& user_id,
                                                           const std::string& tag_id, bool en) {
  // Two levels to unpack: the outer Result says whether the query ran, the inner optional whether
  // a row was found. A missing tag is therefore a success holding nullopt.
  auto row = db::query_optional(c, kComplete, read_complete, user_id, tag_id);
  if (!row) return fail(internal(kGetFailed, en));
  return std::move(*row);
}

Result<std::vector<CompleteNoteTagRow>> get_complete_tags_by_owner(db::Connection& c,
                                                                   const std::string& user_id,
                                                                   const std::string& owner_type,
                                                                   const std::string& owner_id,
                                                                   bool en) {
  auto rows = db::query_all(c, kCompleteByOwner, read_complete, user_id, owner_type, owner_id);
  if (!rows) return fail(internal(kListFailed, en));
  return std::move(*rows);
}

}  // namespace pennox::domains::note_tag::NoteTagRepository
