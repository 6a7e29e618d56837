// The bodies of the series location commands.
#pragma once

#include <string>
#include <vector>

#include "domains/series_location/records.h"
#include "lib/app_state.h"

namespace pennox::domains::series_location {

Result<std::vector<SeriesLocationProps>> get_series_location_list(GetSeriesLocationListData data,
                                                                  lib::DbState& db,
                                                                  lib::SessionState& session);
Result<std::string> add_series_location_section(AddSeriesLocationSectionData data, lib::DbState& db,
                                                lib::SessionState& session);
Result<std::string> add_series_location_element(AddSeriesLocationElementData data, lib::DbState& db,
                                                lib::SessionState& session);
Result<std::string> add_series_location_sub_element(AddSeriesLocationSubElementData data,
                                                    lib::DbState& db, lib::SessionState& session);
Result<bool> delete_series_location(DeleteSeriesLocationData data, lib::DbState& db,
                                    lib::SessionState& session);
Result<bool> delete_series_location_element(DeleteSeriesLocationElementData data, lib::DbState& db,
                                            lib::SessionState& session);
Result<bool> delete_series_location_sub_element(DeleteSeriesLocationSubElementData data,
                                                lib::DbState& db, lib::SessionState& session);
// True when every section given was the user's (those that were are saved either way).
Result<bool> update_series_locations(UpdateSeriesLocationsData data, lib::DbState& db,
                                     lib::SessionState& session);

}  // namespace pennox::domains::series_location
