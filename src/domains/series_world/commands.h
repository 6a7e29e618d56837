// The bodies of the series world commands.
#pragma once

#include <string>
#include <vector>

#include "domains/series_world/records.h"
#include "lib/app_state.h"

namespace pennox::domains::series_world {

Result<std::vector<SeriesWorldProps>> get_series_world_list(GetSeriesWorldListData data,
                                                            lib::DbState& db,
                                                            lib::SessionState& session);
Result<std::string> add_series_world(AddSeriesWorldData data, lib::DbState& db,
                                     lib::SessionState& session);
Result<bool> update_series_world(UpdateSeriesWorldData data, lib::DbState& db,
                                 lib::SessionState& session);
Result<std::string> add_series_world_element(AddSeriesWorldElementData data, lib::DbState& db,
                                             lib::SessionState& session);
Result<bool> delete_series_world_element(DeleteSeriesWorldElementData data, lib::DbState& db,
                                         lib::SessionState& session);

}  // namespace pennox::domains::series_world
