// The book rules: titles and texts encrypted and digested around the book store, the refusal of
// a second book with the same title and subtitle, the book record the front end reads, and the
// delete with its deletion record.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "domains/book/records.h"
#include "helpers/field_cipher.h"

namespace pennox::domains::book::BookService {

// Empty sub_title / summary mean none; serie_id and desired_word_count 0 mean none.
Result<std::string> create_book(db::Connection& c, const std::string& user_id,
                                const std::string& title, const std::string& sub_title,
                                const std::string& summary, int64_t serie_id,
                                const std::optional<std::string>& desired_release_date,
                                int64_t desired_word_count, bool is_english);
Result<BookProps> get_book(db::Connection& c, const std::string& user_id,
                           const std::string& book_id, bool is_english);
// Every book of the user, book id descending; seriesId and tools are left null.
Result<std::vector<BookProps>> get_books(db::Connection& c, const std::string& user_id,
                                         bool is_english);
Result<bool> update_book_basic_info(db::Connection& c, const std::string& user_id,
                                    const std::string& title, const std::string& sub_title,
                                    const std::string& summary, const std::string& publication_date,
                                    int64_t word_count, const std::string& book_id,
                                    bool is_english);
// tool_name is one of "characters", "worlds", "locations", "spells", "notes".
Result<bool> update_book_tool_setting(db::Connection& c, const std::string& user_id,
                                      const std::string& book_id, const std::string& tool_name,
                                      bool enabled, bool is_english);
// What a deletion record of the book says this store held of its texts (empty for no such book).
Result<std::vector<std::string>> seen_texts_of_book(db::Connection& c, const std::string& user_id,
                                                    const std::string& book_id, bool is_english);
// Deletes the book and records its deletion in one step; false when the user has no such book.
Result<bool> delete_book(db::Connection& c, const std::string& user_id, const std::string& book_id,
                         int64_t deleted_at, bool is_english);

// The cover: the picture's base64 text, stored sealed like the book's other texts on every path
// (the service's upload, a download, the row exchange). A cover stored in clear by an earlier
// service is read as it stands: base64 never holds the ":" of a sealed field.
Result<std::optional<std::string>> open_cover(const helpers::FieldCipher& cipher,
                                              std::optional<std::string_view> stored);
// Sets the cover of one of the user's books (nullopt removes it): the rows changed, 0 when the
// user has no such book.
Result<int64_t> set_cover(db::Connection& c, const std::string& user_id, const std::string& book_id,
                          const std::optional<std::string>& base64, bool is_english);

}  // namespace pennox::domains::book::BookService
