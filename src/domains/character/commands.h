// The bodies of the seven character commands.
#pragma once

#include <string>
#include <vector>

#include "domains/character/records.h"
#include "frame/app_state.h"

namespace pennox::domains::character {

using frame::DbState;
using frame::SessionState;

// Commands take their data by value, so the body owns it for the whole call, while the database
// and session states are borrowed. Failures come back in the Result.
Result<CharacterListAnswer> get_character_list(GetCharacterListData data, DbState& db,
                                                 SessionState& session);
Result<std::vector<CharacterAttributeGroup>> get_character_attributes(
    GetCharacterAttributesData data, DbState& db, SessionState& session);
// The string answered comes from the service unchanged, as it does for add_character_attribute.
Result<std::string> create_character(CreateCharacterData data, DbState& db, SessionState& session);
Result<std::string> add_character_attribute(AddCharacterAttributeData data, DbState& db,
                                            SessionState& session);
Result<bool> update_character(UpdateCharacterData data, DbState& db, SessionState& session);
// Both deletions need the book id and the deletion time in their data, besides the id of what is
// removed.
Result<bool> delete_character(DeleteCharacterData data, DbState& db, SessionState& session);
Result<bool> delete_character_attribute(DeleteCharacterAttributeData data, DbState& db,
                                        SessionState& session);

}  // namespace pennox::domains::character
