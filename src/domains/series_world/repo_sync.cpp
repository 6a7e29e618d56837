// The series world statements of synchronisation: existence checks, upserts and updates of
// received rows, the sync-state listings and the stored rows of one series for upload.
#include "domains/series_world/repo.h"
#include "helpers/messages.h"

namespace pennox::domains::series_world::SeriesWorldRepository {

namespace {
// The constant 1 is enough, since only the presence of a row matters to the caller.
constexpr std::string_view kWorldExists =
    "SELECT 1 FROM series_worlds WHERE world_id=?1 AND user_id=?2";
// ON CONFLICT(world_id) needs a unique key on that column. In the update branch, excluded stands
// for the row that was about to be inserted. The SET list leaves out series_id and user_id, so an
// existing row keeps both. The times are not compared: a received row with last_update 100
// replaces a stored one with 200, so choosing which side wins is up to the caller.
constexpr std::string_view kUpsertWorld =
    "INSERT INTO series_worlds (world_id, series_id, user_id, name, hashed_name, history, "
    "politics, economy, religion, languages, last_update) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
    "?8, ?9, ?10, ?11) ON CONFLICT(world_id) DO UPDATE SET name = excluded.name, hashed_name = "
    "excluded.hashed_name, history = excluded.history, politics = excluded.politics, economy = "
    "excluded.economy, religion = excluded.religion, languages = excluded.languages, "
    "last_update = excluded.last_update";
// Shares its name with the statement in repo.cpp, but the anonymous namespaces keep the two apart.
// This one does not set hashed_name, so its parameter numbers differ as well.
constexpr std::string_view kUpdateWorld =
    "UPDATE series_worlds SET name = ?1, history = ?2, politics = ?3, economy = ?4, religion = "
    "?5, languages = ?6, last_update = ?7 WHERE world_id = ?8 AND user_id = ?9";
// The column order is the field order that get_worlds_by_series fills in. As in the world list,
// the unary + keeps the user_id term away from an index, so the search goes by series_id.
constexpr std::string_view kWorldsBySeries =
    "SELECT world_id, series_id, user_id, name, hashed_name, history, politics, economy, "
    "religion, languages, last_update FROM series_worlds WHERE series_id = ?1 AND +user_id = ?2";
// Covers the user's worlds across all series. The columns must stay in the order id, parent, name,
// time, which read_synced expects.
constexpr std::string_view kSyncedWorlds =
    "SELECT world_id, series_id, name, last_update FROM series_worlds WHERE user_id = ?1";
constexpr std::string_view kElementExists =
    "SELECT 1 FROM series_world_elements WHERE element_id=?1 AND user_id=?2";
// An element that already exists keeps its world_id and user_id, because the update branch does
// not set them. Sending a known element with a different world therefore changes its content but
// does not move it.
constexpr std::string_view kUpsertElement =
    "INSERT INTO series_world_elements (element_id, world_id, user_id, element_type, name, "
    "original_name, description, last_update) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON "
    "CONFLICT(element_id) DO UPDATE SET element_type = excluded.element_type, name = "
    "excluded.name, original_name = excluded.original_name, description = excluded.description, "
    "last_update = excluded.last_update";
// Narrower than the upsert: the type and original_name are not parameters here, so a caller with a
// new type has to go through kUpsertElement.
constexpr std::string_view kUpdateElement =
    "UPDATE series_world_elements SET name = ?1, description = ?2, last_update = ?3 WHERE "
    "element_id = ?4 AND user_id = ?5";
// Has the same four-column shape as kSyncedWorlds, with the world as the parent, so that one
// reader serves both.
constexpr std::string_view kSyncedElements =
    "SELECT element_id, world_id, name, last_update FROM series_world_elements WHERE user_id = "
    "?1";
// Elements carry no series id in this query's columns, so the series is reached through the joined
// world. The INNER JOIN leaves out an element whose world row is absent. The element's own user_id
// is returned but not tested.
constexpr std::string_view kElementsBySeries =
    "SELECT swe.element_id, swe.world_id, swe.user_id, swe.element_type, swe.name, "
    "swe.original_name, swe.description, swe.last_update FROM series_world_elements swe INNER "
    "JOIN series_worlds sw ON swe.world_id = sw.world_id WHERE sw.series_id = ?1 AND +sw.user_id "
    "= ?2";

constexpr Msg kWorldExistsFailed{"Impossible de vérifier l'existence du monde.",
                                 "Unable to check world existence."};
constexpr Msg kUpsertWorldFailed{"Impossible d'insérer le monde pour sync.",
                                 "Unable to insert world for sync."};
constexpr Msg kUpdateWorldFailed{"Impossible de mettre à jour le monde série pour sync.",
                                 "Unable to update series world for sync."};
constexpr Msg kWorldsBySeriesFailed{"Impossible de récupérer les mondes pour sync.",
                                    "Unable to retrieve worlds for sync."};
constexpr Msg kSyncedWorldsFailed{"Impossible de récupérer les mondes de série pour sync.",
                                  "Unable to retrieve series worlds for sync."};
constexpr Msg kElementExistsFailed{"Impossible de vérifier l'existence de l'élément.",
                                   "Unable to check element existence."};
constexpr Msg kUpsertElementFailed{"Impossible d'insérer l'élément de monde pour sync.",
                                   "Unable to insert world element for sync."};
constexpr Msg kUpdateElementFailed{
    "Impossible de mettre à jour l'élément de monde série pour sync.",
    "Unable to update series world element for sync."};
constexpr Msg kSyncedElementsFailed{"Impossible de récupérer les éléments de monde pour sync.",
                                    "Unable to retrieve world elements for sync."};
constexpr Msg kElementsBySeriesFailed{"Impossible de récupérer les éléments de monde par série.",
                                      "Unable to retrieve world elements by series."};

// Passes a successful result through and replaces any database error with the given message; the
// details of the original error are not carried on. Taking r by value lets the callers hand over a
// temporary, and returning the parameter moves it, so a long row list is not copied.
template <class T>
Result<T> or_msg(Result<T> r, const Msg& m, bool en) {
  if (!r) return fail(AppError::internal(m.str(en)));
  return r;
}

// Turns a row count into a yes or no. After an upsert both an insert and an overwrite count as a
// change; after a plain update, 0 means that the user has no row with that id and gives false
// rather than an error.
Result<bool> changed(const Result<int64_t>& n, const Msg& m, bool en) {
  if (!n) return fail(AppError::internal(m.str(en)));
  return *n > 0;
}

// Shared by both sync-state listings, so it relies on position alone: 0 is the row's id, 1 its
// parent, 2 the stored name, 3 the time. A change to either SELECT list must keep this order.
SyncedSeriesWorldRow read_synced(db::Row& r) {
  return {r.text(0), r.text(1), r.text(2), r.i64(3)};
}
}  // namespace

Result<bool> world_exists(db::Connection& c, const std::string& user_id,
                          const std::string& world_id, bool en) {
  // The id is bound before the user, the reverse of the parameter list. Both are strings, so the
  // compiler would not notice a swap.
  return or_msg(db::exists(c, kWorldExists, world_id, user_id), kWorldExistsFailed, en);
}

Result<bool> upsert_world_for_sync(db::Connection& c, const std::string& world_id,
                                   const std::string& series_id, const std::string& user_id,
                                   const std::string& name, const std::string& hashed_name,
                                   const OptText& history, const OptText& politics,
                                   const OptText& economy, const OptText& religion,
                                   const OptText& languages, int64_t last_update, bool en) {
  // Here the series comes before the user, while insert_world takes the user before the series.
  // The binding follows the parameters one for one, ?1 to ?11. An absent text overwrites the
  // stored one too, because the update branch copies each text column from the received row.
  return changed(db::execute(c, kUpsertWorld, world_id, series_id, user_id, name, hashed_name,
                             history, politics, economy, religion, languages, last_update),
                 kUpsertWorldFailed, en);
}

Result<bool> update_world_for_sync(db::Connection& c, const std::string& world_id,
                                   const std::string& user_id, const std::string& name,
                                   const OptText& history, const OptText& politics,
                                   const OptText& economy, const OptText& religion,
                                   const OptText& languages, int64_t last_update, bool en) {
  // Binds the new values first, as ?1 to ?7, then the world and the user as ?8 and ?9 for the
  // WHERE clause.
  return changed(db::execute(c, kUpdateWorld, name, history, politics, economy, religion, languages,
                             last_update, world_id, user_id),
                 kUpdateWorldFailed, en);
}

Result<std::vector<exchange::SeriesWorldsTable>> get_worlds_by_series(db::Connection& c,
                                                                  const std::string& user_id,
                                                                  const std::string& series_id,
                                                                  bool en) {
  return or_msg(db::query_all(
                    c, kWorldsBySeries,
                    [](db::Row& r) {
                      // Fields are filled by position from columns 0 to 10. The five texts, 5 to
                      // 9, are read as optional because a world starts with them NULL; the others
                      // are read as required values.
                      return exchange::SeriesWorldsTable{r.text(0),     r.text(1),     r.text(2),
                                                     r.text(3),     r.text(4),     r.opt_text(5),
                                                     r.opt_text(6), r.opt_text(7), r.opt_text(8),
                                                     r.opt_text(9), r.i64(10)};
                    },
                    series_id, user_id),
                kWorldsBySeriesFailed, en);
}

Result<std::vector<SyncedSeriesWorldRow>> get_synced_worlds(db::Connection& c,
                                                            const std::string& user_id, bool en) {
  // The names come back as stored, still encrypted; this path never touches a cipher.
  return or_msg(db::query_all(c, kSyncedWorlds, read_synced, user_id), kSyncedWorldsFailed, en);
}

Result<bool> element_exists(db::Connection& c, const std::string& user_id,
                            const std::string& element_id, bool en) {
  return or_msg(db::exists(c, kElementExists, element_id, user_id), kElementExistsFailed, en);
}

Result<bool> upsert_element_for_sync(db::Connection& c, const std::string& element_id,
                                     const std::string& world_id, const std::string& user_id,
                                     int64_t element_type, const std::string& name,
                                     const std::string& original_name, const OptText& description,
                                     int64_t last_update, bool en) {
  // The arguments follow ?1 to ?8 in the order of the parameters. The type code is written as
  // received, without a range check.
  return changed(db::execute(c, kUpsertElement, element_id, world_id, user_id, element_type, name,
                             original_name, description, last_update),
                 kUpsertElementFailed, en);
}

Result<bool> update_element_for_sync(db::Connection& c, const std::string& element_id,
                                     const std::string& user_id, const std::string& name,
                                     const OptText& description, int64_t last_update, bool en) {
  // The keys are bound last, as ?4 and ?5, although element_id and user_id lead the parameter
  // list.
  return changed(
      db::execute(c, kUpdateElement, name, description, last_update, element_id, user_id),
      kUpdateElementFailed, en);
}

Result<std::vector<SyncedSeriesWorldRow>> get_synced_elements(db::Connection& c,
                                                              const std::string& user_id, bool en) {
  // Uses the same reader as the worlds, so parent_id holds a world id here and a series id there.
  return or_msg(db::query_all(c, kSyncedElements, read_synced, user_id), kSyncedElementsFailed, en);
}

Result<std::vector<exchange::SeriesWorldElementsTable>> get_elements_by_series(
    db::Connection& c, const std::string& user_id, const std::string& series_id, bool en) {
  return or_msg(db::query_all(
                    c, kElementsBySeries,
                    [](db::Row& r) {
                      // Only the description, column 6, may be NULL. The type at 3 and the time at
                      // 7 are read as integers, so moving a column in the SELECT list would
                      // misread the fields around it.
                      return exchange::SeriesWorldElementsTable{r.text(0),     r.text(1), r.text(2),
                                                            r.i64(3),      r.text(4), r.text(5),
                                                            r.opt_text(6), r.i64(7)};
                    },
                    series_id, user_id),
                kElementsBySeriesFailed, en);
}

}  // namespace pennox::domains::series_world::SeriesWorldRepository
