// BookTagsService: the chapter editor's tag lists of one book, gathered from the character,
// location, spell and world list services, keeping each thing's name and id only.
#pragma once

#include <string>

#include "db/sqlite/sqlite.h"
#include "domains/book_tags/records.h"

namespace pennox::domains::book_tags::BookTagsService {

// Characters, location tags, spells and world elements (worlds in order, each world's twelve
// lists in order), in the services' orders; nothing filtered, no tool switch looked at. The
// first service that fails gives the answer.
Result<BookTags> get_book_tags(db::Connection& c, const std::string& user_id,
                               const std::string& book_id, bool is_english);

}  // namespace pennox::domains::book_tags::BookTagsService
