// The body of get_book_tags.
#pragma once

#include <string>

#include "domains/book_tags/records.h"
#include "frame/app_state.h"

namespace pennox::domains::book_tags {

Result<BookTags> get_book_tags(std::string book_id, frame::DbState& db, frame::SessionState& session);

}  // namespace pennox::domains::book_tags
