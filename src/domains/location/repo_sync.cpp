// The location statements that only the book synchronisation uses.
#include "domains/location/repo.h"
#include "helpers/messages.h"

namespace pennox::domains::location::LocationRepository {

namespace {

// ?1 is the row id and ?2 the user, while the functions below take the user first. Both are
// strings, so swapped arguments would compile and simply match nothing. Because the user is part
// of the test, an id held only by another user counts as absent.
constexpr std::string_view kSectionExists =
    "SELECT 1 FROM book_location WHERE loc_id = ?1 AND user_id = ?2";
constexpr std::string_view kElementExists =
    "SELECT 1 FROM location_element WHERE element_id = ?1 AND user_id = ?2";
constexpr std::string_view kSubElementExists =
    "SELECT 1 FROM location_sub_element WHERE sub_element_id = ?1 AND user_id = ?2";
// Has no conflict clause, so a row that breaks a table constraint ends as a failed statement and
// not as zero changed rows.
constexpr std::string_view kInsertSection =
    "INSERT INTO book_location (loc_id, book_id, user_id, loc_name, loc_original_name, "
    "last_update) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
// The location column holds the loc_id of the parent section; the joins further down rely on that.
constexpr std::string_view kInsertElement =
    "INSERT INTO location_element (element_id, location, user_id, element_name, original_name, "
    "element_description, last_update) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
constexpr std::string_view kInsertSubElement =
    "INSERT INTO location_sub_element (sub_element_id, element_id, user_id, sub_elem_name, "
    "original_name, "
    "sub_elem_description, last_update) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
// The column order is a contract with section_row, which reads by position. Adding or moving a
// column here means changing kSectionById and section_row as well.
constexpr std::string_view kSectionsByBook =
    "SELECT loc_id, book_id, user_id, loc_name, loc_original_name, last_update FROM book_location "
    "WHERE user_id = ?1 AND book_id = ?2";
// The book is reached through the parent section, matched on both its id and the user. As the join
// is an inner one, an element whose section is not stored for the same user is left out.
constexpr std::string_view kElementsByBook =
    "SELECT e.element_id, e.location, e.user_id, e.element_name, e.original_name, "
    "e.element_description, "
    "e.last_update FROM location_element e INNER JOIN book_location l ON e.location = l.loc_id AND "
    "e.user_id = l.user_id WHERE e.user_id = ?1 AND l.book_id = ?2";
// Two hops lead to the book: sub-element to element, then element to section. The user must agree
// at each hop, and a sub-element drops out when either ancestor is missing.
constexpr std::string_view kSubElementsByBook =
    "SELECT se.sub_element_id, se.element_id, se.user_id, se.sub_elem_name, se.original_name, "
    "se.sub_elem_description, se.last_update FROM location_sub_element se INNER JOIN "
    "location_element e ON "
    "se.element_id = e.element_id AND se.user_id = e.user_id INNER JOIN book_location l ON "
    "e.location = "
    "l.loc_id AND e.user_id = l.user_id WHERE se.user_id = ?1 AND l.book_id = ?2";
// Keyed by the id alone, so there is a single parameter to bind. The owner comes back as column 2
// of the row.
constexpr std::string_view kSectionById =
    "SELECT loc_id, book_id, user_id, loc_name, loc_original_name, last_update FROM book_location "
    "WHERE loc_id = ?1";
constexpr std::string_view kElementById =
    "SELECT element_id, location, user_id, element_name, original_name, element_description, "
    "last_update "
    "FROM location_element WHERE element_id = ?1";
constexpr std::string_view kSubElementById =
    "SELECT sub_element_id, element_id, user_id, sub_elem_name, original_name, "
    "sub_elem_description, "
    "last_update FROM location_sub_element WHERE sub_element_id = ?1";
// This statement and the two after it share one shape: id, parent id, name, last_update. That is
// what lets summary_row read all three. The parent is the book for a section, the section for an
// element and the element for a sub-element.
constexpr std::string_view kSyncedSections =
    "SELECT loc_id, book_id, loc_name, last_update FROM book_location WHERE user_id = ?1";
constexpr std::string_view kSyncedElements =
    "SELECT element_id, location, element_name, last_update FROM location_element WHERE user_id = "
    "?1";
constexpr std::string_view kSyncedSubElements =
    "SELECT sub_element_id, element_id, sub_elem_name, last_update FROM location_sub_element WHERE "
    "user_id = ?1";

// Each Msg holds the French text first and the English second; the functions pass their en flag to
// str() to choose between them.
constexpr Msg kSectionExistsFailed{"Impossible de vérifier l'existence de l'emplacement.",
                                   "Unable to check location existence."};
constexpr Msg kElementExistsFailed{"Impossible de vérifier l'existence de l'élément d'emplacement.",
                                   "Unable to check location element existence."};
constexpr Msg kSubElementExistsFailed{
    "Impossible de vérifier l'existence du sous-élément d'emplacement.",
    "Unable to check location sub-element existence."};
constexpr Msg kInsertSectionFailed{"Impossible d'insérer le lieu.", "Unable to insert location."};
constexpr Msg kInsertElementFailed{"Impossible d'insérer l'élément du lieu.",
                                   "Unable to insert location element."};
constexpr Msg kInsertSubElementFailed{"Impossible d'insérer le sous-élément du lieu.",
                                      "Unable to insert location sub-element."};
constexpr Msg kSectionsFailed{"Impossible de récupérer les lieux.",
                              "Unable to retrieve locations."};
constexpr Msg kElementsFailed{"Impossible de récupérer les éléments de lieu.",
                              "Unable to retrieve location elements."};
constexpr Msg kSubElementsFailed{"Impossible de récupérer les sous-éléments de lieu.",
                                 "Unable to retrieve location sub-elements."};
constexpr Msg kSectionByIdFailed{"Impossible de récupérer le lieu complet.",
                                 "Unable to retrieve complete location."};
constexpr Msg kElementByIdFailed{"Impossible de récupérer l'élément de lieu complet.",
                                 "Unable to retrieve complete location element."};
constexpr Msg kSubElementByIdFailed{"Impossible de récupérer le sous-élément de lieu complet.",
                                    "Unable to retrieve complete location sub-element."};
constexpr Msg kSyncedSectionsFailed{"Impossible de récupérer les lieux synchronisés.",
                                    "Unable to retrieve synced locations."};
constexpr Msg kSyncedElementsFailed{"Impossible de récupérer les éléments de lieu synchronisés.",
                                    "Unable to retrieve synced location elements."};
constexpr Msg kSyncedSubElementsFailed{
    "Impossible de récupérer les sous-éléments de lieu synchronisés.",
    "Unable to retrieve synced location sub-elements."};

// Replaces the error of a failed database call with an internal error carrying the localized
// message; the original error is not passed on. A success goes through untouched, so false or an
// empty vector stays an ordinary answer and is not turned into a failure.
template <class T>
Result<T> or_msg(Result<T> r, const Msg& m, bool en) {
  if (!r) return fail(AppError::internal(m.str(en)));
  return r;
}

// Turns the row count of a write into a yes or no: a count of 1 gives true, 0 gives false, and a
// failed statement gives the localized error. Callers therefore have to tell false, nothing
// written, from an error.
Result<bool> changed(Result<int64_t> n, const Msg& m, bool en) {
  if (!n) return fail(AppError::internal(m.str(en)));
  return *n > 0;
}

// Reads by position, so index 0 is loc_id and index 5 is last_update, as kSectionsByBook and
// kSectionById select them. The values are returned as stored, with no decryption.
exchange::BookLocationTable section_row(db::Row& r) {
  return {r.text(0), r.text(1), r.text(2), r.text(3), r.text(4), r.i64(5)};
}
// Column 5, the description, is read as optional text, unlike the names before it, so an element
// without one can be carried as such. Column 1 is the parent section.
exchange::LocationElementTable element_row(db::Row& r) {
  return {r.text(0), r.text(1), r.text(2), r.text(3), r.text(4), r.opt_text(5), r.i64(6)};
}
// Same layout as element_row, but column 1 is the parent element here. The two functions cannot be
// swapped, since they build different table types.
exchange::LocationSubElementTable sub_element_row(db::Row& r) {
  return {r.text(0), r.text(1), r.text(2), r.text(3), r.text(4), r.opt_text(5), r.i64(6)};
}
// Column 3 is last_update here, not column 5 as in the full section row, because the summary
// statements leave out the user and the original name.
LocationSyncSummaryRow summary_row(db::Row& r) {
  return {r.text(0), r.text(1), r.text(2), r.i64(3)};
}

}  // namespace

// False means that the query ran and found no such section for this user; an error means that the
// query itself failed. The id is bound before the user to suit kSectionExists.
Result<bool> section_exists(db::Connection& c, const std::string& user_id,
                            const std::string& loc_id, bool en) {
  return or_msg(db::exists(c, kSectionExists, loc_id, user_id), kSectionExistsFailed, en);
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

// Writes the values exactly as handed in. Unlike LocationService::add_section, it neither encrypts
// the name nor computes a digest nor takes the current time, so the caller must supply stored-form
// values and the last_update to keep.
Result<bool> insert_section_for_sync(db::Connection& c, const std::string& loc_id,
                                     const std::string& book_id, const std::string& user_id,
                                     const std::string& loc_name,
                                     const std::string& loc_original_name, int64_t last_update,
                                     bool en) {
  return changed(db::execute(c, kInsertSection, loc_id, book_id, user_id, loc_name,
                             loc_original_name, last_update),
                 kInsertSectionFailed, en);
}

// The location argument is the id of the parent section. The many string parameters follow the ?1
// to ?7 order of kInsertElement, and the compiler cannot catch two of them being swapped.
Result<bool> insert_element_for_sync(db::Connection& c, const std::string& element_id,
                                     const std::string& location, const std::string& user_id,
                                     const std::string& element_name,
                                     const std::string& original_name,
                                     const Opt& element_description, int64_t last_update, bool en) {
  return changed(db::execute(c, kInsertElement, element_id, location, user_id, element_name,
                             original_name, element_description, last_update),
                 kInsertElementFailed, en);
}

// The parent here is element_id, bound to ?2 just after the row's own id. The section is not
// stored with the sub-element; the book query finds it through the element.
Result<bool> insert_sub_element_for_sync(db::Connection& c, const std::string& sub_element_id,
                                         const std::string& element_id, const std::string& user_id,
                                         const std::string& sub_elem_name,
                                         const std::string& original_name,
                                         const Opt& sub_elem_description, int64_t last_update,
                                         bool en) {
  return changed(db::execute(c, kInsertSubElement, sub_element_id, element_id, user_id,
                             sub_elem_name, original_name, sub_elem_description, last_update),
                 kInsertSubElementFailed, en);
}

// The statement has no ORDER BY, so callers must not depend on the order of the rows. A book
// without sections gives an empty vector, not an error.
Result<std::vector<exchange::BookLocationTable>> get_sections_by_book(db::Connection& c,
                                                                  const std::string& user_id,
                                                                  const std::string& book_id,
                                                                  bool en) {
  return or_msg(db::query_all(c, kSectionsByBook, section_row, user_id, book_id), kSectionsFailed,
                en);
}

// Returns the elements of all the book's sections in one flat list; the location field of each row
// tells which section it belongs to.
Result<std::vector<exchange::LocationElementTable>> get_elements_by_book(db::Connection& c,
                                                                     const std::string& user_id,
                                                                     const std::string& book_id,
                                                                     bool en) {
  return or_msg(db::query_all(c, kElementsByBook, element_row, user_id, book_id), kElementsFailed,
                en);
}

// Also flat: to rebuild the tree, match element_id against the rows of get_elements_by_book, then
// location against those of get_sections_by_book.
Result<std::vector<exchange::LocationSubElementTable>> get_sub_elements_by_book(
    db::Connection& c, const std::string& user_id, const std::string& book_id, bool en) {
  return or_msg(db::query_all(c, kSubElementsByBook, sub_element_row, user_id, book_id),
                kSubElementsFailed, en);
}

// Returns a vector although it looks up one id: an unknown id gives an empty vector, so check for
// that before taking the first row.
Result<std::vector<exchange::BookLocationTable>> get_section_by_id(db::Connection& c,
                                                               const std::string& loc_id, bool en) {
  return or_msg(db::query_all(c, kSectionById, section_row, loc_id), kSectionByIdFailed, en);
}

Result<std::vector<exchange::LocationElementTable>> get_element_by_id(db::Connection& c,
                                                                  const std::string& element_id,
                                                                  bool en) {
  return or_msg(db::query_all(c, kElementById, element_row, element_id), kElementByIdFailed, en);
}

Result<std::vector<exchange::LocationSubElementTable>> get_sub_element_by_id(
    db::Connection& c, const std::string& sub_element_id, bool en) {
  return or_msg(db::query_all(c, kSubElementById, sub_element_row, sub_element_id),
                kSubElementByIdFailed, en);
}

// Covers all the user's books at once, with the book id as the second column of each row. Only the
// id, parent, name and time are read, which is enough to compare rows without loading them whole.
Result<std::vector<LocationSyncSummaryRow>> get_synced_sections(db::Connection& c,
                                                                const std::string& user_id,
                                                                bool en) {
  return or_msg(db::query_all(c, kSyncedSections, summary_row, user_id), kSyncedSectionsFailed, en);
}

// Reads the element table without a join, so unlike get_elements_by_book it also lists an element
// whose section is not stored.
Result<std::vector<LocationSyncSummaryRow>> get_synced_elements(db::Connection& c,
                                                                const std::string& user_id,
                                                                bool en) {
  return or_msg(db::query_all(c, kSyncedElements, summary_row, user_id), kSyncedElementsFailed, en);
}

// Reads its table directly too, so a sub-element appears here even when get_sub_elements_by_book
// would drop it for want of an ancestor.
Result<std::vector<LocationSyncSummaryRow>> get_synced_sub_elements(db::Connection& c,
                                                                    const std::string& user_id,
                                                                    bool en) {
  return or_msg(db::query_all(c, kSyncedSubElements, summary_row, user_id),
                kSyncedSubElementsFailed, en);
}

}  // namespace pennox::domains::location::LocationRepository
