/*
 * Answers two requests about a user's book: which chapters have stored versions, and the finished
 * bytes of a PDF, DOCX or EPUB. Both work inside with_user_db, whose callback receives the
 * connection, user id and language; the second gathers an ExportDocument and hands it to the
 * writer the format names.
 */
#include "export/commands.h"

#include "export/export_service.h"
#include "export/writers.h"
#include "helpers/messages.h"
#include "frame/user_db.h"

namespace pennox::export_ {

namespace {
constexpr Msg kUnsupportedFormat{"Format non supporté.", "Unsupported format."};
}

Result<std::vector<ChapterExportInfo>> get_book_export_info(ExportInfoData data, frame::DbState& db,
                                                            frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return ExportService::get_export_info(u.conn, u.user_id, data.book_id, u.is_english);
  });
}

Result<std::vector<uint8_t>> export_book(ExportBookData data, frame::DbState& db,
                                         frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) -> Result<std::vector<uint8_t>> {
    // Absent selections become this empty list, which get_export_document takes as the whole book;
    // being static, it lets the conditional below bind a reference instead of copying.
    static const std::vector<ChapterSelectionParam> kNone;
    ExportDocument doc = TRY(ExportService::get_export_document(
        u.conn, u.user_id, data.book_id, data.selections ? *data.selections : kNone, u.is_english));
    if (data.format == "pdf") return ExportService::export_pdf(doc);
    if (data.format == "docx") return ExportService::export_docx(doc);
    if (data.format == "epub") return ExportService::export_epub(doc);
    // The comparison is exact, so "PDF" ends here, after the book has been gathered.
    return fail(AppError::validation(kUnsupportedFormat.str(u.is_english)));
  });
}

}  // namespace pennox::export_
