// The bodies of the spell commands.
#pragma once

#include "domains/spell/records.h"
#include "frame/app_state.h"

namespace pennox::domains::spell {

using frame::DbState;
using frame::SessionState;

// The payload is taken by value, so a body can refer to it while its database callback runs.
Result<SpellListResult> get_spell_list(GetSpellListData data, DbState& db, SessionState& session);
Result<SpellDetail> get_spell_detail(GetSpellDetailData data, DbState& db, SessionState& session);
Result<SpellDetail> create_spell(CreateSpellData data, DbState& db, SessionState& session);
// Answers false, not an error, when the user has no spell of that id.
Result<bool> update_spell(UpdateSpellData data, DbState& db, SessionState& session);
Result<bool> delete_spell(DeleteSpellData data, DbState& db, SessionState& session);

}  // namespace pennox::domains::spell
