/*
 * Runs the SQL for listing a series' worlds and for editing worlds and elements. Each function
 * binds its arguments to one fixed statement, runs it through db and turns the outcome into a
 * Result. A failed database call becomes an internal error with a message in the caller's
 * language. Writes end in one of two helpers that read the affected row count differently: for an
 * insert zero rows is an error, for the update and the delete it is a plain false. No state is
 * kept between calls, and the caller supplies the connection.
 */
#include "domains/series_world/repo.h"

#include "helpers/messages.h"

namespace pennox::domains::series_world::SeriesWorldRepository {

namespace {
// The LEFT JOIN keeps a world without elements as one row whose element columns are NULL; a world
// with three elements gives three rows, each repeating the world's columns. There is no ORDER BY,
// so a reader must not count on a world's rows being adjacent. The unary + keeps SQLite from using
// an index for the user_id term, which leaves series_id to drive the search.
constexpr std::string_view kWorldsWithElements =
    "SELECT world.world_id AS world_id, world.name AS world_name, world.history, "
    "world.politics, world.economy, world.religion, world.languages, element.element_id AS "
    "element_id, element.name AS element_name, element.description AS element_description, "
    "element.element_type FROM series_worlds AS world LEFT JOIN series_world_elements AS element "
    "ON world.world_id = element.world_id WHERE +world.user_id = ?1 AND world.series_id = ?2";
// Equality is tested on the digest because the name column holds encrypted text.
constexpr std::string_view kWorldNameExists =
    "SELECT world_id FROM series_worlds WHERE +user_id=?1 AND series_id=?2 AND hashed_name=?3";
constexpr std::string_view kInsertWorld =
    "INSERT INTO series_worlds (world_id, user_id, series_id, name, hashed_name, last_update) "
    "VALUES (?1,?2,?3,?4,?5,?6)";
// Name and digest are set in one statement so that kWorldNameExists keeps matching the current
// name. The user_id term makes another user's world count as no match.
constexpr std::string_view kUpdateWorld =
    "UPDATE series_worlds SET name=?1, hashed_name=?2, history=?3, politics=?4, economy=?5, "
    "religion=?6, languages=?7, last_update=?8 WHERE world_id=?9 AND user_id=?10";
// original_name takes the digest of the name: that is what the service's add_element passes for
// it.
constexpr std::string_view kInsertElement =
    "INSERT INTO series_world_elements (element_id, world_id, user_id, element_type, name, "
    "original_name, description, last_update) VALUES (?1,?2,?3,?4,?5,?6,?7,?8)";
constexpr std::string_view kDeleteElement =
    "DELETE FROM series_world_elements WHERE element_id=?1 AND user_id=?2";

// French text first, English second; swapping them would show users the wrong language.
constexpr Msg kListFailed{"Impossible de récupérer les mondes.", "Unable to retrieve worlds."};
constexpr Msg kNameCheckFailed{"Impossible de vérifier l'existence du monde.",
                               "Unable to verify world existence."};
constexpr Msg kAddWorldFailed{"Impossible d'ajouter le monde.", "Unable to add world."};
constexpr Msg kWorldNotAdded{"Erreur lors de l'ajout du monde.", "Error adding world."};
constexpr Msg kUpdateWorldFailed{"Impossible de mettre à jour le monde.",
                                 "Unable to update world."};
constexpr Msg kAddElementFailed{"Impossible d'ajouter l'élément.", "Unable to add element."};
constexpr Msg kElementNotAdded{"Erreur lors de l'ajout de l'élément.", "Error adding element."};
constexpr Msg kDeleteElementFailed{"Impossible de supprimer l'élément.",
                                   "Unable to delete element."};

AppError internal(const Msg& m, bool en) {
  return AppError::internal(m.str(en));
}

// Tells a failed statement (the first message) from one that ran but added no row (the second).
// With a count of 1 the caller gets back the id it supplied, since the database generates none.
Result<std::string> inserted(const Result<int64_t>& n, const std::string& id, const Msg& failed,
                             const Msg& none, bool en) {
  if (!n) return fail(internal(failed, en));
  if (*n == 0) return fail(internal(none, en));
  return id;
}

// Zero rows is an answer here, not an error: it means that no row matched both the id and the
// user.
Result<bool> changed(const Result<int64_t>& n, const Msg& failed, bool en) {
  if (!n) return fail(internal(failed, en));
  return *n > 0;
}
}  // namespace

Result<std::vector<SeriesWorldListRow>> get_worlds_with_elements(db::Connection& c,
                                                                 const std::string& user_id,
                                                                 const std::string& series_id,
                                                                 bool en) {
  auto rows = db::query_all(
      c, kWorldsWithElements,
      [](db::Row& r) {
        // Columns are read by position, so the indexes 0 to 10 must follow the SELECT list and the
        // field order of SeriesWorldListRow. Changing one means changing all three.
        return SeriesWorldListRow{r.text(0),     r.text(1),     r.opt_text(2), r.opt_text(3),
                                  r.opt_text(4), r.opt_text(5), r.opt_text(6), r.opt_text(7),
                                  r.opt_text(8), r.opt_text(9), r.opt_i64(10)};
      },
      user_id, series_id);
  if (!rows) return fail(internal(kListFailed, en));
  // Moves the vector out of the local Result, so the rows are not copied.
  return std::move(*rows);
}

Result<bool> world_name_exists(db::Connection& c, const std::string& user_id,
                               const std::string& series_id, const std::string& hashed_name,
                               bool en) {
  auto found = db::exists(c, kWorldNameExists, user_id, series_id, hashed_name);
  if (!found) return fail(internal(kNameCheckFailed, en));
  return *found;
}

Result<std::string> insert_world(db::Connection& c, const std::string& world_id,
                                 const std::string& user_id, const std::string& series_id,
                                 const std::string& name, const std::string& hashed_name,
                                 int64_t last_update, bool en) {
  auto n =
      db::execute(c, kInsertWorld, world_id, user_id, series_id, name, hashed_name, last_update);
  return inserted(n, world_id, kAddWorldFailed, kWorldNotAdded, en);
}

Result<bool> update_world(db::Connection& c, const std::string& user_id,
                          const std::string& world_id, const std::string& name,
                          const std::string& hashed_name, const OptText& history,
                          const OptText& politics, const OptText& economy, const OptText& religion,
                          const OptText& languages, int64_t last_update, bool en) {
  // The ids come first in the parameter list but are bound last, as ?9 and ?10. Most arguments are
  // strings, so a wrong order would still compile.
  auto n = db::execute(c, kUpdateWorld, name, hashed_name, history, politics, economy, religion,
                       languages, last_update, world_id, user_id);
  return changed(n, kUpdateWorldFailed, en);
}

Result<std::string> insert_element(db::Connection& c, const std::string& element_id,
                                   const std::string& world_id, const std::string& user_id,
                                   int64_t element_type, const std::string& name,
                                   const std::string& original_name, const OptText& description,
                                   int64_t last_update, bool en) {
  auto n = db::execute(c, kInsertElement, element_id, world_id, user_id, element_type, name,
                       original_name, description, last_update);
  return inserted(n, element_id, kAddElementFailed, kElementNotAdded, en);
}

Result<bool> delete_element(db::Connection& c, const std::string& user_id,
                            const std::string& element_id, bool en) {
  // The statement wants the element id before the user id, the reverse of this function's
  // parameters.
  return changed(db::execute(c, kDeleteElement, element_id, user_id), kDeleteElementFailed, en);
}

}  // namespace pennox::domains::series_world::SeriesWorldRepository
