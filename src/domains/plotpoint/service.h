// Plot points around their repository: the title encrypted and digested on the way in, with a
// duplicate check per book; for the story tree, titles and summaries decrypted and each plot point
// given the chapter links that name it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "domains/plotpoint/records.h"

namespace pennox::domains::plotpoint::PlotPointService {

// The book's plot points in the store's order, each with copies of the links whose plotPointId is
// its id, in the links' order.
Result<std::vector<PlotPointProps>> get_plot_points(db::Connection& c, const std::string& user_id,
                                                    const std::string& book_id,
                                                    const std::vector<ActChapter>& links,
                                                    bool is_english);

// Adds a plot point titled `name`, linked to the incident, under the given id (or a new UUID) and
// answers that id; a title whose digest the book already has is refused.
Result<std::string> add_plot_point(db::Connection& c, const std::string& user_id,
                                   const std::string& book_id, const std::string& incident_id,
                                   const std::string& name, bool is_english,
                                   const std::optional<std::string>& plot_point_id);

}  // namespace pennox::domains::plotpoint::PlotPointService
