#include "sync/book_sync/commands.h"

#include "sync/book_sync/service.h"
#include "frame/user_db.h"

namespace pennox::sync::book_sync {

Result<std::vector<sync::SyncedBook>> get_synced_books(frame::DbState& db,
                                                       frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return BookService::get_synced_books(u.conn, u.user_id, u.is_english);
  });
}

namespace {

// About the length of a whole book's JSON text: its chapters' texts, and room for every other row.
size_t answer_bytes(const sync::CompleteBook& b) {
  size_t bytes = 4096;
  std::apply([&](const auto&... f) { ((bytes += (b.*f.member).size() * 1024), ...); },
             sync::CompleteBook::fields());
  for (const auto& c : b.chapter_contents)
    if (c.content) bytes += c.content->text.size();
  return bytes;
}

}  // namespace

// A long novel's answer is tens of megabytes: written once into room made for it, not grown (and
// copied) a dozen times on the way.
Result<rec::JsonTextOf<sync::CompleteBook>> upload_book_to_server(std::string book_id,
                                                                  frame::DbState& db,
                                                                  frame::SessionState& session) {
  auto book = TRY(with_user_db(session, db, [&](UserDb& u) {
    return BookService::upload_book_to_server(u.conn, u.user_id, book_id, u.is_english);
  }));
  rec::JsonTextOf<sync::CompleteBook> out;
  out.text.reserve(answer_bytes(book));
  rec::Codec<sync::CompleteBook>::write(out.text, book);
  return out;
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
    return BookService::sync_book_to_client(u.conn, u.user_id, data, u.is_english,
                                            {apply::TextBases::From::Stored});
  });
}

Result<bool> sync_book_from_client(sync::CompleteBook data, nlohmann::json bases,
                                   frame::DbState& db, frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return BookService::sync_book_to_client(u.conn, u.user_id, data, u.is_english,
                                            {apply::TextBases::From::Given, &bases});
  });
}

Result<bool> record_synced_texts(apply::ExchangedTexts data, frame::DbState& db,
                                 frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return apply::record_exchanged_texts(u.conn, u.user_id, data, u.is_english);
  });
}

Result<bool> sync_save_book(sync::CompleteBook data, frame::DbState& db,
                            frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return BookService::sync_save_book(u.conn, u.user_id, data, u.is_english);
  });
}

Result<std::optional<std::string>> keep_stored_text_as_copy(
    domains::chapter_content::ChapterDraftData data, frame::DbState& db,
    frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return apply::keep_stored_text_as_copy(u.conn, u.user_id, data.chapter_id, data.version,
                                           data.read_content, u.is_english);
  });
}

}  // namespace pennox::sync::book_sync
