/*
 * Runs each book synchronisation command on the current user's connection: with_user_db turns the
 * session and the database state into a UserDb, and the lambda hands its connection, user id and
 * language flag, with the command's own argument, to BookService. The commands keep no state
 * between calls and add no checks of their own.
 */
#include "domains/book_sync/commands.h"

#include "domains/book_sync/service.h"
#include "frame/user_db.h"

namespace pennox::domains::book_sync {

Result<std::vector<sync::SyncedBook>> get_synced_books(frame::DbState& db,
                                                       frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return BookService::get_synced_books(u.conn, u.user_id, u.is_english);
  });
}

Result<sync::CompleteBook> upload_book_to_server(std::string book_id, frame::DbState& db,
                                                 frame::SessionState& session) {
  // The lambda captures by reference, so with_user_db has to run it before returning: book_id is a
  // by-value parameter and ends with this call.
  return with_user_db(session, db, [&](UserDb& u) {
    return BookService::upload_book_to_server(u.conn, u.user_id, book_id, u.is_english);
  });
}

Result<sync::CompleteBook> sync_book_to_server(sync::BookSyncCompare data, frame::DbState& db,
                                               frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return BookService::sync_book_to_server(u.conn, u.user_id, data, u.is_english);
  });
}

Result<bool> sync_book_to_client(sync::CompleteBook data, frame::DbState& db,
                                 frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return BookService::sync_book_to_client(u.conn, u.user_id, data, u.is_english);
  });
}

Result<bool> sync_save_book(sync::CompleteBook data, frame::DbState& db, frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return BookService::sync_save_book(u.conn, u.user_id, data, u.is_english);
  });
}

}  // namespace pennox::domains::book_sync
