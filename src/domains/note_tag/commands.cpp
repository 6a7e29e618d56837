/*
 * Passes the note tag commands to NoteTagService inside with_user_db, which supplies the
 * connection, user id and language from the session, so the user is never taken from the command's
 * own data.
 */
#include "domains/note_tag/commands.h"

#include "domains/note_tag/service.h"
#include "frame/user_db.h"
#include "helpers/time_util.h"

namespace pennox::domains::note_tag {

Result<NoteTagItem> create_note_tag(CreateNoteTagData data, frame::DbState& db,
                                    frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return NoteTagService::create_note_tag(u.conn, u.user_id, data.owner_type, data.owner_id,
                                           data.name, data.color, u.is_english);
  });
}

Result<bool> update_note_tag(UpdateNoteTagData data, frame::DbState& db, frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return NoteTagService::update_note_tag(u.conn, u.user_id, data.tag_id, data.name, data.color,
                                           u.is_english);
  });
}

// The given deletion time goes through helpers::ordered_time before the service sees it. The owner
// pair is passed along with the tag id, whereas update_note_tag needs the id alone.
Result<bool> delete_note_tag(DeleteNoteTagData data, frame::DbState& db, frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return NoteTagService::delete_note_tag(u.conn, u.user_id, data.owner_type, data.owner_id,
                                           data.tag_id, helpers::ordered_time(data.deleted_at), u.is_english);
  });
}

}  // namespace pennox::domains::note_tag
