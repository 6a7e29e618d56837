/*
 * Passes the book id to BookTagsService on the connection, user id and language that with_user_db
 * supplies for the session.
 */
#include "domains/book_tags/commands.h"

#include "domains/book_tags/service.h"
#include "frame/user_db.h"

namespace pennox::domains::book_tags {

Result<BookTags> get_book_tags(std::string book_id, frame::DbState& db, frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return BookTagsService::get_book_tags(u.conn, u.user_id, book_id, u.is_english);
  });
}

}  // namespace pennox::domains::book_tags
