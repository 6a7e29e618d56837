// Exchange records of a book's location tree: sections, their elements and sub-elements. The link
// to a series location is not carried. Keys are the column names, irregularities included.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "helpers/record.h"

namespace pennox::exchange {

// A row of book_location.
struct BookLocationTable {
  std::string loc_id;
  std::string book_id;
  std::string user_id;
  std::string loc_name;
  std::string loc_original_name;
  int64_t last_update = 0;

  static constexpr std::string_view kRecordName = "BookLocationTable";
  static constexpr auto fields() {
    using T = BookLocationTable;
    return std::tuple{rec::field("loc_id", &T::loc_id),
                      rec::field("book_id", &T::book_id),
                      rec::field("user_id", &T::user_id),
                      rec::field("loc_name", &T::loc_name),
                      rec::field("loc_original_name", &T::loc_original_name),
                      rec::field("last_update", &T::last_update)};
  }
};

// A row of location_element; location holds the section's loc_id.
struct LocationElementTable {
  std::string element_id;
  std::string location;
  std::string user_id;
  std::string element_name;
  std::string original_name;
  std::optional<std::string> element_description;
  int64_t last_update = 0;

  static constexpr std::string_view kRecordName = "LocationElementTable";
  static constexpr auto fields() {
    using T = LocationElementTable;
    return std::tuple{rec::field("element_id", &T::element_id),
                      rec::field("location", &T::location),
                      rec::field("user_id", &T::user_id),
                      rec::field("element_name", &T::element_name),
                      rec::field("original_name", &T::original_name),
                      rec::field("element_description", &T::element_description),
                      rec::field("last_update", &T::last_update)};
  }
};

// A row of location_sub_element; element_id holds the parent element's id.
struct LocationSubElementTable {
  std::string sub_element_id;
  std::string element_id;
  std::string user_id;
  std::string sub_elem_name;
  std::string original_name;
  std::optional<std::string> sub_elem_description;
  int64_t last_update = 0;

  static constexpr std::string_view kRecordName = "LocationSubElementTable";
  static constexpr auto fields() {
    using T = LocationSubElementTable;
    return std::tuple{rec::field("sub_element_id", &T::sub_element_id),
                      rec::field("element_id", &T::element_id),
                      rec::field("user_id", &T::user_id),
                      rec::field("sub_elem_name", &T::sub_elem_name),
                      rec::field("original_name", &T::original_name),
                      rec::field("sub_elem_description", &T::sub_elem_description),
                      rec::field("last_update", &T::last_update)};
  }
};

}  // namespace pennox::exchange
