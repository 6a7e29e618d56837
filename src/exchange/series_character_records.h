// Exchange records of series characters and their attribute entries (camelCase keys).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "helpers/record.h"

namespace pennox::exchange {

// A row of series_characters. Unlike the book character, age is an integer (the store keeps its
// decimal text; the code moving rows converts) and title comes before category.
struct SeriesCharactersTable {
  // The id a character's base is kept under; kForgetGoneRowBases looks it up in series_characters.
  std::string character_id;
  std::string series_id;
  std::string user_id;
  // Required, as is category below; the other descriptive fields may be none.
  std::string first_name;
  std::optional<std::string> last_name;
  std::optional<std::string> nickname;
  // A stored text "34" travels as the number 34, so code moving rows cannot copy this field
  // straight across.
  std::optional<int64_t> age;
  std::optional<std::string> gender;
  std::optional<std::string> species;
  std::optional<std::string> nationality;
  std::optional<std::string> status;
  std::optional<std::string> title;
  // Not optional, though it stands among optional fields: a row without a category cannot be
  // expressed as none here.
  std::string category;
  std::optional<std::string> image;
  std::optional<std::string> role;
  std::optional<std::string> biography;
  std::optional<std::string> history;
  std::optional<std::string> speech_pattern;
  std::optional<std::string> catchphrase;
  std::optional<std::string> residence;
  // One text belonging to the character, unrelated to the NoteTable rows in the notes array of
  // CompleteSeries.
  std::optional<std::string> notes;
  std::optional<std::string> color;
  // Sent as lastUpdate, the second of the two spellings time_of in row_bases.cpp tries.
  int64_t last_update = 0;

  static constexpr std::string_view kRecordName = "SeriesCharactersTable";
  // Keys are camelCase while members are snake_case, so each pair is matched by hand. A mistyped
  // key still compiles, and a changed one no longer fits series already written.
  static constexpr auto fields() {
    using T = SeriesCharactersTable;
    return std::tuple{rec::field("characterId", &T::character_id),
                      rec::field("seriesId", &T::series_id),
                      rec::field("userId", &T::user_id),
                      rec::field("firstName", &T::first_name),
                      rec::field("lastName", &T::last_name),
                      rec::field("nickname", &T::nickname),
                      rec::field("age", &T::age),
                      rec::field("gender", &T::gender),
                      rec::field("species", &T::species),
                      rec::field("nationality", &T::nationality),
                      rec::field("status", &T::status),
                      rec::field("title", &T::title),
                      rec::field("category", &T::category),
                      rec::field("image", &T::image),
                      rec::field("role", &T::role),
                      rec::field("biography", &T::biography),
                      rec::field("history", &T::history),
                      rec::field("speechPattern", &T::speech_pattern),
                      rec::field("catchphrase", &T::catchphrase),
                      rec::field("residence", &T::residence),
                      rec::field("notes", &T::notes),
                      rec::field("color", &T::color),
                      rec::field("lastUpdate", &T::last_update)};
  }
};

// A row of series_characters_attributes.
struct SeriesCharacterAttributesTable {
  std::string attr_id;
  // The only link to the owning character: attributes travel in an array of their own beside the
  // characters, not nested in them. The record has no series id, so the series is reached through
  // the character.
  std::string character_id;
  std::string user_id;
  // Name and value are both plain strings, so an entry without a value can only carry an empty
  // one.
  std::string attribute_name;
  std::string attribute_value;
  int64_t last_update = 0;

  static constexpr std::string_view kRecordName = "SeriesCharacterAttributesTable";
  // Follows the camelCase of the series records, so attr_id is sent as attrId, while the SQL in
  // row_bases.cpp uses the column name attr_id.
  static constexpr auto fields() {
    using T = SeriesCharacterAttributesTable;
    return std::tuple{rec::field("attrId", &T::attr_id),
                      rec::field("characterId", &T::character_id),
                      rec::field("userId", &T::user_id),
                      rec::field("attributeName", &T::attribute_name),
                      rec::field("attributeValue", &T::attribute_value),
                      rec::field("lastUpdate", &T::last_update)};
  }
};

}  // namespace pennox::exchange
