// SQL on zorv_books and book_tools, and the one look-up of a book's series. Texts are stored and
// returned exactly as given (the service encrypts); every failure carries the function's message
// in the caller's language, without the database's own text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "domains/book/records.h"
#include "exchange/book_records.h"

namespace pennox::domains::book {

// The book_tools switch columns (characters_enabled, worlds_enabled, ...): only these ever reach
// an SQL statement.
enum class BookTool { Characters, Worlds, Locations, Spells, Notes };

}  // namespace pennox::domains::book

namespace pennox::domains::book::BookRepository {

// Book rows.
// Not found: AppError::NotFound "Livre non trouvé." / "Book not found.".
Result<BookRow> get_book(db::Connection& c, const std::string& book_id, const std::string& user_id,
                         bool is_english);
// The user's books, book_id descending.
Result<std::vector<BookRow>> get_books(db::Connection& c, const std::string& user_id,
                                       bool is_english);
// Answers the book id once the row is stored.
Result<std::string> insert_book(db::Connection& c, const std::string& book_id,
                                const std::string& user_id, const std::string& title,
                                const std::string& hashed_title, const std::string& sub_title,
                                const std::string& hashed_sub_title, const std::string& summary,
                                int64_t serie_id,
                                const std::optional<std::string>& desired_release_date,
                                int64_t desired_word_count, int64_t last_update, bool is_english);
// Also resets serie_id to 0. Answers whether a row of the user changed.
Result<bool> update_book(db::Connection& c, const std::string& user_id, const std::string& title,
                         const std::string& hashed_title, const std::string& sub_title,
                         const std::string& hashed_sub_title, const std::string& summary,
                         const std::optional<std::string>& desired_release_date,
                         int64_t desired_word_count, const std::string& book_id,
                         int64_t last_update, bool is_english);
// The cover column, as given (sealed by the service); the rows changed.
Result<int64_t> set_cover(db::Connection& c, const std::string& user_id, const std::string& book_id,
                          const std::optional<std::string>& cover, int64_t last_update,
                          bool is_english);
// Removes the book and, by cascade, everything that hangs from it.
Result<bool> delete_book(db::Connection& c, const std::string& user_id, const std::string& book_id,
                         bool is_english);
// Whether the user has a book with both digests.
Result<bool> find_book_by_titles(db::Connection& c, const std::string& hashed_title,
                                 const std::string& hashed_sub_title, const std::string& user_id,
                                 bool is_english);
// The series listing the book, or none. Never fails.
std::optional<std::string> get_book_series_id(db::Connection& c, const std::string& book_id);

// Tool switches.
// The book's tool switches, or none when it has no book_tools row.
Result<std::optional<exchange::BookToolsTable>> get_book_tools(db::Connection& c,
                                                           const std::string& user_id,
                                                           const std::string& book_id,
                                                           bool is_english);
// Sets one switch, inserting the book's row (other switches 0) when it has none.
Result<bool> update_book_tool(db::Connection& c, const std::string& user_id,
                              const std::string& book_id, BookTool tool, bool enabled,
                              int64_t last_update, bool is_english);
// Stores the six integers as received. Never fails: a failure is logged and answers false.
bool upsert_book_tools(db::Connection& c, const std::string& book_id, const std::string& user_id,
                       int64_t characters, int64_t worlds, int64_t locations, int64_t spells,
                       int64_t notes, int64_t last_update);
Result<std::optional<SyncedBookTools>> get_synced_book_tools(db::Connection& c,
                                                             const std::string& user_id,
                                                             const std::string& book_id,
                                                             bool is_english);

// Synchronisation reads and writes.
// Whether the user's book is stored here. Never fails: a failure answers false.
bool book_exists(db::Connection& c, const std::string& user_id, const std::string& book_id);
Result<std::vector<SyncedBookRow>> get_synced_books(db::Connection& c, const std::string& user_id,
                                                    bool is_english);
// The user's whole row (empty or one element).
Result<std::vector<exchange::ZorvBooksTable>> get_full_book(db::Connection& c,
                                                        const std::string& user_id,
                                                        const std::string& book_id,
                                                        bool is_english);
// The whole row of any user (empty or one element).
Result<std::vector<exchange::ZorvBooksTable>> get_complete_book(db::Connection& c,
                                                            const std::string& book_id,
                                                            bool is_english);
// Inserts a received row field for field.
Result<bool> insert_synced_book(db::Connection& c, const exchange::ZorvBooksTable& row,
                                bool is_english);

}  // namespace pennox::domains::book::BookRepository
