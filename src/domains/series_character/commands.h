// The bodies of the seven series character commands.
#pragma once

#include <string>
#include <vector>

#include "domains/series_character/records.h"
#include "frame/app_state.h"

namespace pennox::domains::series_character {

using frame::DbState;
using frame::SessionState;

// The commands take their payload by value and the two states by reference, so a payload belongs
// to its call while the states are shared with the caller.
Result<rec::StreamedList<SeriesCharacterProps>> get_series_character_list(GetSeriesCharacterListData data,
                                                                    DbState& db,
                                                                    SessionState& session);
// Answers a string where the update and the deletions answer a bool.
Result<std::string> add_series_character(AddSeriesCharacterData data, DbState& db,
                                         SessionState& session);
Result<bool> update_series_character(UpdateSeriesCharacterData data, DbState& db,
                                     SessionState& session);
// The payload brings the deletion time along with the id, as it does for an attribute.
Result<bool> delete_series_character(DeleteSeriesCharacterData data, DbState& db,
                                     SessionState& session);
Result<SeriesCharacterAttributeList> get_series_character_attributes(
    GetSeriesCharacterAttributesData data, DbState& db, SessionState& session);
// Adds a single attribute to a character that already exists; the form of add_series_character
// carries whole lists of them.
Result<std::string> add_series_character_attribute(AddSeriesCharacterAttributeData data,
                                                   DbState& db, SessionState& session);
Result<bool> delete_series_character_attribute(DeleteSeriesCharacterAttributeData data, DbState& db,
                                               SessionState& session);

}  // namespace pennox::domains::series_character
