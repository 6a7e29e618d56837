// The JSON records of the world commands: a world with its twelve element lists, its elements,
// the listing's result and the command payloads.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "helpers/record.h"

namespace pennox::domains::world {

// One entry of a world's element lists, in clear. `type` is never filled by the system.
struct WorldElement {
  std::string id;
  std::string name;
  std::string description;
  std::optional<int64_t> type;
  static constexpr std::string_view kRecordName = "WorldElement";
  // Pairs each JSON key with the member it fills. The key is a separate string, so renaming a
  // member leaves the JSON unchanged, while a member left out here is not part of the record.
  static constexpr auto fields() {
    return std::tuple{rec::field("id", &WorldElement::id), rec::field("name", &WorldElement::name),
                      rec::field("description", &WorldElement::description),
                      rec::field("type", &WorldElement::type)};
  }
};

// One world of a book, in clear: its texts and its twelve lists, in the order of their codes.
struct WorldProps {
  std::string id;
  std::string name;
  std::string history;
  std::string politics;
  std::string economy;
  std::string religion;
  std::string languages;
  // The order of these members does not itself set the codes: push_element_by_type goes through
  // kWorldElementLists. A new list needs a member here, a line in fields() and an entry in that
  // table.
  std::vector<WorldElement> laws;
  std::vector<WorldElement> biomes;
  std::vector<WorldElement> issues;
  std::vector<WorldElement> customs;
  std::vector<WorldElement> kingdoms;
  std::vector<WorldElement> climate;
  std::vector<WorldElement> resources;
  std::vector<WorldElement> wildlife;
  std::vector<WorldElement> arts;
  std::vector<WorldElement> ethnic_groups;
  std::vector<WorldElement> social_classes;
  std::vector<WorldElement> important_characters;
  // Link to a world of a series. The repository's update writes it only when it is given, so an
  // absent value cannot clear a stored link.
  std::optional<std::string> series_world_id;

  // Appends the element to the list of its code (1 laws ... 12 importantCharacters); any other
  // code drops it.
  void push_element_by_type(int64_t code, WorldElement element);

  static constexpr std::string_view kRecordName = "WorldProps";
  // Keys are camelCase where members use underscores, such as "ethnicGroups" for ethnic_groups and
  // "seriesWorldId" for series_world_id.
  static constexpr auto fields() {
    using T = WorldProps;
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
                      rec::field("importantCharacters", &T::important_characters),
                      rec::field("seriesWorldId", &T::series_world_id)};
  }
};

// The twelve element lists: list i (0-based) holds the elements of code i + 1, under its name.
struct WorldElementList {
  std::string_view name;
  // A pointer to member, not to a list: it names which vector to use and needs a WorldProps to be
  // applied to, so one constant table serves all worlds.
  std::vector<WorldElement> WorldProps::*list;
};
// Position decides the code: "laws" at index 0 is code 1, "arts" at index 8 is code 9,
// "importantCharacters" at index 11 is code 12. Codes are stored in element_type, so reordering
// entries would move stored elements to other lists; append new ones at the end. Raise the size
// with them: a size larger than the number of entries leaves null member pointers that the range
// check would let through. The table stands after WorldProps because it takes the addresses of its
// members.
inline constexpr std::array<WorldElementList, 12> kWorldElementLists{{
    {"laws", &WorldProps::laws},
    {"biomes", &WorldProps::biomes},
    {"issues", &WorldProps::issues},
    {"customs", &WorldProps::customs},
    {"kingdoms", &WorldProps::kingdoms},
    {"climate", &WorldProps::climate},
    {"resources", &WorldProps::resources},
    {"wildlife", &WorldProps::wildlife},
    {"arts", &WorldProps::arts},
    {"ethnicGroups", &WorldProps::ethnic_groups},
    {"socialClasses", &WorldProps::social_classes},
    {"importantCharacters", &WorldProps::important_characters},
}};

// Defined outside the class because it needs the table above, and inline because several sources
// may include this header. Code 3 gives index 2, so the element lands in issues.
inline void WorldProps::push_element_by_type(int64_t code, WorldElement element) {
  // Must come before the subtraction and cast: code 0 would give -1, a huge size_t far past the
  // end of the array. Codes 0 and 13 are both dropped without an error.
  if (code < 1 || code > static_cast<int64_t>(kWorldElementLists.size())) return;
  (this->*kWorldElementLists[static_cast<size_t>(code - 1)].list).push_back(std::move(element));
}

// The answer of get_worlds.
struct WorldListResult {
  std::vector<WorldProps> worlds;
  // False unless set, so a result built without touching it reports the feature as off.
  bool enabled = false;
  static constexpr std::string_view kRecordName = "WorldListResult";
  static constexpr auto fields() {
    return std::tuple{rec::field("worlds", &WorldListResult::worlds),
                      rec::field("enabled", &WorldListResult::enabled)};
  }
};

struct GetWorldsData {
  std::string book_id;
  static constexpr std::string_view kRecordName = "GetWorldsData";
  static constexpr auto fields() {
    return std::tuple{rec::field("bookId", &GetWorldsData::book_id)};
  }
};

struct AddWorldData {
  std::string book_id;
  std::string world_name;
  // Both optional ids are handed to the service as they come; an absent one is not the same as an
  // empty string.
  std::optional<std::string> id;
  std::optional<std::string> series_world_id;
  static constexpr std::string_view kRecordName = "AddWorldData";
  static constexpr auto fields() {
    using T = AddWorldData;
    return std::tuple{rec::field("bookId", &T::book_id), rec::field("worldName", &T::world_name),
                      rec::field("id", &T::id), rec::field("seriesWorldId", &T::series_world_id)};
  }
};

struct AddWorldElementData {
  std::string world_id;
  std::string element_name;
  std::string element_type;  // the name of the list that receives the element
  std::optional<std::string> id;
  static constexpr std::string_view kRecordName = "AddWorldElementData";
  static constexpr auto fields() {
    using T = AddWorldElementData;
    return std::tuple{rec::field("worldId", &T::world_id),
                      rec::field("elementName", &T::element_name),
                      rec::field("elementType", &T::element_type), rec::field("id", &T::id)};
  }
};

// Wraps the whole world under the key "world", so the payload is an object holding a world and not
// the world itself.
struct UpdateWorldDataCmd {
  WorldProps world;
  static constexpr std::string_view kRecordName = "UpdateWorldDataCmd";
  static constexpr auto fields() {
    return std::tuple{rec::field("world", &UpdateWorldDataCmd::world)};
  }
};

struct RemoveWorldElementData {
  std::string element_id;
  // Needed for the deletion record only; the DELETE itself matches on the user and the element id.
  std::string book_id;
  // Stays 0 when nothing sets it; the command puts it through ordered_time before recording it.
  int64_t deleted_at = 0;
  static constexpr std::string_view kRecordName = "RemoveWorldElementData";
  static constexpr auto fields() {
    using T = RemoveWorldElementData;
    return std::tuple{rec::field("elementId", &T::element_id), rec::field("bookId", &T::book_id),
                      rec::field("deletedAt", &T::deleted_at)};
  }
};

}  // namespace pennox::domains::world
