// LocationRepository: every statement on book_location, location_element and
// location_sub_element. Values go in and out as stored (names encrypted, digests given); every
// failure is an AppError::Internal carrying the operation's own message, the engine's text
// dropped. Writes answer whether a row changed; an id that matches nothing is no failure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "exchange/location_records.h"

namespace pennox::domains::location {

// One row of the joined tree read: a sub-element, or an element without any (sub-element
// fields absent), or a section without elements (element fields absent too).
struct LocationTreeRow {
  std::string loc_id;
  std::string loc_name;
  std::optional<std::string> element_id;
  std::optional<std::string> element_name;
  std::optional<std::string> element_description;
  std::optional<std::string> sub_element_id;
  std::optional<std::string> sub_elem_name;
  std::optional<std::string> sub_elem_description;
  std::optional<std::string> series_location_id;
};

// One row of the tag read: a sub-element with its element, or an element without sub-elements.
struct LocationTagRow {
  std::optional<std::string> sub_element_id;
  std::optional<std::string> sub_elem_name;
  std::optional<std::string> sub_elem_description;
  std::string element_id;
  std::string element_name;
  std::optional<std::string> element_description;
};

// One row of a synchronisation summary: id, parent id, encrypted name, last_update.
struct LocationSyncSummaryRow {
  std::string id;
  std::string parent_id;
  std::string name;
  int64_t last_update = 0;
};

namespace LocationRepository {

using Opt = std::optional<std::string>;

// ---- the location commands ----
Result<std::vector<LocationTreeRow>> get_locations_with_elements(db::Connection& c,
                                                                 const std::string& user_id,
                                                                 const std::string& book_id,
                                                                 bool is_english);
Result<std::vector<LocationTagRow>> get_location_tags(db::Connection& c, const std::string& user_id,
                                                      const std::string& book_id, bool is_english);

// Each insert answers its id; a statement that inserts no row fails with the no-row message.
Result<std::string> insert_section(db::Connection& c, const std::string& user_id,
                                   const std::string& loc_id, const std::string& book_id,
                                   const std::string& loc_name,
                                   const std::string& loc_original_name, int64_t last_update,
                                   const Opt& series_location_id, bool is_english);
Result<std::string> insert_element(db::Connection& c, const std::string& user_id,
                                   const std::string& element_id, const std::string& section_id,
                                   const std::string& element_name,
                                   const std::string& original_name, int64_t last_update,
                                   bool is_english);
Result<std::string> insert_sub_element(db::Connection& c, const std::string& user_id,
                                       const std::string& sub_element_id,
                                       const std::string& element_id,
                                       const std::string& sub_elem_name,
                                       const std::string& original_name, int64_t last_update,
                                       bool is_english);

Result<bool> update_section(db::Connection& c, const std::string& user_id,
                            const std::string& loc_id, const std::string& loc_name,
                            const std::string& loc_original_name, int64_t last_update,
                            bool is_english);
Result<bool> update_element(db::Connection& c, const std::string& user_id,
                            const std::string& element_id, const std::string& element_name,
                            const std::string& original_name,
                            const std::optional<std::string>& element_description, int64_t last_update,
                            bool is_english);
Result<bool> update_sub_element(db::Connection& c, const std::string& user_id,
                                const std::string& sub_element_id, const std::string& sub_elem_name,
                                const std::string& original_name,
                                const std::optional<std::string>& sub_elem_description, int64_t last_update,
                                bool is_english);
// Always stamps last_update; sets the name only when both name and digest are given, and the
// series link only when one is given (it never clears a link).
Result<bool> update_section_with_series_link(db::Connection& c, const std::string& user_id,
                                             const std::string& loc_id, const Opt& loc_name,
                                             const Opt& loc_original_name,
                                             const Opt& series_location_id, int64_t last_update,
                                             bool is_english);

// A section takes its elements and their sub-elements with it (ON DELETE CASCADE); only its
// own row is counted.
Result<bool> delete_section(db::Connection& c, const std::string& user_id,
                            const std::string& loc_id, bool is_english);
Result<bool> delete_element(db::Connection& c, const std::string& user_id,
                            const std::string& element_id, bool is_english);
Result<bool> delete_sub_element(db::Connection& c, const std::string& user_id,
                                const std::string& sub_element_id, bool is_english);

// ---- the book synchronisation ----
Result<bool> section_exists(db::Connection& c, const std::string& user_id,
                            const std::string& loc_id, bool is_english);
Result<bool> element_exists(db::Connection& c, const std::string& user_id,
                            const std::string& element_id, bool is_english);
Result<bool> sub_element_exists(db::Connection& c, const std::string& user_id,
                                const std::string& sub_element_id, bool is_english);

// Received rows, stored as they come (last_update unchanged); the series link stays NULL.
Result<bool> insert_section_for_sync(db::Connection& c, const std::string& loc_id,
                                     const std::string& book_id, const std::string& user_id,
                                     const std::string& loc_name,
                                     const std::string& loc_original_name, int64_t last_update,
                                     bool is_english);
Result<bool> insert_element_for_sync(db::Connection& c, const std::string& element_id,
                                     const std::string& location, const std::string& user_id,
                                     const std::string& element_name,
                                     const std::string& original_name,
                                     const Opt& element_description, int64_t last_update,
                                     bool is_english);
Result<bool> insert_sub_element_for_sync(db::Connection& c, const std::string& sub_element_id,
                                         const std::string& element_id, const std::string& user_id,
                                         const std::string& sub_elem_name,
                                         const std::string& original_name,
                                         const Opt& sub_elem_description, int64_t last_update,
                                         bool is_english);

// The rows of one book; children whose user differs from their parent's are left out.
Result<std::vector<exchange::BookLocationTable>> get_sections_by_book(db::Connection& c,
                                                                  const std::string& user_id,
                                                                  const std::string& book_id,
                                                                  bool is_english);
Result<std::vector<exchange::LocationElementTable>> get_elements_by_book(db::Connection& c,
                                                                     const std::string& user_id,
                                                                     const std::string& book_id,
                                                                     bool is_english);
Result<std::vector<exchange::LocationSubElementTable>> get_sub_elements_by_book(
    db::Connection& c, const std::string& user_id, const std::string& book_id, bool is_english);

// One row by id, whatever its user: an empty list when no row has the id.
Result<std::vector<exchange::BookLocationTable>> get_section_by_id(db::Connection& c,
                                                               const std::string& loc_id,
                                                               bool is_english);
Result<std::vector<exchange::LocationElementTable>> get_element_by_id(db::Connection& c,
                                                                  const std::string& element_id,
                                                                  bool is_english);
Result<std::vector<exchange::LocationSubElementTable>> get_sub_element_by_id(
    db::Connection& c, const std::string& sub_element_id, bool is_english);

// Every row of the user, all books together.
Result<std::vector<LocationSyncSummaryRow>> get_synced_sections(db::Connection& c,
                                                                const std::string& user_id,
                                                                bool is_english);
Result<std::vector<LocationSyncSummaryRow>> get_synced_elements(db::Connection& c,
                                                                const std::string& user_id,
                                                                bool is_english);
Result<std::vector<LocationSyncSummaryRow>> get_synced_sub_elements(db::Connection& c,
                                                                    const std::string& user_id,
                                                                    bool is_english);


// ---- which book owns an id (the service's deletes that name no book) ----
// The book of the user's location section, or nullopt when the user has none of that id.
Result<std::optional<std::string>> book_of_section(db::Connection& c, const std::string& user_id,
    const std::string& id);
// The book of the user's location element, or nullopt when the user has none of that id.
Result<std::optional<std::string>> book_of_element(db::Connection& c, const std::string& user_id,
    const std::string& id);
// The book of the user's location sub-element, or nullopt when the user has none of that id.
Result<std::optional<std::string>> book_of_sub_element(db::Connection& c, const std::string& user_id,
    const std::string& id);

}  // namespace LocationRepository
}  // namespace pennox::domains::location
