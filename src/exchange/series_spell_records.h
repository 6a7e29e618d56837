// Exchange records of a series' spells and spell tags (camelCase keys).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "helpers/record.h"

namespace pennox::exchange {

// A row of series_spells. description, appearance and tags are required texts (the spell domain
// never stores NULL there); tags is the JSON text of the tag-id list, carried as one text.
struct SeriesSpellsTable {
  std::string spell_id;
  std::string series_id;
  std::string user_id;
  std::string name;
  std::string name_hash;
  std::string description;
  std::string appearance;
  std::string tags;
  std::optional<std::string> power_level;
  std::optional<std::string> components;
  std::optional<std::string> limitations;
  std::optional<std::string> notes;
  int64_t last_update = 0;

  static constexpr std::string_view kRecordName = "SeriesSpellsTable";
  static constexpr auto fields() {
    using T = SeriesSpellsTable;
    return std::tuple{rec::field("spellId", &T::spell_id),
                      rec::field("seriesId", &T::series_id),
                      rec::field("userId", &T::user_id),
                      rec::field("name", &T::name),
                      rec::field("nameHash", &T::name_hash),
                      rec::field("description", &T::description),
                      rec::field("appearance", &T::appearance),
                      rec::field("tags", &T::tags),
                      rec::field("powerLevel", &T::power_level),
                      rec::field("components", &T::components),
                      rec::field("limitations", &T::limitations),
                      rec::field("notes", &T::notes),
                      rec::field("lastUpdate", &T::last_update)};
  }
};

// A row of series_spell_tags; its digest is hashedName (the spell's is nameHash).
struct SeriesSpellTagsTable {
  std::string tag_id;
  std::string series_id;
  std::string user_id;
  std::string name;
  std::string hashed_name;
  std::optional<std::string> color;
  int64_t last_update = 0;

  static constexpr std::string_view kRecordName = "SeriesSpellTagsTable";
  static constexpr auto fields() {
    using T = SeriesSpellTagsTable;
    return std::tuple{rec::field("tagId", &T::tag_id),
                      rec::field("seriesId", &T::series_id),
                      rec::field("userId", &T::user_id),
                      rec::field("name", &T::name),
                      rec::field("hashedName", &T::hashed_name),
                      rec::field("color", &T::color),
                      rec::field("lastUpdate", &T::last_update)};
  }
};

}  // namespace pennox::exchange
