// The bodies of the commands that add and remove a book's plot points.
#pragma once

#include <string>

#include "domains/plotpoint/records.h"
#include "frame/app_state.h"

namespace pennox::domains::plotpoint {

Result<std::string> add_plot_point(AddPlotPointData data, frame::DbState& db,
                                   frame::SessionState& session);
// Removes the plot point and records its deletion, both or neither; false when there was none.
Result<bool> remove_plot_point(RemovePlotPointData data, frame::DbState& db,
                               frame::SessionState& session);

}  // namespace pennox::domains::plotpoint
