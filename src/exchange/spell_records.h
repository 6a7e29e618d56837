// Exchange records of a book's spells and spell tags. The link to a series spell is not carried.
// Keys are the snake_case column names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "helpers/record.h"

namespace pennox::exchange {

// A row of book_spells. tags is the JSON text of the tag-id list, carried as one text.
struct BookSpellsTable {
  std::string spell_id;
  std::string book_id;
  std::string user_id;
  std::string name;
  std::string name_hash;
  std::optional<std::string> description;
  std::optional<std::string> appearance;
  std::optional<std::string> tags;
  std::optional<std::string> power_level;
  std::optional<std::string> components;
  std::optional<std::string> limitations;
  std::optional<std::string> notes;
  int64_t last_update = 0;

  static constexpr std::string_view kRecordName = "BookSpellsTable";
  static constexpr auto fields() {
    using T = BookSpellsTable;
    return std::tuple{rec::field("spell_id", &T::spell_id),
                      rec::field("book_id", &T::book_id),
                      rec::field("user_id", &T::user_id),
                      rec::field("name", &T::name),
                      rec::field("name_hash", &T::name_hash),
                      rec::field("description", &T::description),
                      rec::field("appearance", &T::appearance),
                      rec::field("tags", &T::tags),
                      rec::field("power_level", &T::power_level),
                      rec::field("components", &T::components),
                      rec::field("limitations", &T::limitations),
                      rec::field("notes", &T::notes),
                      rec::field("last_update", &T::last_update)};
  }
};

// A row of book_spell_tags.
struct BookSpellTagsTable {
  std::string tag_id;
  std::string book_id;
  std::string user_id;
  std::string name;
  std::string name_hash;
  std::optional<std::string> color;
  int64_t last_update = 0;

  static constexpr std::string_view kRecordName = "BookSpellTagsTable";
  static constexpr auto fields() {
    using T = BookSpellTagsTable;
    return std::tuple{rec::field("tag_id", &T::tag_id),
                      rec::field("book_id", &T::book_id),
                      rec::field("user_id", &T::user_id),
                      rec::field("name", &T::name),
                      rec::field("name_hash", &T::name_hash),
                      rec::field("color", &T::color),
                      rec::field("last_update", &T::last_update)};
  }
};

}  // namespace pennox::exchange
