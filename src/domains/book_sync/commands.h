// The book synchronisation commands: each takes the current user and the user's connection and
// hands its argument to one service.
#pragma once

#include <string>
#include <vector>

#include "lib/app_state.h"
#include "sync/book_sync_compare.h"
#include "sync/complete_book.h"
#include "sync/summaries.h"

namespace pennox::domains::book_sync {

Result<std::vector<sync::SyncedBook>> get_synced_books(lib::DbState& db,
                                                       lib::SessionState& session);
Result<sync::CompleteBook> upload_book_to_server(std::string book_id, lib::DbState& db,
                                                 lib::SessionState& session);
Result<sync::CompleteBook> sync_book_to_server(sync::BookSyncCompare data, lib::DbState& db,
                                               lib::SessionState& session);
Result<bool> sync_book_to_client(sync::CompleteBook data, lib::DbState& db,
                                 lib::SessionState& session);
Result<bool> sync_save_book(sync::CompleteBook data, lib::DbState& db, lib::SessionState& session);

}  // namespace pennox::domains::book_sync
