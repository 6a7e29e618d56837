#include "domains/book_sync/commands.h"

#include "domains/book_sync/service.h"
#include "lib/user_db.h"

namespace pennox::domains::book_sync {

Result<std::vector<sync::SyncedBook>> get_synced_books(lib::DbState& db,
                                                       lib::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return BookService::get_synced_books(u.conn, u.user_id, u.is_english);
  });
}

Result<sync::CompleteBook> upload_book_to_server(std::string book_id, lib::DbState& db,
                                                 lib::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return BookService::upload_book_to_server(u.conn, u.user_id, book_id, u.is_english);
  });
}

Result<sync::CompleteBook> sync_book_to_server(sync::BookSyncCompare data, lib::DbState& db,
                                               lib::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return BookService::sync_book_to_server(u.conn, u.user_id, data, u.is_english);
  });
}

Result<bool> sync_book_to_client(sync::CompleteBook data, lib::DbState& db,
                                 lib::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return BookService::sync_book_to_client(u.conn, u.user_id, data, u.is_english);
  });
}

Result<bool> sync_save_book(sync::CompleteBook data, lib::DbState& db, lib::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return BookService::sync_save_book(u.conn, u.user_id, data, u.is_english);
  });
}

}  // namespace pennox::domains::book_sync
