// Exchange records of a series' worlds and world elements (camelCase keys).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "helpers/record.h"

namespace pennox::exchange {

// A row of series_worlds.
struct SeriesWorldsTable {
  std::string world_id;
  std::string series_id;
  std::string user_id;
  std::string name;
  std::string hashed_name;
  // These five texts are optional one by one: a world may have a history and no politics, and an
  // absent text stays distinct from an empty one.
  std::optional<std::string> history;
  std::optional<std::string> politics;
  std::optional<std::string> economy;
  std::optional<std::string> religion;
  std::optional<std::string> languages;
  int64_t last_update = 0;

  static constexpr std::string_view kRecordName = "SeriesWorldsTable";
  static constexpr auto fields() {
    using T = SeriesWorldsTable;
    // Keys follow the member order above. A new column needs both a member and an entry here,
    // since a member left out of this tuple isn't described to the record helpers.
    return std::tuple{rec::field("worldId", &T::world_id),
                      rec::field("seriesId", &T::series_id),
                      rec::field("userId", &T::user_id),
                      rec::field("name", &T::name),
                      rec::field("hashedName", &T::hashed_name),
                      rec::field("history", &T::history),
                      rec::field("politics", &T::politics),
                      rec::field("economy", &T::economy),
                      rec::field("religion", &T::religion),
                      rec::field("languages", &T::languages),
                      rec::field("lastUpdate", &T::last_update)};
  }
};

// A row of series_world_elements; the digest travels as originalName, the type code unchecked.
struct SeriesWorldElementsTable {
  std::string element_id;
  // Ties the element to its world's worldId; the element has no series id, so its series is known
  // only through that world.
  std::string world_id;
  std::string user_id;
  // A plain integer, not an enum, so a code unknown to this program still fits. The 0 is just the
  // starting value and can't be told from a stored 0.
  int64_t element_type = 0;
  std::string name;
  std::string original_name;
  std::optional<std::string> description;
  int64_t last_update = 0;

  static constexpr std::string_view kRecordName = "SeriesWorldElementsTable";
  static constexpr auto fields() {
    using T = SeriesWorldElementsTable;
    // The digest key differs from the world's: originalName here, hashedName there. Both are
    // required texts, so neither member can express a missing digest.
    return std::tuple{rec::field("elementId", &T::element_id),
                      rec::field("worldId", &T::world_id),
                      rec::field("userId", &T::user_id),
                      rec::field("elementType", &T::element_type),
                      rec::field("name", &T::name),
                      rec::field("originalName", &T::original_name),
                      rec::field("description", &T::description),
                      rec::field("lastUpdate", &T::last_update)};
  }
};

}  // namespace pennox::exchange
