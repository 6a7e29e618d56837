// The plot point of a book as the story tree shows and reads it, and the payloads that add and
// remove plot points.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "domains/incident/act_chapter.h"
#include "helpers/record.h"

namespace pennox::domains::plotpoint {

using incident::ActChapter;

// A plot point with the chapter links that name it. The service always fills `chapters`; a record
// read from the front end may carry none.
struct PlotPointProps {
  std::string plot_point_id;
  std::string title;
  std::string summary;
  std::optional<std::string> linked_incident_id;
  std::optional<std::vector<ActChapter>> chapters;

  static constexpr std::string_view kRecordName = "PlotPointProps";
  static constexpr auto fields() {
    using T = PlotPointProps;
    return std::tuple{rec::field("plotPointId", &T::plot_point_id), rec::field("title", &T::title),
                      rec::field("summary", &T::summary),
                      rec::field("linkedIncidentId", &T::linked_incident_id),
                      rec::field("chapters", &T::chapters)};
  }
};

struct AddPlotPointData {
  std::string book_id;
  std::string name;
  std::string incident_id;
  std::optional<std::string> plot_id;

  static constexpr std::string_view kRecordName = "AddPlotPointData";
  static constexpr auto fields() {
    using T = AddPlotPointData;
    return std::tuple{rec::field("bookId", &T::book_id), rec::field("name", &T::name),
                      rec::field("incidentId", &T::incident_id), rec::field("plotId", &T::plot_id)};
  }
};

struct RemovePlotPointData {
  std::string plot_id;
  std::string book_id;
  int64_t deleted_at = 0;

  static constexpr std::string_view kRecordName = "RemovePlotPointData";
  static constexpr auto fields() {
    using T = RemovePlotPointData;
    return std::tuple{rec::field("plotId", &T::plot_id), rec::field("bookId", &T::book_id),
                      rec::field("deletedAt", &T::deleted_at)};
  }
};

}  // namespace pennox::domains::plotpoint
