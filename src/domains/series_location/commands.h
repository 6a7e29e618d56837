// The bodies of the series location commands.
#pragma once

#include <string>
#include <vector>

#include "domains/series_location/records.h"
#include "frame/app_state.h"

namespace pennox::domains::series_location {

// Like the other commands here it takes its payload by value and the database and session states
// by reference; a failure comes back inside the Result.
Result<std::vector<SeriesLocationProps>> get_series_location_list(GetSeriesLocationListData data,
                                                                  frame::DbState& db,
                                                                  frame::SessionState& session);
// The payload has no description, since sections carry none; elements and sub-elements may have
// one.
Result<std::string> add_series_location_section(AddSeriesLocationSectionData data, frame::DbState& db,
                                                frame::SessionState& session);
// location_id names the section the element goes under.
Result<std::string> add_series_location_element(AddSeriesLocationElementData data, frame::DbState& db,
                                                frame::SessionState& session);
// element_id names the parent element, not the section above it.
Result<std::string> add_series_location_sub_element(AddSeriesLocationSubElementData data,
                                                    frame::DbState& db, frame::SessionState& session);
// The deletion time comes with the payload of this and the next two commands, so it can lie before
// the moment the command runs.
Result<bool> delete_series_location(DeleteSeriesLocationData data, frame::DbState& db,
                                    frame::SessionState& session);
Result<bool> delete_series_location_element(DeleteSeriesLocationElementData data, frame::DbState& db,
                                            frame::SessionState& session);
Result<bool> delete_series_location_sub_element(DeleteSeriesLocationSubElementData data,
                                                frame::DbState& db, frame::SessionState& session);
// True when every section given was the user's (those that were are saved either way).
Result<bool> update_series_locations(UpdateSeriesLocationsData data, frame::DbState& db,
                                     frame::SessionState& session);

}  // namespace pennox::domains::series_location
