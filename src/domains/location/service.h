// LocationService: names and descriptions encrypted and digested around LocationRepository, ids
// and times given, the joined rows assembled into the tree, and the editor's location tags.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "domains/location/records.h"

namespace pennox::domains::location::LocationService {

// The book's tree: sections, elements and sub-elements in the order of their first row, the first
// row of an id winning. A book without sections needs no key.
Result<LocationListResult> get_all_locations(db::Connection& c, const std::string& user_id,
                                             const std::string& book_id, bool is_english);

Result<std::string> add_section(db::Connection& c, const std::string& user_id,
                                const std::string& name, const std::string& book_id,
                                const std::optional<std::string>& id,
                                const std::optional<std::string>& series_location_id,
                                bool is_english);
Result<std::string> add_element(db::Connection& c, const std::string& user_id,
                                const std::string& section_id, const std::string& name,
                                const std::optional<std::string>& id, bool is_english);
Result<std::string> add_sub_element(db::Connection& c, const std::string& user_id,
                                    const std::string& element_id, const std::string& name,
                                    const std::optional<std::string>& id, bool is_english);

// Rewrites the names and descriptions of the listed rows, depth first, all or nothing; ids that
// are not stored change nothing. Inserts and deletes nothing; the series link stays.
Result<UpdateLocationsResult> update_locations(db::Connection& c, const std::string& user_id,
                                               const std::vector<LocationProps>& locations,
                                               bool is_english);

// Stamps the section; renames it when a name is given, links it when a series location id is.
Result<bool> update_section_with_series_link(db::Connection& c, const std::string& user_id,
                                             const std::string& section_id,
                                             const std::optional<std::string>& name,
                                             const std::optional<std::string>& series_location_id,
                                             bool is_english);

// The tags the chapter editor offers: each element without sub-elements, and each sub-element of
// an element that has any (one sub-element included: the element itself is then no tag). Row
// order, every id once. A book without elements needs no key.
Result<std::vector<LocationTag>> get_location_tags(db::Connection& c, const std::string& user_id,
                                                   const std::string& book_id, bool is_english);

}  // namespace pennox::domains::location::LocationService
