// The book commands: create, list, read, edit and delete books, switch their tools, and read and
// save a book's story plan.
#pragma once

#include <string>
#include <vector>

#include "domains/act/records.h"
#include "domains/book/records.h"
#include "helpers/record_sorted.h"
#include "frame/app_state.h"

namespace pennox::domains::book {

Result<std::string> create_book(CreateBookData data, frame::DbState& db, frame::SessionState& session);
Result<std::vector<BookProps>> get_books(frame::DbState& db, frame::SessionState& session);
// Also the body of get_book_basic_information: the same command under another name.
Result<BookProps> get_book(std::string book_id, frame::DbState& db, frame::SessionState& session);
Result<bool> update_book_basic_info(UpdateBookBasicInfoData data, frame::DbState& db,
                                    frame::SessionState& session);
Result<bool> update_book_tool_setting(UpdateBookToolData data, frame::DbState& db,
                                      frame::SessionState& session);
Result<bool> delete_book(DeleteBookData data, frame::DbState& db, frame::SessionState& session);

// The story plan, keys in byte order at every depth.
Result<rec::Sorted<act::BookStory>> get_book_story(act::GetStoryData data, frame::DbState& db,
                                                   frame::SessionState& session);
Result<bool> update_book_story(act::UpdateStoryData data, frame::DbState& db,
                               frame::SessionState& session);

}  // namespace pennox::domains::book
