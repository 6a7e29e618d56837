// SQL on zorv_books and book_tools, and the one look-up of a book's series.
#pragma once

#include <optional>
#include <string>

#include "db/sqlite/sqlite.h"
#include "sync/book_records.h"

namespace pennox::domains::book::BookRepository {

// The book's tool switches, or none when it has no book_tools row.
Result<std::optional<sync::BookToolsTable>> get_book_tools(db::Connection& c,
                                                           const std::string& user_id,
                                                           const std::string& book_id,
                                                           bool is_english);

// Whether the user's book is stored here. Never fails: a failure answers false.
bool book_exists(db::Connection& c, const std::string& user_id, const std::string& book_id);

}  // namespace pennox::domains::book::BookRepository
