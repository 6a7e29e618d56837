// The book synchronisation commands: each takes the current user and the user's connection and
// hands its argument to one service.
#pragma once

#include <string>
#include <vector>

#include "frame/app_state.h"
#include "sync/book_sync_compare.h"
#include "sync/complete_book.h"
#include "sync/summaries.h"

namespace pennox::domains::book_sync {

Result<std::vector<sync::SyncedBook>> get_synced_books(frame::DbState& db,
                                                       frame::SessionState& session);
// The whole book, as the JSON text of its CompleteBook.
Result<rec::JsonText> upload_book_to_server(std::string book_id, frame::DbState& db,
                                            frame::SessionState& session);
Result<sync::CompleteBook> sync_book_to_server(sync::BookSyncCompare data, frame::DbState& db,
                                               frame::SessionState& session);
Result<bool> sync_book_to_client(sync::CompleteBook data, frame::DbState& db,
                                 frame::SessionState& session);
Result<bool> sync_save_book(sync::CompleteBook data, frame::DbState& db, frame::SessionState& session);

}  // namespace pennox::domains::book_sync
