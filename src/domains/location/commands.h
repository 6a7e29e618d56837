// The bodies of the location commands.
#pragma once

#include <string>

#include "domains/location/records.h"
#include "frame/app_state.h"

namespace pennox::domains::location {

using frame::DbState;
using frame::SessionState;

// The payload is taken by value, so the command owns its strings for as long as it runs.
Result<LocationListResult> get_all_locations(GetAllLocationsData data, DbState& db,
                                             SessionState& session);
// The payload names the book, and the section's series link is handed on with it.
Result<std::string> add_location_section(AddLocationSectionData data, DbState& db,
                                         SessionState& session);
// The payload's location_id is the id of the parent section.
Result<std::string> add_location_element(AddLocationElementData data, DbState& db,
                                         SessionState& session);
// The payload's element_id is the parent, one level below a section.
Result<std::string> add_location_sub_element(AddLocationSubElementData data, DbState& db,
                                             SessionState& session);
Result<UpdateLocationsResult> update_locations(UpdateLocationsData data, DbState& db,
                                               SessionState& session);
// Finds the section by user and section id; no book id is handed on.
Result<bool> update_location_section_with_series_link(UpdateLocationSectionWithSeriesLinkData data,
                                                      DbState& db, SessionState& session);
// The deletes record their deletion in the same step; a delete that removes nothing records none.
Result<bool> delete_location_section(DeleteLocationSectionData data, DbState& db,
                                     SessionState& session);
// The payload's book id goes into the deletion record and does not narrow the delete.
Result<bool> delete_location_element(DeleteLocationElementData data, DbState& db,
                                     SessionState& session);
// Recorded under a table name of its own, apart from sections and elements.
Result<bool> delete_location_sub_element(DeleteLocationSubElementData data, DbState& db,
                                         SessionState& session);

}  // namespace pennox::domains::location
