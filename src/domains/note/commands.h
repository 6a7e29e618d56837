// The bodies of the note commands.
#pragma once

#include <string>

#include "domains/note/records.h"
#include "lib/app_state.h"

namespace pennox::domains::note {

Result<NoteListResult> get_note_list(GetNoteListData data, lib::DbState& db,
                                     lib::SessionState& session);
Result<NoteDetail> get_note_detail(GetNoteDetailData data, lib::DbState& db,
                                   lib::SessionState& session);
Result<std::string> create_note(CreateNoteData data, lib::DbState& db, lib::SessionState& session);
Result<bool> update_note(UpdateNoteData data, lib::DbState& db, lib::SessionState& session);
Result<bool> move_note(MoveNoteData data, lib::DbState& db, lib::SessionState& session);
Result<bool> delete_note(DeleteNoteData data, lib::DbState& db, lib::SessionState& session);

}  // namespace pennox::domains::note
