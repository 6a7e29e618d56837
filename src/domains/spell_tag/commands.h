// The bodies of the spell-tag commands.
#pragma once

#include <vector>

#include "domains/spell_tag/records.h"
#include "frame/app_state.h"

namespace pennox::domains::spell_tag {

using frame::DbState;
using frame::SessionState;

Result<std::vector<SpellTagItem>> get_spell_tags(GetSpellTagsData data, DbState& db,
                                                 SessionState& session);
// The answer carries the id the tag was stored under, which a caller that sent none needs.
Result<SpellTagItem> create_spell_tag(CreateSpellTagData data, DbState& db, SessionState& session);
// False means that no row matched the tag id for this user; that is not an error.
Result<bool> update_spell_tag(UpdateSpellTagData data, DbState& db, SessionState& session);
Result<bool> delete_spell_tag(DeleteSpellTagData data, DbState& db, SessionState& session);

}  // namespace pennox::domains::spell_tag
