// The bodies of the series spell commands.
#pragma once

#include <string>

#include "domains/series_spell/records.h"
#include "lib/app_state.h"

namespace pennox::domains::series_spell {

Result<SeriesSpellListResult> get_series_spell_list(GetSeriesSpellListData data, lib::DbState& db,
                                                    lib::SessionState& session);
Result<SeriesSpellDetail> get_series_spell_detail(GetSeriesSpellDetailData data, lib::DbState& db,
                                                  lib::SessionState& session);
Result<std::string> add_series_spell(AddSeriesSpellData data, lib::DbState& db,
                                     lib::SessionState& session);
Result<bool> update_series_spell(UpdateSeriesSpellData data, lib::DbState& db,
                                 lib::SessionState& session);
Result<bool> delete_series_spell(DeleteSeriesSpellData data, lib::DbState& db,
                                 lib::SessionState& session);
Result<std::string> add_series_spell_tag(AddSeriesSpellTagData data, lib::DbState& db,
                                         lib::SessionState& session);
Result<bool> update_series_spell_tag(UpdateSeriesSpellTagData data, lib::DbState& db,
                                     lib::SessionState& session);
Result<bool> delete_series_spell_tag(DeleteSeriesSpellTagData data, lib::DbState& db,
                                     lib::SessionState& session);

}  // namespace pennox::domains::series_spell
