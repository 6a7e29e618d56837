// Exchange records of a book's worlds and world elements. The link to a series world is not
// carried. Keys are the snake_case column names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "helpers/record.h"

namespace pennox::exchange {

// A row of book_world; the owner is author_id here, user_id on an element.
struct BookWorldTable {
  std::string world_id;
  std::string name;
  std::string hashed_name;
  std::string author_id;
  std::string book_id;
  std::optional<std::string> history;
  std::optional<std::string> politics;
  std::optional<std::string> economy;
  std::optional<std::string> religion;
  std::optional<std::string> languages;
  int64_t last_update = 0;

  static constexpr std::string_view kRecordName = "BookWorldTable";
  static constexpr auto fields() {
    using T = BookWorldTable;
    return std::tuple{rec::field("world_id", &T::world_id),
                      rec::field("name", &T::name),
                      rec::field("hashed_name", &T::hashed_name),
                      rec::field("author_id", &T::author_id),
                      rec::field("book_id", &T::book_id),
                      rec::field("history", &T::history),
                      rec::field("politics", &T::politics),
                      rec::field("economy", &T::economy),
                      rec::field("religion", &T::religion),
                      rec::field("languages", &T::languages),
                      rec::field("last_update", &T::last_update)};
  }
};

// A row of book_world_elements; element_type names the world's element list, carried unchecked.
struct BookWorldElementsTable {
  std::string element_id;
  std::string world_id;
  std::string user_id;
  int64_t element_type = 0;
  std::string name;
  std::string original_name;
  std::optional<std::string> description;
  int64_t last_update = 0;

  static constexpr std::string_view kRecordName = "BookWorldElementsTable";
  static constexpr auto fields() {
    using T = BookWorldElementsTable;
    return std::tuple{rec::field("element_id", &T::element_id),
                      rec::field("world_id", &T::world_id),
                      rec::field("user_id", &T::user_id),
                      rec::field("element_type", &T::element_type),
                      rec::field("name", &T::name),
                      rec::field("original_name", &T::original_name),
                      rec::field("description", &T::description),
                      rec::field("last_update", &T::last_update)};
  }
};

}  // namespace pennox::exchange
