// The book's characters as editor tags: id and first name in clear, in the store's order.
#pragma once

#include <string>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "domains/book_tags/records.h"

namespace pennox::domains::book_tags {

// Reads the characters' ids and first names itself while the characters domain has no list
// service; once CharacterService::get_character_list exists, this is to map its result instead.
// Fails as that service does: the tool switches' read, the key, the rows, a first name.
Result<std::vector<TagOption>> character_tags(db::Connection& c, const std::string& user_id,
                                              const std::string& book_id, bool is_english);

}  // namespace pennox::domains::book_tags
