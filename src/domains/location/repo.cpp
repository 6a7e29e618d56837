// The statements behind the location commands.
#include "domains/location/repo.h"

#include "helpers/messages.h"

namespace pennox::domains::location::LocationRepository {

namespace {

// Runs the SQL behind the location commands: reading a book's tree and tags, inserting, updating
// and deleting the three levels, and finding which book owns a row. Each function binds its
// arguments to one of the constant statements, then most pass the outcome through or_msg, changed
// or inserted, which turn an engine error into a localised message and a row count into an answer.
// Placeholders are numbered and bound by position, so a statement and its call must be edited
// together. No state is kept between calls and no transaction is opened here; a caller needing
// several writes to succeed together must arrange that around them.
constexpr std::string_view kTree =
    "SELECT loc_id, loc_name, element.element_id AS element_id, element.element_name, "
    "element.element_description, sub_elem.sub_element_id AS sub_element_id, "
    "sub_elem.sub_elem_name, "
    "sub_elem.sub_elem_description, location.series_location_id FROM book_location AS location "
    "LEFT JOIN location_element AS element ON location.loc_id = element.location "
    "LEFT JOIN location_sub_element AS sub_elem ON element.element_id = sub_elem.element_id "
    "WHERE location.user_id = ?1 AND location.book_id = ?2";
// The RIGHT JOIN keeps elements that have no sub-element. An element with two sub-elements gives
// two rows, one with none gives a single row whose first three columns are NULL, and an element
// never gets an extra row of its own beside its sub-elements. The filter on lo discards elements
// whose section is not found, despite the LEFT JOIN. The book is ?1 and the user ?2 here, the
// reverse of kTree.
constexpr std::string_view kTags =
    "SELECT se.sub_element_id AS sub_element_id, se.sub_elem_name, se.sub_elem_description, "
    "el.element_id AS element_id, el.element_name, el.element_description FROM "
    "location_sub_element AS se "
    "RIGHT JOIN location_element AS el ON se.element_id = el.element_id "
    "LEFT JOIN book_location AS lo ON el.location = lo.loc_id WHERE lo.book_id = ?1 AND lo.user_id "
    "= ?2";
// Leaves series_location_id out of the column list, so an unlinked section gets that column's
// default.
constexpr std::string_view kInsertSection =
    "INSERT INTO book_location (loc_id, book_id, user_id, loc_name, loc_original_name, "
    "last_update) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
// The link takes ?6 and pushes last_update to ?7, which is why the two section inserts need
// separate bind lists.
constexpr std::string_view kInsertSectionLinked =
    "INSERT INTO book_location (loc_id, book_id, user_id, loc_name, loc_original_name, "
    "series_location_id, "
    "last_update) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
constexpr std::string_view kInsertElement =
    "INSERT INTO location_element (element_id, location, user_id, element_name, original_name, "
    "element_description, last_update) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
constexpr std::string_view kInsertSubElement =
    "INSERT INTO location_sub_element (sub_element_id, element_id, user_id, sub_elem_name, "
    "original_name, "
    "sub_elem_description, last_update) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
// Does not mention series_location_id, so a rename by this route keeps the existing link.
constexpr std::string_view kUpdateSection =
    "UPDATE book_location SET loc_name = ?1, loc_original_name = ?2, last_update = ?3 "
    "WHERE loc_id = ?4 AND user_id = ?5";
// The description is always assigned, so a caller who wants to keep the stored one has to pass it
// back in. The user in the WHERE clause makes another user's element count as no match.
constexpr std::string_view kUpdateElement =
    "UPDATE location_element SET element_name = ?1, original_name = ?2, element_description = ?3, "
    "last_update = ?4 WHERE element_id = ?5 AND user_id = ?6";
constexpr std::string_view kUpdateSubElement =
    "UPDATE location_sub_element SET sub_elem_name = ?1, original_name = ?2, sub_elem_description "
    "= ?3, "
    "last_update = ?4 WHERE sub_element_id = ?5 AND user_id = ?6";
// The four forms of the series-link update. The time is bound, not written into the text, so
// each form stays one cached statement.
constexpr std::string_view kStampSection =
    "UPDATE book_location SET last_update=?1 WHERE loc_id=?2 AND user_id=?3";
// Each added column shifts the WHERE placeholders: the section id is ?2 in the bare stamp, ?4
// here, ?3 with a link only and ?5 with both.
constexpr std::string_view kStampRenameSection =
    "UPDATE book_location SET last_update=?1, loc_name=?2, loc_original_name=?3 WHERE loc_id=?4 "
    "AND user_id=?5";
constexpr std::string_view kStampLinkSection =
    "UPDATE book_location SET last_update=?1, series_location_id=?2 WHERE loc_id=?3 AND user_id=?4";
constexpr std::string_view kStampRenameLinkSection =
    "UPDATE book_location SET last_update=?1, loc_name=?2, loc_original_name=?3, "
    "series_location_id=?4 "
    "WHERE loc_id=?5 AND user_id=?6";
// Names only the section table; the child rows go through the foreign-key cascade, which SQLite
// applies only on connections where foreign-key enforcement is on.
constexpr std::string_view kDeleteSection =
    "DELETE FROM book_location WHERE loc_id = ?1 AND user_id = ?2";
constexpr std::string_view kDeleteElement =
    "DELETE FROM location_element WHERE element_id = ?1 AND user_id = ?2";
constexpr std::string_view kDeleteSubElement =
    "DELETE FROM location_sub_element WHERE sub_element_id = ?1 AND user_id = ?2";

// Each Msg holds the French text first and the English second, and the helpers below pick one with
// the caller's language flag.
constexpr Msg kTreeFailed{"Impossible de récupérer les emplacements.",
                          "Unable to retrieve locations."};
constexpr Msg kTagsFailed{"Impossible de récupérer les tags d'emplacement.",
                          "Unable to retrieve location tags."};
constexpr Msg kAddSectionFailed{"Impossible d'ajouter la section d'emplacement.",
                                "Unable to add location section."};
// Separate from the message above: this one reports a statement that ran without error yet
// inserted nothing.
constexpr Msg kAddSectionNoRow{
    "Une erreur s'est produite lors de l'ajout de la section d'emplacement.",
    "Error adding location section."};
constexpr Msg kAddElementFailed{"Impossible d'ajouter l'élément d'emplacement.",
                                "Unable to add location element."};
constexpr Msg kAddElementNoRow{
    "Une erreur s'est produite lors de l'ajout de l'élément d'emplacement.",
    "Error adding location element."};
constexpr Msg kAddSubElementFailed{"Impossible d'ajouter le sous-élément d'emplacement.",
                                   "Unable to add location sub-element."};
constexpr Msg kAddSubElementNoRow{
    "Une erreur s'est produite lors de l'ajout du sous-élément d'emplacement.",
    "Error adding location sub-element."};
constexpr Msg kUpdateSectionFailed{"Impossible de mettre à jour la section d'emplacement.",
                                   "Unable to update location section."};
constexpr Msg kUpdateElementFailed{"Impossible de mettre à jour l'élément d'emplacement.",
                                   "Unable to update location element."};
constexpr Msg kUpdateSubElementFailed{"Impossible de mettre à jour le sous-élément d'emplacement.",
                                      "Unable to update location sub-element."};
constexpr Msg kDeleteSectionFailed{"Impossible de supprimer la section d'emplacement.",
                                   "Unable to delete location section."};
constexpr Msg kDeleteElementFailed{"Impossible de supprimer l'élément d'emplacement.",
                                   "Unable to delete location element."};
constexpr Msg kDeleteSubElementFailed{"Impossible de supprimer le sous-élément d'emplacement.",
                                      "Unable to delete location sub-element."};

// Used for the reads. Success passes through untouched, including an empty list, so a book without
// locations is not an error.
template <class T>
Result<T> or_msg(Result<T> r, const Msg& m, bool en) {
  // Builds a new error from the message alone; the cause held in r is not carried along, so it has
  // to be logged earlier if it is needed.
  if (!r) return fail(AppError::internal(m.str(en)));
  return r;
}

// Used for updates and deletes. A count of 0 gives false and 1 gives true, so callers must look at
// the value as well as the error to learn that an id matched nothing.
Result<bool> changed(Result<int64_t> n, const Msg& m, bool en) {
  if (!n) return fail(AppError::internal(m.str(en)));
  return *n > 0;
}

// Used for the three inserts, where zero rows is a failure, unlike in changed.
Result<std::string> inserted(Result<int64_t> n, const std::string& id, const Msg& failed,
                             const Msg& no_row, bool en) {
  if (!n) return fail(AppError::internal(failed.str(en)));
  if (*n == 0) return fail(AppError::internal(no_row.str(en)));
  // Echoes the id the caller supplied; no id is generated in this layer.
  return id;
}

constexpr std::string_view kBookOfSection =
    "SELECT book_id FROM book_location WHERE loc_id = ?1 AND user_id = ?2";
// An element row has no book column, so the book comes from its section. The inner join means an
// element whose section is missing yields no row, the same answer as an unknown id.
constexpr std::string_view kBookOfElement =
    "SELECT l.book_id FROM location_element e JOIN book_location l ON l.loc_id = e.location "
    "WHERE e.element_id = ?1 AND e.user_id = ?2";
// Climbs two levels, sub-element to element to section. The user is compared on the sub-element
// row itself.
constexpr std::string_view kBookOfSubElement =
    "SELECT l.book_id FROM location_sub_element s JOIN location_element e "
    "ON e.element_id = s.element_id JOIN book_location l ON l.loc_id = e.location "
    "WHERE s.sub_element_id = ?1 AND s.user_id = ?2";
}  // namespace

// Returns the tree flattened, leaving the grouping to the caller. A section with one element
// holding two sub-elements and another holding none gives three rows, each repeating the section's
// id and name. The statement has no ORDER BY, so grouping should go by id and not rely on related
// rows being adjacent.
Result<std::vector<LocationTreeRow>> get_locations_with_elements(db::Connection& c,
                                                                 const std::string& user_id,
                                                                 const std::string& book_id,
                                                                 bool en) {
  return or_msg(db::query_all(
                    c, kTree,
                    [](db::Row& r) {
                      // Column numbers follow the SELECT list of kTree and the values follow the
                      // member order of LocationTreeRow, so a change to either must be matched
                      // here. Only the section's id and name are read as plain text; the element
                      // and sub-element columns can be NULL through the LEFT JOINs, and the link
                      // can be NULL by itself.
                      return LocationTreeRow{r.text(0),     r.text(1),     r.opt_text(2),
                                             r.opt_text(3), r.opt_text(4), r.opt_text(5),
                                             r.opt_text(6), r.opt_text(7), r.opt_text(8)};
                    },
                    user_id, book_id),
                kTreeFailed, en);
}

Result<std::vector<LocationTagRow>> get_location_tags(db::Connection& c, const std::string& user_id,
                                                      const std::string& book_id, bool en) {
  return or_msg(db::query_all(
                    c, kTags,
                    [](db::Row& r) {
                      // Here the element's id and name are the plain ones, since the RIGHT JOIN
                      // guarantees an element in each row, while the three sub-element columns may
                      // be NULL.
                      return LocationTagRow{r.opt_text(0), r.opt_text(1), r.opt_text(2),
                                            r.text(3),     r.text(4),     r.opt_text(5)};
                    },
                    book_id, user_id),
                kTagsFailed, en);
}

Result<std::string> insert_section(db::Connection& c, const std::string& user_id,
                                   const std::string& loc_id, const std::string& book_id,
                                   const std::string& loc_name,
                                   const std::string& loc_original_name, int64_t last_update,
                                   const Opt& series_location_id, bool en) {
  // The test is on presence, not content: an optional holding an empty string still takes the
  // linked statement.
  auto n = series_location_id
               ? db::execute(c, kInsertSectionLinked, loc_id, book_id, user_id, loc_name,
                             loc_original_name, *series_location_id, last_update)
               : db::execute(c, kInsertSection, loc_id, book_id, user_id, loc_name,
                             loc_original_name, last_update);
  return inserted(std::move(n), loc_id, kAddSectionFailed, kAddSectionNoRow, en);
}

Result<std::string> insert_element(db::Connection& c, const std::string& user_id,
                                   const std::string& element_id, const std::string& section_id,
                                   const std::string& element_name,
                                   const std::string& original_name, int64_t last_update, bool en) {
  // A new element starts with an empty text as description, not NULL; a real description arrives
  // later through update_element. The parent section is not looked up first.
  auto n = db::execute(c, kInsertElement, element_id, section_id, user_id, element_name,
                       original_name, "", last_update);
  return inserted(std::move(n), element_id, kAddElementFailed, kAddElementNoRow, en);
}

Result<std::string> insert_sub_element(db::Connection& c, const std::string& user_id,
                                       const std::string& sub_element_id,
                                       const std::string& element_id,
                                       const std::string& sub_elem_name,
                                       const std::string& original_name, int64_t last_update,
                                       bool en) {
  // Also stores an empty description at creation. The bind order is own id, parent id, user, and
  // all three are strings, so swapping them would still compile.
  auto n = db::execute(c, kInsertSubElement, sub_element_id, element_id, user_id, sub_elem_name,
                       original_name, "", last_update);
  return inserted(std::move(n), sub_element_id, kAddSubElementFailed, kAddSubElementNoRow, en);
}

// Name and digest are written together so that the stored pair stays in step. The answer is false
// when no row has both this id and this user.
Result<bool> update_section(db::Connection& c, const std::string& user_id,
                            const std::string& loc_id, const std::string& loc_name,
                            const std::string& loc_original_name, int64_t last_update, bool en) {
  return changed(
      db::execute(c, kUpdateSection, loc_name, loc_original_name, last_update, loc_id, user_id),
      kUpdateSectionFailed, en);
}

Result<bool> update_element(db::Connection& c, const std::string& user_id,
                            const std::string& element_id, const std::string& element_name,
                            const std::string& original_name,
                            const std::optional<std::string>& element_description, int64_t last_update, bool en) {
  // The values to set come first and the id and user last, following ?1 to ?6, not the order of
  // the function's parameters.
  return changed(db::execute(c, kUpdateElement, element_name, original_name, element_description,
                             last_update, element_id, user_id),
                 kUpdateElementFailed, en);
}

// Like update_element, this overwrites the description on every call, so the argument must be the
// full new value and not a partial change.
Result<bool> update_sub_element(db::Connection& c, const std::string& user_id,
                                const std::string& sub_element_id, const std::string& sub_elem_name,
                                const std::string& original_name,
                                const std::optional<std::string>& sub_elem_description, int64_t last_update,
                                bool en) {
  return changed(db::execute(c, kUpdateSubElement, sub_elem_name, original_name,
                             sub_elem_description, last_update, sub_element_id, user_id),
                 kUpdateSubElementFailed, en);
}

Result<bool> update_section_with_series_link(db::Connection& c, const std::string& user_id,
                                             const std::string& loc_id, const Opt& loc_name,
                                             const Opt& loc_original_name,
                                             const Opt& series_location_id, int64_t last_update,
                                             bool en) {
  // A name without its digest, or a digest without its name, is ignored, since writing one alone
  // would leave the pair out of step. The call still succeeds and stamps the time.
  const bool rename = loc_name && loc_original_name;
  // The 0 is only a starting value that lets n be declared before the branches; each of the four
  // assigns it.
  Result<int64_t> n = 0;
  // The combined case has to be tested first. With a name, a digest and a link all given, the
  // plain rename branch would also match and the link would be dropped. With only a link the third
  // branch runs, and with none of them just last_update changes.
  if (rename && series_location_id)
    n = db::execute(c, kStampRenameLinkSection, last_update, *loc_name, *loc_original_name,
                    *series_location_id, loc_id, user_id);
  else if (rename)
    n = db::execute(c, kStampRenameSection, last_update, *loc_name, *loc_original_name, loc_id,
                    user_id);
  else if (series_location_id)
    n = db::execute(c, kStampLinkSection, last_update, *series_location_id, loc_id, user_id);
  else
    n = db::execute(c, kStampSection, last_update, loc_id, user_id);
  return changed(std::move(n), kUpdateSectionFailed, en);
}

// Answers false for an id that is unknown or belongs to another user; the two cases cannot be told
// apart from the result.
Result<bool> delete_section(db::Connection& c, const std::string& user_id,
                            const std::string& loc_id, bool en) {
  return changed(db::execute(c, kDeleteSection, loc_id, user_id), kDeleteSectionFailed, en);
}

// Removes the element by its own id, without checking which section or book it sits in.
Result<bool> delete_element(db::Connection& c, const std::string& user_id,
                            const std::string& element_id, bool en) {
  return changed(db::execute(c, kDeleteElement, element_id, user_id), kDeleteElementFailed, en);
}

Result<bool> delete_sub_element(db::Connection& c, const std::string& user_id,
                                const std::string& sub_element_id, bool en) {
  return changed(db::execute(c, kDeleteSubElement, sub_element_id, user_id),
                 kDeleteSubElementFailed, en);
}

// Takes no language flag and returns the database layer's result directly, so an error here is not
// replaced by one of the messages above. An empty optional means no matching row and is not a
// failure.
Result<std::optional<std::string>> book_of_section(db::Connection& c, const std::string& user_id,
    const std::string& id) {
  // The id is bound before the user, the reverse of the parameter order. Both are strings, so a
  // swap would compile and simply find nothing.
  return db::query_optional(c, kBookOfSection, db::text_column, id, user_id);
}

Result<std::optional<std::string>> book_of_element(db::Connection& c, const std::string& user_id,
    const std::string& id) {
  // Has to run before the element or its section is deleted, because the join needs both rows to
  // find the book.
  return db::query_optional(c, kBookOfElement, db::text_column, id, user_id);
}

Result<std::optional<std::string>> book_of_sub_element(db::Connection& c, const std::string& user_id,
    const std::string& id) {
  // Needs the whole chain of sub-element, element and section still in place, so call it ahead of
  // a delete at any of those levels.
  return db::query_optional(c, kBookOfSubElement, db::text_column, id, user_id);
}

}  // namespace pennox::domains::location::LocationRepository
