// WorldService: names and texts encrypted and digested around WorldRepository, duplicate names
// refused, ids and times given, list names mapped to element codes, and the joined rows
// assembled into worlds with their twelve element lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite/sqlite.h"
#include "domains/world/records.h"

namespace pennox::domains::world::WorldService {

// The code of a list name (laws 1 ... importantCharacters 12), matched byte for byte; 0 else.
int64_t element_type_for_list(std::string_view list_name);

// The book's worlds in the order of their first row, each element in the list of its code.
Result<WorldListResult> get_worlds(db::Connection& c, const std::string& user_id,
                                   const std::string& book_id, bool is_english);

// Without an id, a world of the same digest in the book is refused.
Result<std::string> add_world(db::Connection& c, const std::string& user_id,
                              const std::string& book_id, const std::string& world_name,
                              const std::optional<std::string>& id,
                              const std::optional<std::string>& series_world_id, bool is_english);

// Without an id, an element of the same digest in the world is refused.
Result<std::string> add_world_element(db::Connection& c, const std::string& user_id,
                                      const std::string& world_id, const std::string& element_name,
                                      const std::string& list_name,
                                      const std::optional<std::string>& id, bool is_english);

// Rewrites the world and its listed elements; false at the first element that is not stored
// (those before it stay written), true otherwise. Nothing is inserted or deleted.
Result<bool> update_world(db::Connection& c, const std::string& user_id, const WorldProps& world,
                          bool is_english);

}  // namespace pennox::domains::world::WorldService
