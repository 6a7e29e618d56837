// The payloads of the series location commands and the location tree they list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "helpers/record.h"

namespace pennox::domains::series_location {

// As in the other records here, fields() ties each payload key to the member that holds it, such
// as "seriesId" to series_id. A new member needs its own entry there, or it is not part of the
// described record.
struct GetSeriesLocationListData {
  std::string series_id;
  static constexpr std::string_view kRecordName = "GetSeriesLocationListData";
  static constexpr auto fields() {
    return std::tuple{rec::field("seriesId", &GetSeriesLocationListData::series_id)};
  }
};

// A section hangs directly under a series, so its parent is a series id.
struct AddSeriesLocationSectionData {
  std::string series_id;
  std::string name;
  static constexpr std::string_view kRecordName = "AddSeriesLocationSectionData";
  static constexpr auto fields() {
    using T = AddSeriesLocationSectionData;
    return std::tuple{rec::field("seriesId", &T::series_id), rec::field("name", &T::name)};
  }
};

// An element hangs under a section, named by location_id; the series is not repeated in the
// payload.
struct AddSeriesLocationElementData {
  std::string location_id;
  std::string name;
  // Optional so that a description left out can be told from an empty one.
  std::optional<std::string> description;
  static constexpr std::string_view kRecordName = "AddSeriesLocationElementData";
  static constexpr auto fields() {
    using T = AddSeriesLocationElementData;
    return std::tuple{rec::field("locationId", &T::location_id), rec::field("name", &T::name),
                      rec::field("description", &T::description)};
  }
};

// The third and last level: the parent is an element, and the section and series follow from it.
struct AddSeriesLocationSubElementData {
  std::string element_id;
  std::string name;
  std::optional<std::string> description;
  static constexpr std::string_view kRecordName = "AddSeriesLocationSubElementData";
  static constexpr auto fields() {
    using T = AddSeriesLocationSubElementData;
    return std::tuple{rec::field("elementId", &T::element_id), rec::field("name", &T::name),
                      rec::field("description", &T::description)};
  }
};

// The three delete payloads differ only in which level's id they carry. Their key names differ
// too, so one cannot stand in for another.
struct DeleteSeriesLocationData {
  std::string location_id;
  // Starts at 0 so that a record built without a time holds a defined value.
  int64_t deleted_at = 0;
  static constexpr std::string_view kRecordName = "DeleteSeriesLocationData";
  static constexpr auto fields() {
    using T = DeleteSeriesLocationData;
    return std::tuple{rec::field("locationId", &T::location_id),
                      rec::field("deletedAt", &T::deleted_at)};
  }
};

struct DeleteSeriesLocationElementData {
  std::string element_id;
  int64_t deleted_at = 0;
  static constexpr std::string_view kRecordName = "DeleteSeriesLocationElementData";
  static constexpr auto fields() {
    using T = DeleteSeriesLocationElementData;
    return std::tuple{rec::field("elementId", &T::element_id),
                      rec::field("deletedAt", &T::deleted_at)};
  }
};

struct DeleteSeriesLocationSubElementData {
  std::string sub_element_id;
  int64_t deleted_at = 0;
  static constexpr std::string_view kRecordName = "DeleteSeriesLocationSubElementData";
  static constexpr auto fields() {
    using T = DeleteSeriesLocationSubElementData;
    return std::tuple{rec::field("subElementId", &T::sub_element_id),
                      rec::field("deletedAt", &T::deleted_at)};
  }
};

// The tree as listed, in clear; a missing description is "".
struct SeriesLocationSubElement {
  // The levels are declared from the innermost outwards, because each one holds the level below it
  // by value in a vector.
  std::string id;
  std::string name;
  std::string description;
  static constexpr std::string_view kRecordName = "SeriesLocationSubElement";
  static constexpr auto fields() {
    using T = SeriesLocationSubElement;
    return std::tuple{rec::field("id", &T::id), rec::field("name", &T::name),
                      rec::field("description", &T::description)};
  }
};

// Carries no parent id: in the tree, the section whose vector holds an element is its parent. The
// same goes for sub-elements.
struct SeriesLocationElement {
  std::string id;
  std::string name;
  std::string description;
  // Empty for an element without sub-elements; the vector itself has no absent state.
  std::vector<SeriesLocationSubElement> sub_elements;
  static constexpr std::string_view kRecordName = "SeriesLocationElement";
  static constexpr auto fields() {
    using T = SeriesLocationElement;
    return std::tuple{rec::field("id", &T::id), rec::field("name", &T::name),
                      rec::field("description", &T::description),
                      rec::field("subElements", &T::sub_elements)};
  }
};

// The root of one tree, a section of the series. Unlike the two levels below it has no
// description.
struct SeriesLocationProps {
  std::string id;
  std::string name;
  std::vector<SeriesLocationElement> elements;
  static constexpr std::string_view kRecordName = "SeriesLocationProps";
  static constexpr auto fields() {
    using T = SeriesLocationProps;
    return std::tuple{rec::field("id", &T::id), rec::field("name", &T::name),
                      rec::field("elements", &T::elements)};
  }
};

// The series settings dialog's save: the names and descriptions of whole sections edited in place.
struct UpdateSeriesLocationsData {
  // Uses the type that the listing answers, so a client can send back the tree it received with
  // the texts changed; the ids in it tell which rows are meant.
  std::vector<SeriesLocationProps> locations;
  static constexpr std::string_view kRecordName = "UpdateSeriesLocationsData";
  static constexpr auto fields() {
    return std::tuple{rec::field("locations", &UpdateSeriesLocationsData::locations)};
  }
};

}  // namespace pennox::domains::series_location
