#include "domains/book_tags/commands.h"

#include "domains/book_tags/service.h"
#include "lib/user_db.h"

namespace pennox::domains::book_tags {

Result<BookTags> get_book_tags(std::string book_id, lib::DbState& db, lib::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return BookTagsService::get_book_tags(u.conn, u.user_id, book_id, u.is_english);
  });
}

}  // namespace pennox::domains::book_tags
