// The statements behind the world commands.
#include "domains/world/repo.h"

#include "helpers/messages.h"

namespace pennox::domains::world::WorldRepository {

namespace {

// The LEFT JOIN keeps worlds without elements: a world with three elements gives three rows that
// repeat its texts, an empty world gives one row with NULL element columns. There is no ORDER BY,
// so rows of one world are not promised to be adjacent. The columns are read by position, so a
// change to this list must be matched in get_worlds_with_elements.
constexpr std::string_view kTree =
    "SELECT world.world_id AS world_id, world.name AS world_name, world.history, world.politics, "
    "world.economy, world.religion, world.languages, element.element_id AS element_id, "
    "element.name AS "
    "element_name, element.description AS element_description, element.element_type, "
    "world.series_world_id "
    "FROM book_world AS world LEFT JOIN book_world_elements AS element ON "
    "world.world_id=element.world_id "
    "WHERE world.author_id=?1 AND world.book_id=?2";
// The link sits at ?6 and pushes last_update to ?7, while in the plain form below last_update is
// ?6. Arguments must follow the form that is chosen.
constexpr std::string_view kInsertWorldLinked =
    "INSERT INTO book_world (world_id, author_id, book_id, name, hashed_name, series_world_id, "
    "last_update) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
constexpr std::string_view kInsertWorld =
    "INSERT INTO book_world (world_id, author_id, book_id, name, hashed_name, last_update) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
constexpr std::string_view kUpdateWorldLinked =
    "UPDATE book_world SET name=?1, hashed_name=?2, history=?3, politics=?4, economy=?5, "
    "religion=?6, "
    "languages=?7, last_update=?8, series_world_id=?9 WHERE author_id=?10 AND world_id=?11";
// Leaves series_world_id out of the SET list instead of writing NULL, which is what keeps a stored
// link. The two WHERE placeholders move down by one compared with the linked form.
constexpr std::string_view kUpdateWorld =
    "UPDATE book_world SET name=?1, hashed_name=?2, history=?3, politics=?4, economy=?5, "
    "religion=?6, "
    "languages=?7, last_update=?8 WHERE author_id=?9 AND world_id=?10";
// Compares digests, because the stored name is encrypted and cannot be matched against a clear
// one.
constexpr std::string_view kWorldNameExists =
    "SELECT world_id FROM book_world WHERE author_id=?1 AND book_id=?2 AND hashed_name=?3";
// The original_name column holds the digest of the element's name, the counterpart of hashed_name
// in book_world.
constexpr std::string_view kInsertElement =
    "INSERT INTO book_world_elements (element_id, world_id, user_id, name, original_name, "
    "element_type, "
    "last_update) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
constexpr std::string_view kElementNameExists =
    "SELECT element_id FROM book_world_elements WHERE world_id=?1 AND original_name=?2";
// The user id in the WHERE clause keeps a caller from rewriting another user's element even when
// its id is known.
constexpr std::string_view kUpdateElement =
    "UPDATE book_world_elements SET name=?1, description=?2, element_type=?3, last_update=?4 "
    "WHERE user_id=?5 AND element_id=?6";
constexpr std::string_view kDeleteElement =
    "DELETE FROM book_world_elements WHERE user_id=?1 AND element_id=?2";

// Each pair gives the French text, then the English one. A "Failed" message stands for a statement
// that could not run, a "NoRow" message for an insert that ran but added nothing.
constexpr Msg kTreeFailed{"Impossible de récupérer les mondes.", "Unable to retrieve worlds."};
constexpr Msg kAddWorldFailed{"Impossible d'ajouter le monde.", "Unable to add world."};
constexpr Msg kAddWorldNoRow{"Erreur lors de l'ajout du monde.", "Error adding world."};
constexpr Msg kUpdateWorldFailed{"Impossible de mettre à jour le monde.",
                                 "Unable to update world."};
constexpr Msg kWorldNameFailed{"Impossible de vérifier l'existence du monde.",
                               "Unable to verify world existence."};
constexpr Msg kAddElementFailed{"Impossible d'ajouter l'élément.", "Unable to add element."};
constexpr Msg kAddElementNoRow{"Erreur lors de l'ajout de l'élément.", "Error adding element."};
constexpr Msg kElementNameFailed{"Impossible de vérifier l'existence de l'élément.",
                                 "Unable to verify element existence."};
constexpr Msg kUpdateElementsFailed{"Impossible de mettre à jour les éléments du monde.",
                                    "Unable to update world elements."};
constexpr Msg kDeleteElementFailed{"Impossible de supprimer l'élément.",
                                   "Unable to delete element."};

// Passes a success through untouched and replaces any error with the operation's own message in
// the chosen language.
template <class T>
Result<T> or_msg(Result<T> r, const Msg& m, bool en) {
  if (!r) return fail(AppError::internal(m.str(en)));
  return r;
}

// For updates and deletes: zero rows is an ordinary false, not an error. SQLite counts the rows an
// UPDATE matches, so rewriting a row with the values it already has still gives true.
Result<bool> changed(Result<int64_t> n, const Msg& m, bool en) {
  if (!n) return fail(AppError::internal(m.str(en)));
  return *n > 0;
}

// For inserts, zero rows is an error, unlike in changed(). On success it returns the id it was
// given, so callers get back the id they chose. A broken constraint, such as a duplicate key,
// makes the statement itself fail and takes the first message.
Result<std::string> inserted(Result<int64_t> n, const std::string& id, const Msg& failed,
                             const Msg& no_row, bool en) {
  if (!n) return fail(AppError::internal(failed.str(en)));
  if (*n == 0) return fail(AppError::internal(no_row.str(en)));
  return id;
}

// An element row carries no book id in this query's view, so the book is reached through the
// element's world.
constexpr std::string_view kBookOfElement =
    "SELECT w.book_id FROM book_world_elements e JOIN book_world w ON w.world_id = e.world_id "
    "WHERE e.element_id = ?1 AND e.user_id = ?2";
}  // namespace

Result<std::vector<WorldTreeRow>> get_worlds_with_elements(db::Connection& c,
                                                           const std::string& user_id,
                                                           const std::string& book_id, bool en) {
  return or_msg(db::query_all(
                    c, kTree,
                    [](db::Row& r) {
                      // Indexes follow the column order of kTree, with the world's series link
                      // last at 11. Columns 7 to 10 must be read as optional, since they are NULL
                      // for a world without elements.
                      return WorldTreeRow{r.text(0),     r.text(1),     r.opt_text(2),
                                          r.opt_text(3), r.opt_text(4), r.opt_text(5),
                                          r.opt_text(6), r.opt_text(7), r.opt_text(8),
                                          r.opt_text(9), r.opt_i64(10), r.opt_text(11)};
                    },
                    user_id, book_id),
                kTreeFailed, en);
}

Result<std::string> insert_world(db::Connection& c, const std::string& world_id,
                                 const std::string& user_id, const std::string& book_id,
                                 const std::string& name, const std::string& hashed_name,
                                 int64_t last_update, const Opt& series_world_id, bool en) {
  // The link is dereferenced only in the branch where it is present. An empty but present string
  // still takes the linked form and is stored as such.
  auto n = series_world_id ? db::execute(c, kInsertWorldLinked, world_id, user_id, book_id, name,
                                         hashed_name, *series_world_id, last_update)
                           : db::execute(c, kInsertWorld, world_id, user_id, book_id, name,
                                         hashed_name, last_update);
  return inserted(std::move(n), world_id, kAddWorldFailed, kAddWorldNoRow, en);
}

Result<bool> update_world(db::Connection& c, const std::string& user_id,
                          const std::string& world_id, const std::string& name,
                          const std::string& hashed_name, const std::optional<std::string>& history,
                          const std::optional<std::string>& politics, const std::optional<std::string>& economy,
                          const std::optional<std::string>& religion, const std::optional<std::string>& languages,
                          int64_t last_update, const Opt& series_world_id, bool en) {
  // The five texts are written on every call, so a caller must pass the current value of any text
  // it wants to keep; only the series link can be left alone. User and world ids come last because
  // they fill the WHERE clause.
  auto n = series_world_id
               ? db::execute(c, kUpdateWorldLinked, name, hashed_name, history, politics, economy,
                             religion, languages, last_update, *series_world_id, user_id, world_id)
               : db::execute(c, kUpdateWorld, name, hashed_name, history, politics, economy,
                             religion, languages, last_update, user_id, world_id);
  // False means that the user has no world of that id.
  return changed(std::move(n), kUpdateWorldFailed, en);
}

// The check covers one user's one book, so the same name may be used in two books. It only reads:
// a caller that wants unique names has to ask before inserting.
Result<bool> world_name_exists(db::Connection& c, const std::string& user_id,
                               const std::string& book_id, const std::string& hashed_name,
                               bool en) {
  return or_msg(db::exists(c, kWorldNameExists, user_id, book_id, hashed_name), kWorldNameFailed,
                en);
}

Result<std::string> insert_element(db::Connection& c, const std::string& user_id,
                                   const std::string& element_id, int64_t element_type,
                                   const std::string& world_id, const std::string& name,
                                   const std::string& original_name, int64_t last_update, bool en) {
  // The bound order differs from the parameter order: element_type is the fourth parameter but
  // fills ?6, and world_id goes in before user_id. Most of these are strings, so a swap would
  // compile and store values in the wrong columns.
  auto n = db::execute(c, kInsertElement, element_id, world_id, user_id, name, original_name,
                       element_type, last_update);
  return inserted(std::move(n), element_id, kAddElementFailed, kAddElementNoRow, en);
}

Result<bool> element_name_exists(db::Connection& c, const std::string& world_id,
                                 const std::string& original_name, bool en) {
  return or_msg(db::exists(c, kElementNameExists, world_id, original_name), kElementNameFailed, en);
}

Result<bool> update_elements(db::Connection& c, const std::string& user_id,
                             const std::vector<WorldElementUpdate>& elements, int64_t last_update,
                             bool en) {
  // With three elements of which the second is unknown or belongs to another user, the first is
  // rewritten, the third is never reached and the result is false. No transaction is opened here,
  // so a caller that needs all or nothing must hold one. An empty list gives true.
  for (const auto& e : elements) {
    auto n = db::execute(c, kUpdateElement, e.name, e.description, e.element_type, last_update,
                         user_id, e.element_id);
    if (!n) return fail(AppError::internal(kUpdateElementsFailed.str(en)));
    if (*n == 0) return false;
  }
  return true;
}

// Gives false for an unknown id and for another user's element alike; the remove command relies on
// this to tell whether a row went away.
Result<bool> delete_element(db::Connection& c, const std::string& user_id,
                            const std::string& element_id, bool en) {
  return changed(db::execute(c, kDeleteElement, user_id, element_id), kDeleteElementFailed, en);
}

Result<std::optional<std::string>> book_of_element(db::Connection& c, const std::string& user_id,
    const std::string& id) {
  // The element id is bound first and the user second, the reverse of the parameters. There is no
  // language parameter to choose a message with, so an error is returned as the database layer
  // gives it.
  return db::query_optional(c, kBookOfElement, db::text_column, id, user_id);
}

}  // namespace pennox::domains::world::WorldRepository
