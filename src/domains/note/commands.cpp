/*
 * Carries out the note commands by handing their payloads to NoteService. Each command goes
 * through with_user_db, which supplies the connection, user id and language that the service call
 * needs, and returns the service's result as it is. Only the update does more: it wraps the write
 * in two exchange steps, and its body is a separate function that works on a connection already
 * open.
 */
#include "domains/note/commands.h"

#include "exchange/text_bases.h"
#include "domains/note/service.h"
#include "frame/user_db.h"
#include "helpers/time_util.h"

namespace pennox::domains::note {

Result<NoteListResult> get_note_list(GetNoteListData data, frame::DbState& db,
                                     frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return NoteService::get_note_list(u.conn, u.user_id, data.book_id, data.series_id,
                                      u.is_english);
  });
}

Result<NoteDetail> get_note_detail(GetNoteDetailData data, frame::DbState& db,
                                   frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return NoteService::get_note_detail(u.conn, u.user_id, data.note_id, u.is_english);
  });
}

Result<std::string> create_note(CreateNoteData data, frame::DbState& db, frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return NoteService::create_note(u.conn, u.user_id, data.owner_type, data.owner_id, data.title,
                                    data.content, data.tags, u.is_english);
  });
}

// Takes a connection and does not call with_user_db, so code that already holds the user's store
// can run the same update without opening it again.
Result<bool> update_note_on(db::Connection& c, const std::string& user_id,
                            const UpdateNoteData& data, bool en) {
  // Has to come before the update, while the row still holds what this call is about to overwrite.
  // If it fails, the note is left unwritten.
  TRY(exchange::keep_typed_over_note(c, user_id, data.note_id, en));
  auto updated = TRY(NoteService::update_note(c, user_id, data.note_id, data.title, data.content,
                                              data.tags, en));
  // A missing synced flag counts as false. The note is recorded only after a write that reported
  // success, so an update that returned false leaves no record of an exchange.
  if (updated && data.synced.value_or(false))
    TRY(exchange::record_saved_note(c, user_id, data.note_id, en));
  return updated;
}

Result<bool> update_note(UpdateNoteData data, frame::DbState& db, frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return update_note_on(u.conn, u.user_id, data, u.is_english);
  });
}

Result<bool> move_note(MoveNoteData data, frame::DbState& db, frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return NoteService::move_note(u.conn, u.user_id, data.note_id, data.owner_type, data.owner_id,
                                  u.is_english);
  });
}

Result<bool> delete_note(DeleteNoteData data, frame::DbState& db, frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    // The deletion time comes from the payload, not from the clock here, and passes through
    // ordered_time before the service sees it.
    return NoteService::delete_note(u.conn, u.user_id, data.book_id, data.note_id, helpers::ordered_time(data.deleted_at),
                                    u.is_english);
  });
}

}  // namespace pennox::domains::note
