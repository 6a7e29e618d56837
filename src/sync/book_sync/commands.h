// The book synchronisation commands: each takes the current user and the user's connection and
// hands its argument to one service.
#pragma once

#include <string>
#include <vector>

#include "domains/chapter_content/records.h"
#include "exchange/book_sync_compare.h"
#include "exchange/complete_book.h"
#include "exchange/summaries.h"
#include "frame/app_state.h"
#include "sync/apply/received_texts.h"

namespace pennox::sync::book_sync {

Result<std::vector<exchange::SyncedBook>> get_synced_books(frame::DbState& db,
                                                           frame::SessionState& session);
// The whole book, as the JSON text of its CompleteBook.
Result<rec::JsonTextOf<exchange::CompleteBook>> upload_book_to_server(std::string book_id,
                                                                      frame::DbState& db,
                                                                      frame::SessionState& session);
Result<rec::JsonTextOf<exchange::CompleteBook>> sync_book_to_server(exchange::BookSyncCompare data,
                                                                    frame::DbState& db,
                                                                    frame::SessionState& session);
// Rows taken from the service: each row this store changed too since their last exchange is merged
// field by field; true, or {rowConflicts} naming the fields both sides changed.
Result<nlohmann::json> sync_book_to_client(exchange::CompleteBook data, frame::DbState& db,
                                           frame::SessionState& session);
// The service's side for a machine that sends no bases: every row by its time.
Result<bool> sync_book_rows_by_time(exchange::CompleteBook data, frame::DbState& db,
                                    frame::SessionState& session);
// The service's side of the same: the chapter versions and notes meet the stored ones from the
// bases the sending machine gives (id → the digest it last exchanged, or null).
// Answers false when a write changed no row, else the copies it kept ({"copies": ...}).
Result<nlohmann::json> sync_book_from_client(exchange::CompleteBook data, nlohmann::json bases,
                                             frame::DbState& db, frame::SessionState& session);
// Notes that this machine and the service hold these texts alike (sent, or found equal).
Result<bool> record_synced_texts(apply::ExchangedTexts data, frame::DbState& db,
                                 frame::SessionState& session);
Result<bool> sync_save_book(exchange::CompleteBook data, frame::DbState& db,
                            frame::SessionState& session);
// A draft brought back on a text that changed since: a conflict copy of the chapter holding the
// text of that version (the one the window read, when given); the copy's title.
Result<std::optional<std::string>> keep_stored_text_as_copy(
    domains::chapter_content::ChapterDraftData data, frame::DbState& db,
    frame::SessionState& session);

}  // namespace pennox::sync::book_sync
