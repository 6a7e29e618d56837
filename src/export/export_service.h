// Gathering a book for export: the book, its chapters (each one's text of its highest version
// above 1, or the chosen versions) and the account's names, decrypted into one ExportDocument.
#pragma once

#include <string>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "export/document.h"
#include "export/records.h"

namespace pennox::export_::ExportService {

Result<std::vector<ChapterExportInfo>> get_export_info(db::Connection& c, const std::string& user_id,
                                                       const std::string& book_id, bool is_english);
Result<ExportDocument> build_export_document(db::Connection& c, const std::string& user_id,
                                             const std::string& book_id, bool is_english);
Result<ExportDocument> get_export_document(db::Connection& c, const std::string& user_id,
                                           const std::string& book_id,
                                           const std::vector<ChapterSelectionParam>& selections,
                                           bool is_english);

}  // namespace pennox::export_::ExportService
