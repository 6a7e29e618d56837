/*
 * Reads a book, its account and its chapters through the repositories and decrypts them with the
 * user's cipher. Listing versions needs only chapter rows; an export first fills the book's own
 * fields in export_frame and then appends chapters, taken either from the default query or from
 * the caller's choices. A failed query or decryption ends the whole call, so no partly filled
 * document is returned.
 */
#include "export/export_service.h"

#include <algorithm>
#include <charconv>

#include "domains/book/repo.h"
#include "domains/chapter/repo.h"
#include "domains/user/repo.h"
#include "helpers/field_cipher.h"
#include "helpers/text.h"

namespace pennox::export_::ExportService {

namespace {

// The result points into s, so s must outlive it; a missing value stays distinct from an empty
// text.
std::optional<std::string_view> view(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  return std::string_view(*s);
}

// "3,1, 2" → [1,2,3]; pieces that are no 64-bit integer are dropped.
std::vector<int64_t> parse_versions(std::string_view text) {
  // For "3,x,,+2" the pieces "x" and "" are dropped and [2, 3] comes back. Repeated numbers are
  // kept, and an empty input gives an empty list.
  std::vector<int64_t> out;
  while (true) {
    size_t comma = text.find(',');
    std::string_view piece = helpers::trim_white_space(text.substr(0, comma));
    // from_chars reads a minus sign but stops at a plus.
    if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
    int64_t v = 0;
    auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), v);
    // The end pointer must reach the end of the piece, which rejects "3a" although from_chars
    // reads the 3; ec rejects a number too large for 64 bits.
    if (!piece.empty() && ec == std::errc() && ptr == piece.data() + piece.size()) out.push_back(v);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

// A chapter with no readable version number is left out before its title is decrypted, so each
// entry returned has at least one version, in ascending order.
Result<std::vector<ChapterExportInfo>> get_export_info(db::Connection& c, const std::string& user_id,
                                                       const std::string& book_id, bool en) {
  auto rows = TRY(domains::chapter::ChapterRepository::get_chapters_export_info(c, user_id, book_id, en));
  auto cipher = TRY(helpers::FieldCipher::for_user(user_id));
  std::vector<ChapterExportInfo> out;
  for (auto& row : rows) {
    auto versions = parse_versions(row.available_versions.value_or(""));
    if (versions.empty()) continue;
    std::string title = TRY(cipher.decrypt_or_empty(row.title));
    out.push_back({std::move(row.chapter_id), std::move(title), row.chapter_order, std::move(versions)});
  }
  return out;
}

namespace {

// The book's texts and its author, without the chapters.
Result<ExportDocument> export_frame(db::Connection& c, const std::string& user_id,
                                    const std::string& book_id, const helpers::FieldCipher& cipher,
                                    bool en) {
  // The two rows must stay alive through the decryption below, because view() borrows their
  // strings.
  auto book = TRY(domains::book::BookRepository::get_book(c, book_id, user_id, en));
  auto account = TRY(domains::user::UserRepository::get_account(c, user_id, en));
  ExportDocument doc;
  // The title goes through decrypt, while the fields that may be absent use decrypt_or_empty, so a
  // NULL in those becomes an empty text.
  doc.title = TRY(cipher.decrypt(book.title));
  doc.sub_title = TRY(cipher.decrypt_or_empty(view(book.sub_title)));
  doc.summary = TRY(cipher.decrypt_or_empty(view(book.summary)));
  doc.username = TRY(cipher.decrypt_or_empty(account.username));
  doc.author_name = TRY(cipher.decrypt_or_empty(view(account.author_name)));
  doc.book_id = book_id;
  // Copied without decryption, NULL becoming empty.
  doc.cover_image = book.cover_image.value_or("");
  return doc;
}

}  // namespace

Result<ExportDocument> build_export_document(db::Connection& c, const std::string& user_id,
                                             const std::string& book_id, bool en) {
  auto cipher = TRY(helpers::FieldCipher::for_user(user_id));
  // Comes before the chapter query on purpose: get_book is given the user id and the chapter query
  // only the book id, so an error for this user ends the call before chapter text is read.
  ExportDocument doc = TRY(export_frame(c, user_id, book_id, cipher, en));
  auto chapters = TRY(domains::chapter::ChapterRepository::get_chapters_with_content(c, book_id, en));
  for (auto& ch : chapters) {
    ExportChapter out;
    out.title = TRY(cipher.decrypt_or_empty(ch.title));
    out.content = TRY(cipher.decrypt_or_empty(view(ch.content)));
    out.chapter_order = ch.chapter_order;
    doc.chapters.push_back(std::move(out));
  }
  return doc;
}

Result<ExportDocument> get_export_document(db::Connection& c, const std::string& user_id,
                                           const std::string& book_id,
                                           const std::vector<ChapterSelectionParam>& selections,
                                           bool en) {
  // No selections means the default chapters, not a document without any.
  if (selections.empty()) return build_export_document(c, user_id, book_id, en);
  // Each chosen text is read once; the book's latest versions are not read at all.
  auto cipher = TRY(helpers::FieldCipher::for_user(user_id));
  ExportDocument doc = TRY(export_frame(c, user_id, book_id, cipher, en));
  std::vector<domains::chapter::ChapterVersionChoice> choices;
  // Passes all choices to one query instead of reading chapter by chapter.
  for (const auto& s : selections) choices.push_back({s.chapter_id, s.version});
  auto rows = TRY(domains::chapter::ChapterRepository::get_selected_chapters_content(c, book_id, choices, en));
  // Chapters are appended in the order the rows come back, which the writers rely on for printing;
  // the order of the selections is not applied here. Unlike the default path, this one also fills
  // chapter_id.
  for (auto& row : rows) {
    ExportChapter out;
    out.chapter_id = std::move(row.chapter_id);
    out.title = TRY(cipher.decrypt_or_empty(row.title));
    out.content = TRY(cipher.decrypt_or_empty(row.content));
    out.chapter_order = row.chapter_order;
    doc.chapters.push_back(std::move(out));
  }
  return doc;
}

}  // namespace pennox::export_::ExportService
