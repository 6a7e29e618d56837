// Exchange records of a series' location tree: locations, elements, sub-elements (camelCase keys).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "helpers/record.h"

namespace pennox::exchange {

// A row of series_locations.
struct SeriesLocationsTable {
  std::string loc_id;
  std::string series_id;
  std::string user_id;
  // The name and the original name are two separate required texts, each carried under its own
  // key; neither is derived from the other here.
  std::string loc_name;
  std::string loc_original_name;
  // Starts at 0 so that a record built without a time holds a defined value.
  int64_t last_update = 0;

  static constexpr std::string_view kRecordName = "SeriesLocationsTable";
  static constexpr auto fields() {
    using T = SeriesLocationsTable;
    // Each pair ties a key to a member by hand. Most members are std::string, so pointing a key at
    // the wrong one still compiles and would carry the wrong column.
    return std::tuple{rec::field("locId", &T::loc_id),
                      rec::field("seriesId", &T::series_id),
                      rec::field("userId", &T::user_id),
                      rec::field("locName", &T::loc_name),
                      rec::field("locOriginalName", &T::loc_original_name),
                      rec::field("lastUpdate", &T::last_update)};
  }
};

// A row of series_location_elements; locationId holds the location's locId.
struct SeriesLocationElementsTable {
  std::string element_id;
  // The element's only link upwards: it has no series id, so its series is reached through the
  // location with this locId.
  std::string location_id;
  std::string user_id;
  std::string element_name;
  std::string original_name;
  // Optional, unlike the names: no description and an empty description stay two different values.
  std::optional<std::string> element_description;
  int64_t last_update = 0;

  static constexpr std::string_view kRecordName = "SeriesLocationElementsTable";
  static constexpr auto fields() {
    using T = SeriesLocationElementsTable;
    // The key is originalName here but locOriginalName on a location, so the key lists of the two
    // records can't be swapped or shared.
    return std::tuple{rec::field("elementId", &T::element_id),
                      rec::field("locationId", &T::location_id),
                      rec::field("userId", &T::user_id),
                      rec::field("elementName", &T::element_name),
                      rec::field("originalName", &T::original_name),
                      rec::field("elementDescription", &T::element_description),
                      rec::field("lastUpdate", &T::last_update)};
  }
};

// A row of series_location_sub_elements; elementId holds the parent element's id.
struct SeriesLocationSubElementsTable {
  std::string sub_element_id;
  // The series is two steps up: this id finds the element, the element's locationId finds the
  // location, and that row holds seriesId.
  std::string element_id;
  std::string user_id;
  std::string sub_elem_name;
  std::string original_name;
  std::optional<std::string> sub_elem_description;
  int64_t last_update = 0;

  static constexpr std::string_view kRecordName = "SeriesLocationSubElementsTable";
  static constexpr auto fields() {
    using T = SeriesLocationSubElementsTable;
    // The ids spell out subElement while the name and description keys shorten it to subElem; a
    // key made uniform would no longer match the records already exchanged.
    return std::tuple{rec::field("subElementId", &T::sub_element_id),
                      rec::field("elementId", &T::element_id),
                      rec::field("userId", &T::user_id),
                      rec::field("subElemName", &T::sub_elem_name),
                      rec::field("originalName", &T::original_name),
                      rec::field("subElemDescription", &T::sub_elem_description),
                      rec::field("lastUpdate", &T::last_update)};
  }
};

}  // namespace pennox::exchange
