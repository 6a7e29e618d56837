/*
 * Runs the SQL of the three location tables, where sections belong to a series, elements to a
 * section and sub-elements to an element. Writes and deletes go one row at a time and match on the
 * user as well as the id. Listings exist per parent and, for the two lower levels, for a whole
 * series at once, which spares a query per parent. Texts are stored and returned as given, with no
 * encryption or decryption here. A database failure is answered with a message for the operation
 * in the user's language.
 */
#include "domains/series_location/repo.h"

#include "helpers/messages.h"

namespace pennox::domains::series_location::SeriesLocationRepository {

namespace {
// The numbered placeholders are filled in the order of execute's arguments, so the column list,
// the numbers and the call in insert_location must change together. The digest of the name goes
// into loc_original_name.
constexpr std::string_view kInsertLocation =
    "INSERT INTO series_locations (loc_id, series_id, user_id, loc_name, loc_original_name, "
    "last_update) VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
constexpr std::string_view kInsertElement =
    "INSERT INTO series_location_elements (element_id, location_id, user_id, element_name, "
    "original_name, element_description, last_update) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
constexpr std::string_view kInsertSubElement =
    "INSERT INTO series_location_sub_elements (sub_element_id, element_id, user_id, "
    "sub_elem_name, original_name, sub_elem_description, last_update) VALUES (?1, ?2, ?3, ?4, "
    "?5, ?6, ?7)";
// The name and its digest are set together, so the two columns keep describing the same text. The
// series is not touched: an update cannot move a section.
constexpr std::string_view kUpdateLocation =
    "UPDATE series_locations SET loc_name = ?1, loc_original_name = ?2, last_update = ?3 "
    "WHERE loc_id = ?4 AND user_id = ?5";
// The description is written along with the name, so an absent one replaces what was stored. The
// parent section stays as it is.
constexpr std::string_view kUpdateElement =
    "UPDATE series_location_elements SET element_name = ?1, original_name = ?2, "
    "element_description = ?3, last_update = ?4 WHERE element_id = ?5 AND user_id = ?6";
constexpr std::string_view kUpdateSubElement =
    "UPDATE series_location_sub_elements SET sub_elem_name = ?1, original_name = ?2, "
    "sub_elem_description = ?3, last_update = ?4 WHERE sub_element_id = ?5 AND user_id = ?6";
// The unary plus on user_id keeps SQLite from using an index for that condition, which leaves the
// series to lead the search; the user is still checked on the rows found. There is no ORDER BY, so
// the order is whatever the query plan gives.
constexpr std::string_view kListLocations =
    "SELECT loc_id, loc_name FROM series_locations WHERE +user_id = ?1 AND series_id = ?2";
// The parent id is selected although the caller passed it, so that these rows have the same shape
// as those of the series-wide listing.
constexpr std::string_view kListElements =
    "SELECT element_id, location_id, element_name, element_description FROM "
    "series_location_elements WHERE +user_id = ?1 AND location_id = ?2";
constexpr std::string_view kListSubElements =
    "SELECT sub_element_id, element_id, sub_elem_name, sub_elem_description FROM "
    "series_location_sub_elements WHERE +user_id = ?1 AND element_id = ?2";
// The parents are matched on the series and the user; the rows' own user is compared in code
// (a condition on it here would tempt the planner onto the user index, a scan per parent).
constexpr std::string_view kElementsOfSeries =
    "SELECT sle.element_id, sle.location_id, sle.user_id, sle.element_name, "
    "sle.element_description FROM series_location_elements sle INNER JOIN series_locations sl ON "
    "sle.location_id = sl.loc_id WHERE +sl.user_id = ?1 AND sl.series_id = ?2";
// Only sections know their series, so the joins climb from the sub-element to its element and on
// to the section. The five columns have the same order as in kElementsOfSeries, with the row's own
// user third, because own_rows reads both queries by position.
constexpr std::string_view kSubElementsOfSeries =
    "SELECT slse.sub_element_id, slse.element_id, slse.user_id, slse.sub_elem_name, "
    "slse.sub_elem_description FROM series_location_sub_elements slse INNER JOIN "
    "series_location_elements sle ON slse.element_id = sle.element_id INNER JOIN "
    "series_locations sl ON sle.location_id = sl.loc_id WHERE +sl.user_id = ?1 AND sl.series_id = "
    "?2";
// With the user in the condition, another user's section matches no row, and the delete reports it
// just like an id that does not exist.
constexpr std::string_view kDeleteLocation =
    "DELETE FROM series_locations WHERE loc_id = ?1 AND user_id = ?2";
constexpr std::string_view kDeleteElement =
    "DELETE FROM series_location_elements WHERE element_id = ?1 AND user_id = ?2";
constexpr std::string_view kDeleteSubElement =
    "DELETE FROM series_location_sub_elements WHERE sub_element_id = ?1 AND user_id = ?2";

// Inserts have two messages each: the Failed one when the statement could not run, the NotAdded
// one when it ran and inserted nothing.
constexpr Msg kAddLocationFailed{"Impossible d'ajouter le lieu.", "Unable to add location."};
constexpr Msg kLocationNotAdded{"Erreur lors de l'ajout du lieu.", "Error adding location."};
constexpr Msg kAddElementFailed{"Impossible d'ajouter l'élément.", "Unable to add element."};
constexpr Msg kElementNotAdded{"Erreur lors de l'ajout de l'élément.", "Error adding element."};
constexpr Msg kAddSubElementFailed{"Impossible d'ajouter le sous-élément.",
                                   "Unable to add sub-element."};
constexpr Msg kSubElementNotAdded{"Erreur lors de l'ajout du sous-élément.",
                                  "Error adding sub-element."};
// Shared by the updates of all three levels, so a failed sub-element update speaks of a location
// too.
constexpr Msg kUpdateFailed{"Impossible de mettre à jour le lieu.", "Unable to update location."};
constexpr Msg kListLocationsFailed{"Impossible de récupérer les lieux.",
                                   "Unable to retrieve locations."};
constexpr Msg kListElementsFailed{"Impossible de récupérer les éléments.",
                                  "Unable to retrieve elements."};
constexpr Msg kListSubElementsFailed{"Impossible de récupérer les sous-éléments.",
                                     "Unable to retrieve sub-elements."};
constexpr Msg kDeleteLocationFailed{"Impossible de supprimer le lieu.",
                                    "Unable to delete location."};
constexpr Msg kDeleteElementFailed{"Impossible de supprimer l'élément.",
                                   "Unable to delete element."};
constexpr Msg kDeleteSubElementFailed{"Impossible de supprimer le sous-élément.",
                                      "Unable to delete sub-element."};

AppError internal(const Msg& m, bool en) {
  return AppError::internal(m.str(en));
}

// An insert answers the id it was given; one that ran without inserting fails with `none`.
Result<std::string> inserted(const Result<int64_t>& n, const std::string& id, const Msg& failed,
                             const Msg& none, bool en) {
  // The failure is tested first because *n may only be read when the statement succeeded.
  if (!n) return fail(internal(failed, en));
  if (*n == 0) return fail(internal(none, en));
  return id;
}

// Unlike an insert, a delete that touches nothing is no error: a count of 1 answers true, 0
// answers false, and only a failed statement gives the message.
Result<bool> deleted(const Result<int64_t>& n, const Msg& failed, bool en) {
  if (!n) return fail(internal(failed, en));
  return *n > 0;
}
}  // namespace

Result<std::string> insert_location(db::Connection& c, const std::string& id,
                                    const std::string& series_id, const std::string& user_id,
                                    const std::string& name, const std::string& name_digest,
                                    int64_t last_update, bool en) {
  // last_update is the caller's time; the clock is not read in this layer.
  auto n = db::execute(c, kInsertLocation, id, series_id, user_id, name, name_digest, last_update);
  return inserted(n, id, kAddLocationFailed, kLocationNotAdded, en);
}

Result<std::string> insert_element(db::Connection& c, const std::string& id,
                                   const std::string& location_id, const std::string& user_id,
                                   const std::string& name, const std::string& name_digest,
                                   const OptText& description, int64_t last_update, bool en) {
  // The description is bound as an optional text, between the digest and the time, to match ?6 and
  // ?7 of the statement.
  auto n = db::execute(c, kInsertElement, id, location_id, user_id, name, name_digest, description,
                       last_update);
  return inserted(n, id, kAddElementFailed, kElementNotAdded, en);
}

Result<std::string> insert_sub_element(db::Connection& c, const std::string& id,
                                       const std::string& element_id, const std::string& user_id,
                                       const std::string& name, const std::string& name_digest,
                                       const OptText& description, int64_t last_update, bool en) {
  auto n = db::execute(c, kInsertSubElement, id, element_id, user_id, name, name_digest,
                       description, last_update);
  return inserted(n, id, kAddSubElementFailed, kSubElementNotAdded, en);
}

Result<std::vector<SeriesLocationRow>> list_locations_of_series(db::Connection& c,
                                                                const std::string& user_id,
                                                                const std::string& series_id,
                                                                bool en) {
  auto rows = db::query_all(
      c, kListLocations,
      [](db::Row& r) {
        // Columns are read by position, so the order of the SELECT list and that of the row's
        // members must agree.
        return SeriesLocationRow{r.text(0), r.text(1)};
      },
      user_id, series_id);
  if (!rows) return fail(internal(kListLocationsFailed, en));
  // The rows sit inside the local Result, and moving them out avoids copying the whole vector.
  return std::move(*rows);
}

Result<std::vector<SeriesLocationElementRow>> list_elements_of_location(
    db::Connection& c, const std::string& user_id, const std::string& location_id, bool en) {
  auto rows = db::query_all(
      c, kListElements,
      [](db::Row& r) {
        // text_or_empty is used for the description alone, the one column here that may be
        // missing; the ids and the name are read as required texts.
        return SeriesLocationElementRow{r.text(0), r.text(1), r.text(2), r.text_or_empty(3)};
      },
      user_id, location_id);
  if (!rows) return fail(internal(kListElementsFailed, en));
  return std::move(*rows);
}

Result<std::vector<SeriesLocationSubElementRow>> list_sub_elements_of_element(
    db::Connection& c, const std::string& user_id, const std::string& element_id, bool en) {
  auto rows = db::query_all(
      c, kListSubElements,
      [](db::Row& r) {
        return SeriesLocationSubElementRow{r.text(0), r.text(1), r.text(2), r.text_or_empty(3)};
      },
      user_id, element_id);
  if (!rows) return fail(internal(kListSubElementsFailed, en));
  return std::move(*rows);
}

namespace {
// A row of the series-wide listings with its own user id, kept only when it is the user's.
template <class Row>
Result<std::vector<Row>> own_rows(db::Connection& c, std::string_view sql,
                                  const std::string& user_id, const std::string& series_id,
                                  const Msg& failed, bool en) {
  // Steps through the statement by hand instead of using query_all, because some rows have to be
  // left out. It serves both lower levels, so Row must start with its id, its parent's id, the
  // name and the description, in that order.
  std::vector<Row> out;
  auto st = c.prepare(sql);
  // The order of the tests matters: bind_all may be reached only once the statement was prepared.
  if (!st || !st->bind_all(user_id, series_id)) return fail(internal(failed, en));
  while (true) {
    // A step has three outcomes: an error ends the call, false means no row is left, and true
    // means a row is ready to read.
    auto more = st->step();
    if (!more) return fail(internal(failed, en));
    if (!*more) break;
    db::Row r = st->row();
    // Column 2 is skipped because it holds the row's user, which is compared below and not
    // returned.
    Row row{r.text(0), r.text(1), r.text(3), r.text_or_empty(4)};
    // The query matched the user on the section only, so an element under it could carry another
    // user id. Asked for "u1", a row marked "u2" is dropped without an error.
    bool own = r.text(2) == user_id;
    // Read errors are looked up once, after the last column was read. The test comes before the
    // ownership check takes effect, since a user id that could not be read would make the
    // comparison meaningless; so an unreadable row fails the listing even if it would have been
    // dropped.
    if (r.failed()) return fail(internal(failed, en));
    if (own) out.push_back(std::move(row));
  }
  return out;
}
}  // namespace

Result<std::vector<SeriesLocationElementRow>> list_elements_of_series(db::Connection& c,
                                                                      const std::string& user_id,
                                                                      const std::string& series_id,
                                                                      bool en) {
  // Answers the elements of all sections in one flat list; location_id in each row tells the
  // caller which section it goes under.
  return own_rows<SeriesLocationElementRow>(c, kElementsOfSeries, user_id, series_id,
                                            kListElementsFailed, en);
}

Result<std::vector<SeriesLocationSubElementRow>> list_sub_elements_of_series(
    db::Connection& c, const std::string& user_id, const std::string& series_id, bool en) {
  // Here the parent id is the element's, so building the tree needs the elements of the series as
  // well.
  return own_rows<SeriesLocationSubElementRow>(c, kSubElementsOfSeries, user_id, series_id,
                                               kListSubElementsFailed, en);
}

Result<bool> delete_location(db::Connection& c, const std::string& user_id,
                             const std::string& location_id, bool en) {
  // The id is bound first and the user second, the reverse of this function's own parameters. Both
  // are strings, so a swap would compile and simply match nothing.
  return deleted(db::execute(c, kDeleteLocation, location_id, user_id), kDeleteLocationFailed, en);
}

Result<bool> delete_element(db::Connection& c, const std::string& user_id,
                            const std::string& element_id, bool en) {
  return deleted(db::execute(c, kDeleteElement, element_id, user_id), kDeleteElementFailed, en);
}

Result<bool> delete_sub_element(db::Connection& c, const std::string& user_id,
                                const std::string& sub_element_id, bool en) {
  return deleted(db::execute(c, kDeleteSubElement, sub_element_id, user_id),
                 kDeleteSubElementFailed, en);
}

Result<bool> update_location(db::Connection& c, const std::string& user_id, const std::string& id,
                             const std::string& name, const std::string& name_digest,
                             int64_t last_update, bool en) {
  // The new values come first and the id and user last, following the numbers in the statement and
  // not the parameter order.
  auto n = db::execute(c, kUpdateLocation, name, name_digest, last_update, id, user_id);
  if (!n) return fail(internal(kUpdateFailed, en));
  // SQLite counts a matched row as changed even when the new values equal the old ones, so false
  // means that the user has no such section, not that the text was the same.
  return *n > 0;
}

Result<bool> update_element(db::Connection& c, const std::string& user_id, const std::string& id,
                            const std::string& name, const std::string& name_digest,
                            const OptText& description, int64_t last_update, bool en) {
  // The description sits third, before the time, which shifts the id to ?5 and the user to ?6, one
  // further than in the section's update.
  auto n = db::execute(c, kUpdateElement, name, name_digest, description, last_update, id, user_id);
  if (!n) return fail(internal(kUpdateFailed, en));
  return *n > 0;
}

Result<bool> update_sub_element(db::Connection& c, const std::string& user_id,
                                const std::string& id, const std::string& name,
                                const std::string& name_digest, const OptText& description,
                                int64_t last_update, bool en) {
  auto n = db::execute(c, kUpdateSubElement, name, name_digest, description, last_update, id, user_id);
  if (!n) return fail(internal(kUpdateFailed, en));
  // As for the other levels, a sub-element that is missing or belongs to someone else answers
  // false, which lets a caller go on with the remaining rows.
  return *n > 0;
}

}  // namespace pennox::domains::series_location::SeriesLocationRepository
