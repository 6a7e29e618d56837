/*
 * Reads and writes drafts in book_chapter_drafts, one row per author, chapter and version. Each
 * function binds its arguments to one of the fixed statements by position, so the argument order
 * must follow the ?1, ?2 numbering. A database failure becomes an internal error with a message in
 * the user's language, while a missing row is an ordinary answer: false, an empty optional or an
 * empty list. The typed_on digest is written by the first save and afterwards changes only through
 * set_typed_on.
 */
#include "domains/chapter_content/draft_repo.h"

#include "helpers/messages.h"

namespace pennox::domains::chapter_content::ChapterDraftRepository {

namespace {

// A draft keeps the digest it was first kept with: the text it was typed on.
constexpr std::string_view kSaveDraft =
    "INSERT INTO book_chapter_drafts (author_id, chapter_id, version, content, last_update, "
    "typed_on) VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(author_id, chapter_id, version) DO "
    "UPDATE SET content = excluded.content, last_update = excluded.last_update";
// The only statement that changes typed_on in a row that already exists; content and last_update
// stay as they are.
constexpr std::string_view kSetTypedOn =
    "UPDATE book_chapter_drafts SET typed_on = ?4 WHERE author_id = ?1 AND chapter_id = ?2 AND "
    "version = ?3";
constexpr std::string_view kGetTypedOn =
    "SELECT typed_on FROM book_chapter_drafts WHERE author_id = ?1 AND chapter_id = ?2 AND "
    "version = ?3";
constexpr std::string_view kGetDraft =
    "SELECT content FROM book_chapter_drafts WHERE author_id = ?1 AND chapter_id = ?2 AND "
    "version = ?3";
constexpr std::string_view kDeleteDraft =
    "DELETE FROM book_chapter_drafts WHERE author_id = ?1 AND chapter_id = ?2 AND version = ?3";

// The column order is fixed by chapter_drafts, which reads the columns by index into StoredDraft.
constexpr std::string_view kChapterDrafts =
    "SELECT version, content, typed_on, last_update FROM book_chapter_drafts WHERE author_id = ?1 "
    "AND chapter_id = ?2 ORDER BY version";
// Has no version condition, unlike kDeleteDraft, so it empties the whole chapter.
constexpr std::string_view kDeleteChapterDrafts =
    "DELETE FROM book_chapter_drafts WHERE author_id = ?1 AND chapter_id = ?2";

constexpr Msg kSaveFailed{"Impossible de garder le brouillon du chapitre.",
                          "Unable to keep the chapter draft."};
constexpr Msg kGetFailed{"Impossible de récupérer le brouillon du chapitre.",
                         "Unable to retrieve the chapter draft."};
constexpr Msg kDeleteFailed{"Impossible de supprimer le brouillon du chapitre.",
                            "Unable to delete the chapter draft."};

}  // namespace

// The upsert relies on a unique key over author_id, chapter_id and version. If a first save passes
// digest A and a second passes B, the row holds the second content and time but still A, so the
// caller may pass a fresh digest each time without moving the reference.
Result<bool> save_draft(db::Connection& c, const std::string& user_id,
                        const std::string& chapter_id, int64_t version,
                        const std::string& content, int64_t last_update,
                        const std::optional<std::string>& typed_on, bool en) {
  auto n = db::execute(c, kSaveDraft, user_id, chapter_id, version, content, last_update, typed_on);
  if (!n) return fail(AppError::internal(kSaveFailed.str(en)));
  return *n > 0;
}

// The outer Result carries a database failure and the inner optional a missing row, so callers can
// tell the two apart.
Result<std::optional<std::string>> get_draft(db::Connection& c, const std::string& user_id,
                                             const std::string& chapter_id, int64_t version,
                                             bool en) {
  auto row = db::query_optional(
      c, kGetDraft, [](db::Row& r) { return r.text(0); }, user_id, chapter_id, version);
  if (!row) return fail(AppError::internal(kGetFailed.str(en)));
  return std::move(*row);
}

// Three answers are possible on success: no row gives an empty outer optional, a row with NULL
// gives a filled outer one holding an empty inner one, and a row with a digest gives both filled.
// Callers must test the outer optional before looking at the inner one.
Result<std::optional<std::optional<std::string>>> get_typed_on(db::Connection& c,
                                                               const std::string& user_id,
                                                               const std::string& chapter_id,
                                                               int64_t version, bool en) {
  // opt_text keeps a NULL column as an empty optional, which is what separates a draft without a
  // known digest from no draft.
  auto row = db::query_optional(
      c, kGetTypedOn, [](db::Row& r) { return r.opt_text(0); }, user_id, chapter_id, version);
  if (!row) return fail(AppError::internal(kGetFailed.str(en)));
  return std::move(*row);
}

// An empty typed_on is stored as NULL and so clears the digest. This never creates a row: without
// a draft it changes nothing and answers false.
Result<bool> set_typed_on(db::Connection& c, const std::string& user_id,
                          const std::string& chapter_id, int64_t version,
                          const std::optional<std::string>& typed_on, bool en) {
  auto n = db::execute(c, kSetTypedOn, user_id, chapter_id, version, typed_on);
  if (!n) return fail(AppError::internal(kSaveFailed.str(en)));
  return *n > 0;
}

// A chapter without drafts gives an empty list, not an error.
Result<std::vector<StoredDraft>> chapter_drafts(db::Connection& c, const std::string& user_id,
                                                const std::string& chapter_id, bool en) {
  auto rows = db::query_all(
      c, kChapterDrafts,
      [](db::Row& r) { return StoredDraft{r.i64(0), r.text(1), r.opt_text(2), r.i64(3)}; },
      user_id, chapter_id);
  if (!rows) return fail(AppError::internal(kGetFailed.str(en)));
  return std::move(*rows);
}

// True when at least one draft was removed, whatever the number.
Result<bool> delete_chapter_drafts(db::Connection& c, const std::string& user_id,
                                   const std::string& chapter_id, bool en) {
  auto n = db::execute(c, kDeleteChapterDrafts, user_id, chapter_id);
  if (!n) return fail(AppError::internal(kDeleteFailed.str(en)));
  return *n > 0;
}

Result<bool> delete_draft(db::Connection& c, const std::string& user_id,
                          const std::string& chapter_id, int64_t version, bool en) {
  auto n = db::execute(c, kDeleteDraft, user_id, chapter_id, version);
  if (!n) return fail(AppError::internal(kDeleteFailed.str(en)));
  return *n > 0;
}

}  // namespace pennox::domains::chapter_content::ChapterDraftRepository
