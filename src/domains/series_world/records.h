// The payloads of the series world commands and the worlds they list, with their elements
// sorted into twelve lists by type code (0 to 11).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "helpers/record.h"

namespace pennox::domains::series_world {

// Like every record here, it describes itself through kRecordName and fields(), so generic code
// can walk its members without knowing the type.
struct GetSeriesWorldListData {
  std::string series_id;
  static constexpr std::string_view kRecordName = "GetSeriesWorldListData";
  // Each entry pairs an outside key with a pointer to member. Such a pointer is bound to no
  // object, which lets the function be static and constexpr and one description serve all
  // instances.
  static constexpr auto fields() {
    return std::tuple{rec::field("seriesId", &GetSeriesWorldListData::series_id)};
  }
};

struct AddSeriesWorldData {
  std::string series_id;
  std::string name;
  static constexpr std::string_view kRecordName = "AddSeriesWorldData";
  static constexpr auto fields() {
    using T = AddSeriesWorldData;
    // The keys are literals of their own, so renaming a member leaves the outside format as it is,
    // while editing a key changes that format.
    return std::tuple{rec::field("seriesId", &T::series_id), rec::field("name", &T::name)};
  }
};

// The new values of a world, all together: an absent text clears its column.
struct SeriesWorldUpdateProps {
  // Not optional, unlike the five texts below: an update always carries a name value.
  std::string name;
  // Here nullopt and an empty string are distinct values, a difference that is gone in
  // SeriesWorldProps, where both read as "".
  std::optional<std::string> history;
  std::optional<std::string> politics;
  std::optional<std::string> economy;
  std::optional<std::string> religion;
  std::optional<std::string> languages;
  static constexpr std::string_view kRecordName = "SeriesWorldUpdateProps";
  static constexpr auto fields() {
    using T = SeriesWorldUpdateProps;
    return std::tuple{rec::field("name", &T::name),         rec::field("history", &T::history),
                      rec::field("politics", &T::politics), rec::field("economy", &T::economy),
                      rec::field("religion", &T::religion), rec::field("languages", &T::languages)};
  }
};

struct UpdateSeriesWorldData {
  std::string world_id;
  // A nested record with its own fields(), so the world's values sit under the "world" key rather
  // than beside worldId.
  SeriesWorldUpdateProps world;
  static constexpr std::string_view kRecordName = "UpdateSeriesWorldData";
  static constexpr auto fields() {
    using T = UpdateSeriesWorldData;
    return std::tuple{rec::field("worldId", &T::world_id), rec::field("world", &T::world)};
  }
};

struct AddSeriesWorldElementData {
  std::string world_id;
  // The default 0 is itself a valid code, that of laws, so it cannot serve as a mark for a missing
  // type.
  int64_t element_type = 0;
  std::string name;
  // May be absent on input, whereas SeriesWorldElement holds a plain string when listing.
  std::optional<std::string> description;
  static constexpr std::string_view kRecordName = "AddSeriesWorldElementData";
  static constexpr auto fields() {
    using T = AddSeriesWorldElementData;
    return std::tuple{rec::field("worldId", &T::world_id),
                      rec::field("elementType", &T::element_type), rec::field("name", &T::name),
                      rec::field("description", &T::description)};
  }
};

struct DeleteSeriesWorldElementData {
  // The element is named by its id alone; neither its world nor its type code is part of the
  // payload.
  std::string element_id;
  // The raw value from the caller; the delete command converts it before use.
  int64_t deleted_at = 0;
  static constexpr std::string_view kRecordName = "DeleteSeriesWorldElementData";
  static constexpr auto fields() {
    using T = DeleteSeriesWorldElementData;
    return std::tuple{rec::field("elementId", &T::element_id),
                      rec::field("deletedAt", &T::deleted_at)};
  }
};

// One element in clear; the list that holds it tells its type.
struct SeriesWorldElement {
  std::string id;
  std::string name;
  std::string description;
  static constexpr std::string_view kRecordName = "SeriesWorldElement";
  static constexpr auto fields() {
    using T = SeriesWorldElement;
    return std::tuple{rec::field("id", &T::id), rec::field("name", &T::name),
                      rec::field("description", &T::description)};
  }
};

// One world in clear; a text never set, or saved empty, is "".
struct SeriesWorldProps {
  std::string id;
  std::string name;
  std::string history;
  std::string politics;
  std::string economy;
  std::string religion;
  std::string languages;
  // The element lists, in the order of their type codes 0 to 11.
  std::vector<SeriesWorldElement> laws;
  // Code 1. A list is reached through its member pointer: for code 9,
  // world.*kSeriesWorldElementLists[9] is world.ethnic_groups.
  std::vector<SeriesWorldElement> biomes;
  std::vector<SeriesWorldElement> issues;
  std::vector<SeriesWorldElement> customs;
  std::vector<SeriesWorldElement> kingdoms;
  std::vector<SeriesWorldElement> climate;
  std::vector<SeriesWorldElement> resources;
  std::vector<SeriesWorldElement> wildlife;
  std::vector<SeriesWorldElement> arts;
  std::vector<SeriesWorldElement> ethnic_groups;
  std::vector<SeriesWorldElement> social_classes;
  // Code 11, the last. A further list needs a member here, an entry in fields(), and an entry at
  // the end of kSeriesWorldElementLists with its size raised from 12 to 13. Raising the size
  // without adding the entry still compiles but leaves a null member pointer in the last slot.
  // Inserting anywhere but at the end would shift the later codes and move existing elements to
  // other lists.
  std::vector<SeriesWorldElement> important_characters;

  static constexpr std::string_view kRecordName = "SeriesWorldProps";
  // Each element list goes out under its own key, so a reader of the record learns an element's
  // type from the key and needs no code. Lookup by code uses kSeriesWorldElementLists instead, so
  // the order of this tuple has no bearing on the codes.
  static constexpr auto fields() {
    using T = SeriesWorldProps;
    return std::tuple{rec::field("id", &T::id),
                      rec::field("name", &T::name),
                      rec::field("history", &T::history),
                      rec::field("politics", &T::politics),
                      rec::field("economy", &T::economy),
                      rec::field("religion", &T::religion),
                      rec::field("languages", &T::languages),
                      rec::field("laws", &T::laws),
                      rec::field("biomes", &T::biomes),
                      rec::field("issues", &T::issues),
                      rec::field("customs", &T::customs),
                      rec::field("kingdoms", &T::kingdoms),
                      rec::field("climate", &T::climate),
                      rec::field("resources", &T::resources),
                      rec::field("wildlife", &T::wildlife),
                      rec::field("arts", &T::arts),
                      rec::field("ethnicGroups", &T::ethnic_groups),
                      rec::field("socialClasses", &T::social_classes),
                      rec::field("importantCharacters", &T::important_characters)};
  }
};

// The list of each element type code of a series world: code i is kSeriesWorldElementLists[i].
// The codes start at 0; any other value belongs to no list.
inline constexpr std::array<std::vector<SeriesWorldElement> SeriesWorldProps::*, 12>
    kSeriesWorldElementLists{
        &SeriesWorldProps::laws,           &SeriesWorldProps::biomes,
        &SeriesWorldProps::issues,         &SeriesWorldProps::customs,
        &SeriesWorldProps::kingdoms,       &SeriesWorldProps::climate,
        &SeriesWorldProps::resources,      &SeriesWorldProps::wildlife,
        &SeriesWorldProps::arts,           &SeriesWorldProps::ethnic_groups,
        &SeriesWorldProps::social_classes, &SeriesWorldProps::important_characters};

}  // namespace pennox::domains::series_world
