// The incident of a book as the story tree shows and reads it, and the payloads that add and
// remove incidents.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "domains/incident/act_chapter.h"
#include "helpers/record.h"

namespace pennox::domains::incident {

// An incident with the chapter links that name it. The service always fills `chapters`; a record
// read from the front end may carry none.
struct IncidentProps {
  std::string incident_id;
  std::string title;
  std::string summary;
  std::optional<std::vector<ActChapter>> chapters;

  static constexpr std::string_view kRecordName = "IncidentProps";
  static constexpr auto fields() {
    using T = IncidentProps;
    return std::tuple{rec::field("incidentId", &T::incident_id), rec::field("title", &T::title),
                      rec::field("summary", &T::summary), rec::field("chapters", &T::chapters)};
  }
};

struct AddIncidentData {
  std::string book_id;
  std::string name;
  std::optional<std::string> incident_id;

  static constexpr std::string_view kRecordName = "AddIncidentData";
  static constexpr auto fields() {
    using T = AddIncidentData;
    return std::tuple{rec::field("bookId", &T::book_id), rec::field("name", &T::name),
                      rec::field("incidentId", &T::incident_id)};
  }
};

struct RemoveIncidentData {
  std::string book_id;
  std::string incident_id;
  int64_t deleted_at = 0;

  static constexpr std::string_view kRecordName = "RemoveIncidentData";
  static constexpr auto fields() {
    using T = RemoveIncidentData;
    return std::tuple{rec::field("bookId", &T::book_id), rec::field("incidentId", &T::incident_id),
                      rec::field("deletedAt", &T::deleted_at)};
  }
};

}  // namespace pennox::domains::incident
