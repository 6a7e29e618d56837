// The JSON records of the location commands: their payloads, the location tree they list and
// rewrite (section, element, sub-element), and the results.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "helpers/record.h"

namespace pennox::domains::location {

// Describes the JSON payloads and answers of the location commands as plain structs, each
// serialised one pairing its JSON keys with member pointers in a static fields() tuple beside a
// kRecordName. The tree nests by value: LocationProps holds Element, which holds SubElement, and
// the same shape serves both the listing answer and the bulk update payload. The add, update and
// delete payloads are flat and refer to rows by id. The structs hold no logic or checks, so what
// an absent optional or an unknown id leads to is settled by the code that consumes them.
struct GetAllLocationsData {
  std::string book_id;
  static constexpr std::string_view kRecordName = "GetAllLocationsData";
  static constexpr auto fields() {
    // The key is literal text, so renaming the member leaves the JSON as it is, while changing the
    // key changes the format.
    return std::tuple{rec::field("bookId", &GetAllLocationsData::book_id)};
  }
};

struct AddLocationSectionData {
  std::string location_name;
  std::string book_id;
  std::optional<std::string> id;
  // The optional keeps "absent" apart from an empty string. That matters for a link, since
  // insert_section chooses its statement by presence alone and would store an empty string as a
  // link.
  std::optional<std::string> series_location_id;
  static constexpr std::string_view kRecordName = "AddLocationSectionData";
  static constexpr auto fields() {
    using T = AddLocationSectionData;
    return std::tuple{rec::field("locationName", &T::location_name),
                      rec::field("bookId", &T::book_id), rec::field("id", &T::id),
                      rec::field("seriesLocationId", &T::series_location_id)};
  }
};

// Unlike the section payload this one names no book. An element's book is reached through its
// section row, the way kBookOfElement joins it.
struct AddLocationElementData {
  std::string location_id;
  std::string element_name;
  std::optional<std::string> id;
  static constexpr std::string_view kRecordName = "AddLocationElementData";
  static constexpr auto fields() {
    using T = AddLocationElementData;
    return std::tuple{rec::field("locationId", &T::location_id),
                      rec::field("elementName", &T::element_name), rec::field("id", &T::id)};
  }
};

// Names only the element above it; the book is two joins away, through the element and then its
// section.
struct AddLocationSubElementData {
  std::string element_id;
  std::string sub_element_name;
  std::optional<std::string> id;
  static constexpr std::string_view kRecordName = "AddLocationSubElementData";
  static constexpr auto fields() {
    using T = AddLocationSubElementData;
    return std::tuple{rec::field("elementId", &T::element_id),
                      rec::field("subElementName", &T::sub_element_name), rec::field("id", &T::id)};
  }
};

// A sub-element of an element, in clear.
struct SubElement {
  std::string id;
  std::string name;
  // A plain string, while the row read from the database has an optional description: a stored
  // NULL and an empty text look the same once they are here.
  std::string description;
  static constexpr std::string_view kRecordName = "SubElement";
  static constexpr auto fields() {
    return std::tuple{rec::field("id", &SubElement::id), rec::field("name", &SubElement::name),
                      rec::field("description", &SubElement::description)};
  }
};

// An element of a section, in clear.
struct Element {
  std::string id;
  std::string name;
  std::string description;
  // An element without sub-elements has an empty vector, which the tree read delivers as a single
  // row with its sub-element fields absent.
  std::vector<SubElement> sub_elements;
  static constexpr std::string_view kRecordName = "Element";
  static constexpr auto fields() {
    return std::tuple{rec::field("id", &Element::id), rec::field("name", &Element::name),
                      rec::field("description", &Element::description),
                      rec::field("subElements", &Element::sub_elements)};
  }
};

// A section with its elements, in clear.
struct LocationProps {
  std::string id;
  std::string name;
  std::vector<Element> elements;
  // Absent for a section with no link. The plain section update in the repository does not write
  // this column, so only the series-link update can change it on an existing row.
  std::optional<std::string> series_location_id;
  static constexpr std::string_view kRecordName = "LocationProps";
  static constexpr auto fields() {
    return std::tuple{rec::field("id", &LocationProps::id),
                      rec::field("name", &LocationProps::name),
                      rec::field("elements", &LocationProps::elements),
                      rec::field("seriesLocationId", &LocationProps::series_location_id)};
  }
};

// Carries whole sections in the same shape as the listing. It has no book id and no time of its
// own, so neither can be taken from this record.
struct UpdateLocationsData {
  std::vector<LocationProps> locations;
  static constexpr std::string_view kRecordName = "UpdateLocationsData";
  static constexpr auto fields() {
    return std::tuple{rec::field("locations", &UpdateLocationsData::locations)};
  }
};

// Both optionals are independent, giving four combinations that match the four statements of
// update_section_with_series_link. That function renames only when it gets a digest along with the
// name, and the digest is not part of this payload.
struct UpdateLocationSectionWithSeriesLinkData {
  std::string section_id;
  std::optional<std::string> section_name;
  std::optional<std::string> series_location_id;
  static constexpr std::string_view kRecordName = "UpdateLocationSectionWithSeriesLinkData";
  static constexpr auto fields() {
    using T = UpdateLocationSectionWithSeriesLinkData;
    return std::tuple{rec::field("sectionId", &T::section_id),
                      rec::field("sectionName", &T::section_name),
                      rec::field("seriesLocationId", &T::series_location_id)};
  }
};

struct DeleteLocationSectionData {
  std::string location_id;
  std::string book_id;
  // The repository's delete binds only the row id and the user; this time and the book id play no
  // part in that statement.
  int64_t deleted_at = 0;
  static constexpr std::string_view kRecordName = "DeleteLocationSectionData";
  static constexpr auto fields() {
    using T = DeleteLocationSectionData;
    return std::tuple{rec::field("locationId", &T::location_id), rec::field("bookId", &T::book_id),
                      rec::field("deletedAt", &T::deleted_at)};
  }
};

struct DeleteLocationElementData {
  std::string element_id;
  std::string book_id;
  // The initialiser gives a default-built record a defined 0 instead of an indeterminate integer.
  int64_t deleted_at = 0;
  static constexpr std::string_view kRecordName = "DeleteLocationElementData";
  static constexpr auto fields() {
    using T = DeleteLocationElementData;
    return std::tuple{rec::field("elementId", &T::element_id), rec::field("bookId", &T::book_id),
                      rec::field("deletedAt", &T::deleted_at)};
  }
};

// Same layout as the other two deletes; only the id key differs, so the three payloads are not
// interchangeable in JSON.
struct DeleteLocationSubElementData {
  std::string sub_element_id;
  std::string book_id;
  int64_t deleted_at = 0;
  static constexpr std::string_view kRecordName = "DeleteLocationSubElementData";
  static constexpr auto fields() {
    using T = DeleteLocationSubElementData;
    return std::tuple{rec::field("subElementId", &T::sub_element_id),
                      rec::field("bookId", &T::book_id), rec::field("deletedAt", &T::deleted_at)};
  }
};

// The answer of get_all_locations.
struct LocationListResult {
  std::vector<LocationProps> locations;
  // A default-built answer is an empty list with the flag off, so code that fills in the list has
  // to set the flag itself when it should be on.
  bool enabled = false;
  static constexpr std::string_view kRecordName = "LocationListResult";
  static constexpr auto fields() {
    return std::tuple{rec::field("locations", &LocationListResult::locations),
                      rec::field("enabled", &LocationListResult::enabled)};
  }
};

// The answer of update_locations: {"message": ..., "success": true}.
struct UpdateLocationsResult {
  std::string message;
  // Starts true, so filling in the message alone yields the documented answer.
  bool success = true;
  static constexpr std::string_view kRecordName = "UpdateLocationsResult";
  static constexpr auto fields() {
    return std::tuple{rec::field("message", &UpdateLocationsResult::message),
                      rec::field("success", &UpdateLocationsResult::success)};
  }
};

// One tag the chapter editor offers: an element or a sub-element, in clear.
struct LocationTag {
  // Holds either an element id or a sub-element id, and nothing in the struct tells which. There
  // is no fields() here, unlike the other structs, so this type has no JSON mapping of its own.
  std::string id;
  std::string name;
  std::string description;
};

}  // namespace pennox::domains::location
