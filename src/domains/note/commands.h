// The bodies of the note commands.
#pragma once

#include <string>

#include "domains/note/records.h"
#include "db/sqlite/sqlite.h"
#include "frame/app_state.h"

namespace pennox::domains::note {

Result<NoteListResult> get_note_list(GetNoteListData data, frame::DbState& db,
                                     frame::SessionState& session);
Result<NoteDetail> get_note_detail(GetNoteDetailData data, frame::DbState& db,
                                   frame::SessionState& session);
Result<std::string> create_note(CreateNoteData data, frame::DbState& db, frame::SessionState& session);
// The update on an open store: what the command does under the author's lock.
Result<bool> update_note_on(db::Connection& c, const std::string& user_id,
                            const UpdateNoteData& data, bool is_english);
Result<bool> update_note(UpdateNoteData data, frame::DbState& db, frame::SessionState& session);
Result<bool> move_note(MoveNoteData data, frame::DbState& db, frame::SessionState& session);
Result<bool> delete_note(DeleteNoteData data, frame::DbState& db, frame::SessionState& session);

}  // namespace pennox::domains::note
