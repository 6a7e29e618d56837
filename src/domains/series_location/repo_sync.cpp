// The series location statements of synchronisation: existence checks, upserts and updates of
// received rows, the sync-state listings and the stored rows of one series for upload.
#include "domains/series_location/repo.h"
#include "helpers/messages.h"

namespace pennox::domains::series_location::SeriesLocationRepository {

namespace {
// The row id is ?1 and the user ?2 in the three existence queries, while the functions take the
// user first, so the calls below pass the two in swapped order. An id stored under another user
// matches no row here.
constexpr std::string_view kLocationExists =
    "SELECT 1 FROM series_locations WHERE loc_id = ?1 AND user_id = ?2";
constexpr std::string_view kElementExists =
    "SELECT 1 FROM series_location_elements WHERE element_id = ?1 AND user_id = ?2";
constexpr std::string_view kSubElementExists =
    "SELECT 1 FROM series_location_sub_elements WHERE sub_element_id = ?1 AND user_id = ?2";
// Conflict on loc_id turns the insert into an update in place, where excluded names the values
// that the insert offered. An INSERT OR REPLACE would delete the old row first, and the cascade
// would take its elements and sub-elements along. Example: with (L1, S1, U1, a, d1, 100) stored,
// offering (L1, S2, U1, b, d2, 90) leaves (L1, S1, U1, b, d2, 90). The series stays because
// series_id is not in the SET list, and the time is written as given, without comparison with the
// stored one.
constexpr std::string_view kUpsertLocation =
    "INSERT INTO series_locations (loc_id, series_id, user_id, loc_name, loc_original_name, "
    "last_update) VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(loc_id) DO UPDATE SET loc_name = "
    "excluded.loc_name, loc_original_name = excluded.loc_original_name, last_update = "
    "excluded.last_update";
// Same scheme as for locations, keyed on element_id, so sub-elements survive the refresh of their
// element. The description is overwritten unconditionally: an absent one replaces a stored text by
// NULL.
constexpr std::string_view kUpsertElement =
    "INSERT INTO series_location_elements (element_id, location_id, user_id, element_name, "
    "original_name, element_description, last_update) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON "
    "CONFLICT(element_id) DO UPDATE SET element_name = excluded.element_name, original_name = "
    "excluded.original_name, element_description = excluded.element_description, last_update = "
    "excluded.last_update";
// location_id has no counterpart here: a sub-element stores its element's id alone, and its
// location and series are reached through that element.
constexpr std::string_view kUpsertSubElement =
    "INSERT INTO series_location_sub_elements (sub_element_id, element_id, user_id, "
    "sub_elem_name, original_name, sub_elem_description, last_update) VALUES (?1, ?2, ?3, ?4, "
    "?5, ?6, ?7) ON CONFLICT(sub_element_id) DO UPDATE SET sub_elem_name = "
    "excluded.sub_elem_name, original_name = excluded.original_name, sub_elem_description = "
    "excluded.sub_elem_description, last_update = excluded.last_update";
// Placeholders are numbered in the order of the SET list, then the WHERE clause, so id and user
// come last, unlike in the upserts. loc_original_name, the column that receives the digest in the
// upsert, is left out of the SET list and therefore keeps its value.
constexpr std::string_view kUpdateLocation =
    "UPDATE series_locations SET loc_name = ?1, last_update = ?2 WHERE loc_id = ?3 AND user_id = "
    "?4";
// The description takes ?2, which moves time, id and user one place further than in the location
// update.
constexpr std::string_view kUpdateElement =
    "UPDATE series_location_elements SET element_name = ?1, element_description = ?2, "
    "last_update = ?3 WHERE element_id = ?4 AND user_id = ?5";
constexpr std::string_view kUpdateSubElement =
    "UPDATE series_location_sub_elements SET sub_elem_name = ?1, sub_elem_description = ?2, "
    "last_update = ?3 WHERE sub_element_id = ?4 AND user_id = ?5";
// The row readers below fetch these columns by index, so a change of the column order here needs
// the same change there. The listings have no ORDER BY, and callers can't rely on the order of the
// rows.
constexpr std::string_view kSyncedLocations =
    "SELECT loc_id, series_id, loc_name, last_update FROM series_locations WHERE user_id = ?1";
constexpr std::string_view kSyncedElements =
    "SELECT element_id, location_id, element_name, last_update FROM series_location_elements "
    "WHERE user_id = ?1";
constexpr std::string_view kSyncedSubElements =
    "SELECT sub_element_id, element_id, sub_elem_name, last_update FROM "
    "series_location_sub_elements WHERE user_id = ?1";
// The unary plus leaves the value of user_id as it is but keeps SQLite from using an index for
// that term. The lookup is thus steered to series_id, and the user is checked on the rows found
// that way.
constexpr std::string_view kLocationsBySeries =
    "SELECT loc_id, series_id, user_id, loc_name, loc_original_name, last_update FROM "
    "series_locations WHERE series_id = ?1 AND +user_id = ?2";
// An element has no series of its own, so the join goes up to its location for both the series and
// the user test. loc_id is unique, as its use as a conflict target requires, so the join yields an
// element at most once. sle.user_id is returned but takes no part in the filter.
constexpr std::string_view kElementsBySeries =
    "SELECT sle.element_id, sle.location_id, sle.user_id, sle.element_name, sle.original_name, "
    "sle.element_description, sle.last_update FROM series_location_elements sle INNER JOIN "
    "series_locations sl ON sle.location_id = sl.loc_id WHERE sl.series_id = ?1 AND +sl.user_id "
    "= ?2";
// Two joins climb from sub-element to element to location, where series and user are tested. Both
// join on a unique id, so no sub-element is repeated.
constexpr std::string_view kSubElementsBySeries =
    "SELECT slse.sub_element_id, slse.element_id, slse.user_id, slse.sub_elem_name, "
    "slse.original_name, slse.sub_elem_description, slse.last_update FROM "
    "series_location_sub_elements slse INNER JOIN series_location_elements sle ON "
    "slse.element_id = sle.element_id INNER JOIN series_locations sl ON sle.location_id = "
    "sl.loc_id WHERE sl.series_id = ?1 AND +sl.user_id = ?2";

// In each message the French text stands first and the English second; the language flag passed to
// str picks one, so the order matters.
constexpr Msg kLocationExistsFailed{"Impossible de vérifier l'existence du lieu.",
                                    "Unable to check location existence."};
constexpr Msg kElementExistsFailed{"Impossible de vérifier l'existence de l'élément.",
                                   "Unable to check element existence."};
constexpr Msg kSubElementExistsFailed{"Impossible de vérifier l'existence du sous-élément.",
                                      "Unable to check sub-element existence."};
constexpr Msg kUpsertLocationFailed{"Impossible d'insérer le lieu pour sync.",
                                    "Unable to insert location for sync."};
constexpr Msg kUpsertElementFailed{"Impossible d'insérer l'élément de lieu pour sync.",
                                   "Unable to insert location element for sync."};
constexpr Msg kUpsertSubElementFailed{"Impossible d'insérer le sous-élément pour sync.",
                                      "Unable to insert sub-element for sync."};
constexpr Msg kUpdateLocationFailed{"Impossible de mettre à jour le lieu série pour sync.",
                                    "Unable to update series location for sync."};
constexpr Msg kUpdateElementFailed{"Impossible de mettre à jour l'élément de lieu série pour sync.",
                                   "Unable to update series location element for sync."};
constexpr Msg kUpdateSubElementFailed{
    "Impossible de mettre à jour le sous-élément série pour sync.",
    "Unable to update series sub-element for sync."};
constexpr Msg kSyncedLocationsFailed{"Impossible de récupérer les lieux de série pour sync.",
                                     "Unable to retrieve series locations for sync."};
constexpr Msg kSyncedElementsFailed{"Impossible de récupérer les éléments de lieu pour sync.",
                                    "Unable to retrieve location elements for sync."};
constexpr Msg kSyncedSubElementsFailed{
    "Impossible de récupérer les sous-éléments de lieu pour sync.",
    "Unable to retrieve location sub-elements for sync."};
constexpr Msg kLocationsBySeriesFailed{"Impossible de récupérer les lieux pour sync.",
                                       "Unable to retrieve locations for sync."};
constexpr Msg kElementsBySeriesFailed{"Impossible de récupérer les éléments de lieu par série.",
                                      "Unable to retrieve location elements by series."};
constexpr Msg kSubElementsBySeriesFailed{
    "Impossible de récupérer les sous-éléments de lieu par série.",
    "Unable to retrieve location sub-elements by series."};

// The statement's own error is dropped: callers see the operation's message only.
template <class T>
Result<T> or_msg(Result<T> r, const Msg& m, bool en) {
  // A failed statement alone ends up here. An existence check that answers false and a listing
  // without rows are successes and are returned unchanged.
  if (!r) return fail(AppError::internal(m.str(en)));
  return r;
}

// Turns the row count of a write into an answer for the caller. No row touched is a plain false
// and not an error: for an update, 0 means that the id is unknown or belongs to another user,
// while 1 gives true. SQLite also counts a matched row whose new values equal the old ones, so
// true does not prove that the content differs.
Result<bool> changed(const Result<int64_t>& n, const Msg& m, bool en) {
  // The test has to come before the dereference below, since a failed result holds no count.
  if (!n) return fail(AppError::internal(m.str(en)));
  return *n > 0;
}
}  // namespace

Result<bool> location_exists(db::Connection& c, const std::string& user_id,
                             const std::string& location_id, bool en) {
  // Three outcomes reach the caller: true, false for no such row of this user, and an error when
  // the query itself failed.
  return or_msg(db::exists(c, kLocationExists, location_id, user_id), kLocationExistsFailed, en);
}

Result<bool> element_exists(db::Connection& c, const std::string& user_id,
                            const std::string& element_id, bool en) {
  return or_msg(db::exists(c, kElementExists, element_id, user_id), kElementExistsFailed, en);
}

Result<bool> sub_element_exists(db::Connection& c, const std::string& user_id,
                                const std::string& sub_element_id, bool en) {
  return or_msg(db::exists(c, kSubElementExists, sub_element_id, user_id), kSubElementExistsFailed,
                en);
}

Result<bool> upsert_location_for_sync(db::Connection& c, const std::string& id,
                                      const std::string& series_id, const std::string& user_id,
                                      const std::string& name, const std::string& name_digest,
                                      int64_t last_update, bool en) {
  // Arguments follow ?1 to ?6. Inserting and refreshing both touch one row, so true does not tell
  // which of the two took place.
  return changed(
      db::execute(c, kUpsertLocation, id, series_id, user_id, name, name_digest, last_update),
      kUpsertLocationFailed, en);
}

Result<bool> upsert_element_for_sync(db::Connection& c, const std::string& id,
                                     const std::string& location_id, const std::string& user_id,
                                     const std::string& name, const std::string& name_digest,
                                     const OptText& description, int64_t last_update, bool en) {
  // A new element needs its location stored already, or the foreign key refuses it and the caller
  // gets this operation's message. Received trees therefore go in from the top down: locations,
  // elements, then sub-elements.
  return changed(db::execute(c, kUpsertElement, id, location_id, user_id, name, name_digest,
                             description, last_update),
                 kUpsertElementFailed, en);
}

Result<bool> upsert_sub_element_for_sync(db::Connection& c, const std::string& id,
                                         const std::string& element_id, const std::string& user_id,
                                         const std::string& name, const std::string& name_digest,
                                         const OptText& description, int64_t last_update, bool en) {
  return changed(db::execute(c, kUpsertSubElement, id, element_id, user_id, name, name_digest,
                             description, last_update),
                 kUpsertSubElementFailed, en);
}

Result<bool> update_location_for_sync(db::Connection& c, const std::string& location_id,
                                      const std::string& user_id, const std::string& name,
                                      int64_t last_update, bool en) {
  // The arguments are reordered to suit the statement: new values first, then the id and the user
  // that select the row.
  return changed(db::execute(c, kUpdateLocation, name, last_update, location_id, user_id),
                 kUpdateLocationFailed, en);
}

Result<bool> update_element_for_sync(db::Connection& c, const std::string& element_id,
                                     const std::string& user_id, const std::string& name,
                                     const OptText& description, int64_t last_update, bool en) {
  // An absent description is bound as NULL and clears the column, so a caller who wants to keep
  // the text has to pass it again.
  return changed(
      db::execute(c, kUpdateElement, name, description, last_update, element_id, user_id),
      kUpdateElementFailed, en);
}

Result<bool> update_sub_element_for_sync(db::Connection& c, const std::string& sub_element_id,
                                         const std::string& user_id, const std::string& name,
                                         const OptText& description, int64_t last_update, bool en) {
  return changed(
      db::execute(c, kUpdateSubElement, name, description, last_update, sub_element_id, user_id),
      kUpdateSubElementFailed, en);
}

Result<std::vector<SyncedSeriesLocationRow>> get_synced_locations(db::Connection& c,
                                                                  const std::string& user_id,
                                                                  bool en) {
  // The row reader comes before the bound values in query_all; user_id after it fills ?1.
  return or_msg(db::query_all(
                    c, kSyncedLocations,
                    [](db::Row& r) {
                      // Fields are filled by position: id, series, name, time. The first three are
                      // all strings, so the compiler would not notice a swap.
                      return SyncedSeriesLocationRow{r.text(0), r.text(1), r.text(2), r.i64(3)};
                    },
                    user_id),
                kSyncedLocationsFailed, en);
}

Result<std::vector<SyncedSeriesLocationElementRow>> get_synced_elements(db::Connection& c,
                                                                        const std::string& user_id,
                                                                        bool en) {
  return or_msg(
      db::query_all(
          c, kSyncedElements,
          [](db::Row& r) {
            // The second column is the parent, here the location.
            return SyncedSeriesLocationElementRow{r.text(0), r.text(1), r.text(2), r.i64(3)};
          },
          user_id),
      kSyncedElementsFailed, en);
}

Result<std::vector<SyncedSeriesLocationSubElementRow>> get_synced_sub_elements(
    db::Connection& c, const std::string& user_id, bool en) {
  return or_msg(
      db::query_all(
          c, kSyncedSubElements,
          [](db::Row& r) {
            // Here the parent in the second column is the element, not the location.
            return SyncedSeriesLocationSubElementRow{r.text(0), r.text(1), r.text(2), r.i64(3)};
          },
          user_id),
      kSyncedSubElementsFailed, en);
}

Result<std::vector<exchange::SeriesLocationsTable>> get_locations_by_series(
    db::Connection& c, const std::string& user_id, const std::string& series_id, bool en) {
  // series_id is bound before user_id, the reverse of the parameter order, because the by-series
  // queries use ?1 for the series.
  return or_msg(db::query_all(
                    c, kLocationsBySeries,
                    [](db::Row& r) {
                      // Column 4 is loc_original_name, which carries the name's digest, next to
                      // the name itself in column 3.
                      return exchange::SeriesLocationsTable{r.text(0), r.text(1), r.text(2),
                                                        r.text(3), r.text(4), r.i64(5)};
                    },
                    series_id, user_id),
                kLocationsBySeriesFailed, en);
}

Result<std::vector<exchange::SeriesLocationElementsTable>> get_elements_by_series(
    db::Connection& c, const std::string& user_id, const std::string& series_id, bool en) {
  return or_msg(db::query_all(
                    c, kElementsBySeries,
                    [](db::Row& r) {
                      // opt_text keeps a NULL description apart from an empty one, so the record
                      // can be written back with the same value. The description at 5 pushes the
                      // time to 6, where a location has it at 5.
                      return exchange::SeriesLocationElementsTable{r.text(0), r.text(1), r.text(2),
                                                               r.text(3), r.text(4), r.opt_text(5),
                                                               r.i64(6)};
                    },
                    series_id, user_id),
                kElementsBySeriesFailed, en);
}

Result<std::vector<exchange::SeriesLocationSubElementsTable>> get_sub_elements_by_series(
    db::Connection& c, const std::string& user_id, const std::string& series_id, bool en) {
  return or_msg(db::query_all(
                    c, kSubElementsBySeries,
                    [](db::Row& r) {
                      // Same column layout as for elements, with the element's id as parent in
                      // column 1.
                      return exchange::SeriesLocationSubElementsTable{
                          r.text(0), r.text(1),     r.text(2), r.text(3),
                          r.text(4), r.opt_text(5), r.i64(6)};
                    },
                    series_id, user_id),
                kSubElementsBySeriesFailed, en);
}

}  // namespace pennox::domains::series_location::SeriesLocationRepository
