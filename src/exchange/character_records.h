// Exchange records of a book's characters and their attribute entries. The link to a series
// character is not carried. Keys are the snake_case column names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "helpers/record.h"

namespace pennox::exchange {

// A row of book_characters; age is free text like the other descriptions.
struct BookCharactersTable {
  // This is an aggregate without constructors, so a brace initializer fills the members in the
  // order written here. Moving a member shifts the values of such an initializer, often without a
  // compile error, as most members are texts.
  std::string character_id;
  std::string book_id;
  std::string user_id;
  std::string first_name;
  // Optional members keep an absent value apart from an empty text; the plain strings, such as
  // first_name, cannot express that difference.
  std::optional<std::string> last_name;
  std::optional<std::string> nickname;
  std::optional<std::string> age;
  std::optional<std::string> gender;
  std::optional<std::string> species;
  std::optional<std::string> nationality;
  std::optional<std::string> status;
  // Required, although it stands among optional members: a record has a category text even if that
  // text is empty.
  std::string category;
  std::optional<std::string> title;
  std::optional<std::string> image;
  std::optional<std::string> role;
  std::optional<std::string> biography;
  std::optional<std::string> history;
  std::optional<std::string> speech_pattern;
  std::optional<std::string> catchphrase;
  std::optional<std::string> residence;
  std::optional<std::string> notes;
  std::optional<std::string> color;
  // Starts at 0 because an integer without an initializer would hold an indeterminate value in a
  // default-initialized record.
  int64_t last_update = 0;

  static constexpr std::string_view kRecordName = "BookCharactersTable";
  // Lists the members in their declared order, each under its column name. The two lists are kept
  // by hand, so a member added above needs its entry here at the same place.
  static constexpr auto fields() {
    using T = BookCharactersTable;
    return std::tuple{rec::field("character_id", &T::character_id),
                      rec::field("book_id", &T::book_id),
                      rec::field("user_id", &T::user_id),
                      rec::field("first_name", &T::first_name),
                      rec::field("last_name", &T::last_name),
                      rec::field("nickname", &T::nickname),
                      rec::field("age", &T::age),
                      rec::field("gender", &T::gender),
                      rec::field("species", &T::species),
                      rec::field("nationality", &T::nationality),
                      rec::field("status", &T::status),
                      rec::field("category", &T::category),
                      rec::field("title", &T::title),
                      rec::field("image", &T::image),
                      rec::field("role", &T::role),
                      rec::field("biography", &T::biography),
                      rec::field("history", &T::history),
                      rec::field("speech_pattern", &T::speech_pattern),
                      rec::field("catchphrase", &T::catchphrase),
                      rec::field("residence", &T::residence),
                      rec::field("notes", &T::notes),
                      rec::field("color", &T::color),
                      rec::field("last_update", &T::last_update)};
  }
};

// A row of book_characters_attributes: one entry of one of a character's attribute lists.
struct BookCharactersAttributesTable {
  // Identifies the entry itself, while character_id names the character it belongs to. One
  // character can thus have many entries, even several with the same attribute_name.
  std::string attr_id;
  std::string character_id;
  std::string user_id;
  // Name and value are both plain strings, so an entry cannot leave either out, though it can hold
  // an empty text.
  std::string attribute_name;
  std::string attribute_value;
  int64_t last_update = 0;

  static constexpr std::string_view kRecordName = "BookCharactersAttributesTable";
  // It is constexpr and static, so the description of the fields is available at compile time and
  // needs no record object.
  static constexpr auto fields() {
    using T = BookCharactersAttributesTable;
    // Five of the six members are strings; swapping two member pointers would compile and silently
    // exchange their values under the keys.
    return std::tuple{rec::field("attr_id", &T::attr_id),
                      rec::field("character_id", &T::character_id),
                      rec::field("user_id", &T::user_id),
                      rec::field("attribute_name", &T::attribute_name),
                      rec::field("attribute_value", &T::attribute_value),
                      rec::field("last_update", &T::last_update)};
  }
};

}  // namespace pennox::exchange
