// The bodies of the series world commands.
#pragma once

#include <string>
#include <vector>

#include "domains/series_world/records.h"
#include "frame/app_state.h"

namespace pennox::domains::series_world {

// The payload comes by value, so the body owns it for the whole call, while db and session are the
// caller's objects and must outlive it.
Result<std::vector<SeriesWorldProps>> get_series_world_list(GetSeriesWorldListData data,
                                                            frame::DbState& db,
                                                            frame::SessionState& session);
Result<std::string> add_series_world(AddSeriesWorldData data, frame::DbState& db,
                                     frame::SessionState& session);
// Callers send the complete world, unchanged texts included, since the payload has no way to say
// "keep the old value".
Result<bool> update_series_world(UpdateSeriesWorldData data, frame::DbState& db,
                                 frame::SessionState& session);
// element_type is a position in kSeriesWorldElementLists: 2, for instance, adds to the issues.
Result<std::string> add_series_world_element(AddSeriesWorldElementData data, frame::DbState& db,
                                             frame::SessionState& session);
Result<bool> delete_series_world_element(DeleteSeriesWorldElementData data, frame::DbState& db,
                                         frame::SessionState& session);

}  // namespace pennox::domains::series_world
