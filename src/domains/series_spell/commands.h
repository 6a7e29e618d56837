// The bodies of the series spell commands.
#pragma once

#include <string>

#include "domains/series_spell/records.h"
#include "frame/app_state.h"

namespace pennox::domains::series_spell {

// One answer carries both the spells and the tags of the series, so a caller needs no second
// command for the tags.
Result<SeriesSpellListResult> get_series_spell_list(GetSeriesSpellListData data, frame::DbState& db,
                                                    frame::SessionState& session);
Result<SeriesSpellDetail> get_series_spell_detail(GetSeriesSpellDetailData data, frame::DbState& db,
                                                  frame::SessionState& session);
// The body moves the texts out of its payload, as the update does. Since `data` is passed by
// value, a caller that copies it in keeps its own texts.
Result<std::string> add_series_spell(AddSeriesSpellData data, frame::DbState& db,
                                     frame::SessionState& session);
Result<bool> update_series_spell(UpdateSeriesSpellData data, frame::DbState& db,
                                 frame::SessionState& session);
// The time of the deletion is part of the payload and is not read from the clock in the body.
Result<bool> delete_series_spell(DeleteSeriesSpellData data, frame::DbState& db,
                                 frame::SessionState& session);
Result<std::string> add_series_spell_tag(AddSeriesSpellTagData data, frame::DbState& db,
                                         frame::SessionState& session);
// The payload has no series id, so an edit cannot move a tag to another series.
Result<bool> update_series_spell_tag(UpdateSeriesSpellTagData data, frame::DbState& db,
                                     frame::SessionState& session);
Result<bool> delete_series_spell_tag(DeleteSeriesSpellTagData data, frame::DbState& db,
                                     frame::SessionState& session);

}  // namespace pennox::domains::series_spell
