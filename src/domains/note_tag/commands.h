// The bodies of the note tag commands.
#pragma once

#include "domains/note_tag/records.h"
#include "frame/app_state.h"

namespace pennox::domains::note_tag {

Result<NoteTagItem> create_note_tag(CreateNoteTagData data, frame::DbState& db,
                                    frame::SessionState& session);
Result<bool> update_note_tag(UpdateNoteTagData data, frame::DbState& db, frame::SessionState& session);
// The payload names the owner as well as the tag, because the owner's notes are what gets searched
// for the tag id before the row goes.
Result<bool> delete_note_tag(DeleteNoteTagData data, frame::DbState& db, frame::SessionState& session);

}  // namespace pennox::domains::note_tag
