// The export commands: the chapters with their stored versions, and a book's file bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "export/records.h"
#include "lib/app_state.h"

namespace pennox::export_ {

Result<std::vector<ChapterExportInfo>> get_book_export_info(ExportInfoData data, lib::DbState& db,
                                                            lib::SessionState& session);
Result<std::vector<uint8_t>> export_book(ExportBookData data, lib::DbState& db,
                                         lib::SessionState& session);

}  // namespace pennox::export_
