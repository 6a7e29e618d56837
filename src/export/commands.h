// The export commands: the chapters with their stored versions, and a book's file bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "export/records.h"
#include "frame/app_state.h"

namespace pennox::export_ {

Result<std::vector<ChapterExportInfo>> get_book_export_info(ExportInfoData data, frame::DbState& db,
                                                            frame::SessionState& session);
Result<std::vector<uint8_t>> export_book(ExportBookData data, frame::DbState& db,
                                         frame::SessionState& session);

}  // namespace pennox::export_
