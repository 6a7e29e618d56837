/*
 * Turns each query on the stored chapter texts into one call that binds its arguments, copies the
 * columns into plain records and replaces a database failure by a message in the user's language.
 * The statements come first; a function passes its arguments in the order of the ?N numbers, and
 * its row reader picks columns by position, so a change to a SELECT list must be matched in the
 * reader. An empty result is a success for the list functions, while the single-chapter and
 * single-version lookups answer it with NotFound. No state is kept between calls beyond the
 * connection.
 */
#include "domains/chapter_content/repo.h"

#include "helpers/ids.h"
#include "helpers/messages.h"

namespace pennox::domains::chapter_content::ChapterContentRepository {

namespace {

// The version is tested in the JOIN, not in the WHERE: a chapter that lacks this version still
// gives one row, with NULL content and version. Moved to the WHERE, the test would drop that row
// and the chapter would be reported as not found.
constexpr std::string_view kWholeChapter =
    "SELECT chapter.chapter_id as chapter_id, chapter.title as title, chapter.chapter_order, "
    "chapter.words_count, content.content AS content, content.version as version FROM "
    "book_chapters AS chapter LEFT JOIN book_chapter_content AS content ON content.chapter_id = "
    "chapter.chapter_id AND content.version = ?1 WHERE chapter.chapter_id = ?2 AND "
    "chapter.author_id = ?3";
// Leaves time_on_it and sync_base as they were, so a local save does not disturb the digest of the
// last exchange.
constexpr std::string_view kUpdateContent =
    "UPDATE book_chapter_content SET content=?1, words_count=?2, last_update=?3 WHERE "
    "chapter_id=?4 AND author_id=?5 AND version=?6";
constexpr std::string_view kInsertContent =
    "INSERT INTO book_chapter_content (content_id, chapter_id, author_id, version, content, "
    "words_count, last_update) VALUES (?1,?2,?3,?4,?5,?6,?7)";
constexpr std::string_view kCompanion =
    "SELECT version, content, words_count FROM book_chapter_content WHERE author_id=?1 AND "
    "chapter_id=?2 AND version=?3";
constexpr std::string_view kContentExists =
    "SELECT 1 FROM book_chapter_content WHERE content_id=?1 AND author_id=?2";
// The sort puts the highest chapter_order first, then the highest version within it. With chapter
// 3 the last one and versions 2 and 4 stored for it, the row is version 4; if it has no text at
// all, the LEFT JOIN keeps it and the COALESCE calls give version 2, empty text and 0 words.
constexpr std::string_view kLastChapter =
    "SELECT book_chapters.chapter_id as chapter_id, COALESCE(book_chapter_content.version, 2) AS "
    "version, COALESCE(book_chapter_content.content, '') AS content, "
    "COALESCE(book_chapter_content.words_count, 0) AS words_count, book_chapters.title, "
    "book_chapters.chapter_order FROM book_chapters LEFT JOIN book_chapter_content ON "
    "book_chapters.chapter_id = book_chapter_content.chapter_id WHERE book_chapters.author_id = ?1 "
    "AND book_chapters.book_id = ?2 ORDER BY book_chapters.chapter_order DESC, "
    "book_chapter_content.version DESC LIMIT 1";
// Unlike the insert of a local save, this one takes content_id and time_on_it from its caller.
constexpr std::string_view kInsertSynced =
    "INSERT INTO book_chapter_content (content_id, chapter_id, author_id, version, content, "
    "words_count, time_on_it, last_update) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";
// Without the texts: a summary reads what the rows cost (their digests are kept apart).
constexpr std::string_view kSyncedContents =
    "SELECT content_id, chapter_id, last_update, version, sync_base FROM book_chapter_content "
    "WHERE author_id = ?1";
constexpr std::string_view kContentById =
    "SELECT content FROM book_chapter_content WHERE author_id = ?1 AND content_id = ?2";
constexpr std::string_view kGetContent =
    "SELECT content FROM book_chapter_content WHERE author_id=?1 AND chapter_id=?2 AND version=?3";
// The join serves only to limit the rows to one book, since a content row carries no book id here.
// The column order is the one read_content_row expects.
constexpr std::string_view kBookContents =
    "SELECT bcc.content_id, bcc.chapter_id, bcc.author_id, bcc.version, bcc.content, "
    "bcc.words_count, bcc.time_on_it, bcc.last_update FROM book_chapter_content bcc INNER JOIN "
    "book_chapters bc ON bcc.chapter_id = bc.chapter_id WHERE bcc.author_id=?1 AND bc.book_id=?2";
// The cast makes LENGTH count bytes instead of characters: "été" stored as UTF-8 is 3 characters
// but 5 bytes. SUM skips NULL texts and is itself NULL when nothing is left to add, which COALESCE
// turns into 0.
constexpr std::string_view kBookContentsBytes =
    "SELECT COALESCE(SUM(LENGTH(CAST(bcc.content AS BLOB))), 0) FROM book_chapter_content bcc "
    "INNER JOIN book_chapters bc ON bcc.chapter_id = bc.chapter_id "
    "WHERE bcc.author_id=?1 AND bc.book_id=?2";
constexpr std::string_view kContentBytes =
    "SELECT COALESCE(SUM(LENGTH(CAST(content AS BLOB))), 0) FROM book_chapter_content "
    "WHERE content_id = ?1";
// Must list the same eight columns in the same order as kBookContents, because both are read by
// read_content_row.
constexpr std::string_view kCompleteContent =
    "SELECT content_id, chapter_id, author_id, version, content, words_count, time_on_it, "
    "last_update FROM book_chapter_content WHERE content_id = ?1";

// In each message the French text comes first and the English second.
constexpr Msg kNoChapterWithId{"Aucun chapitre trouvé avec cet ID.",
                               "No chapter found with this ID."};
constexpr Msg kWholeFailed{"Impossible de récupérer le chapitre.", "Unable to retrieve chapter."};
constexpr Msg kSaveFailed{"Impossible de mettre à jour le contenu du chapitre.",
                          "Unable to update chapter content."};
constexpr Msg kCompanionFailed{"Impossible de récupérer le contenu compagnon.",
                               "Unable to retrieve companion content."};
constexpr Msg kExistsFailed{"Impossible de vérifier l'existence du contenu du chapitre.",
                            "Unable to check chapter content existence."};
constexpr Msg kLastFailed{"Impossible de récupérer le dernier chapitre.",
                          "Unable to retrieve last chapter."};
constexpr Msg kInsertSyncedFailed{"Impossible d'insérer le contenu du chapitre.",
                                  "Unable to insert chapter content."};
constexpr Msg kSyncedFailed{"Impossible de récupérer le contenu des chapitres synchronisés.",
                            "Unable to retrieve synced chapter contents."};
constexpr Msg kNoVersion{"Aucun chapitre trouvé avec cette version.",
                         "No chapter found with this version."};
constexpr Msg kContentFailed{"Impossible de récupérer le contenu du chapitre.",
                             "Unable to retrieve chapter content."};
constexpr Msg kBookContentsFailed{"Impossible de récupérer le contenu des chapitres.",
                                  "Unable to retrieve chapter contents."};
constexpr Msg kCompleteFailed{"Impossible de récupérer le contenu de chapitre complet.",
                              "Unable to retrieve complete chapter content."};

// Only the fixed message goes into the error; the database's own error is dropped by the callers
// at this point.
AppError internal(const Msg& m, bool en) {
  return AppError::internal(m.str(en));
}

// Content is read as optional, so a NULL text stays distinct from an empty one in a whole version
// row. The other readers that return a plain string turn NULL into "".
ChapterContentRow read_content_row(db::Row& r) {
  return ChapterContentRow{r.text(0),     r.text(1), r.text(2), r.i64(3),
                           r.opt_text(4), r.i64(5),  r.i64(6),  r.i64(7)};
}

}  // namespace

// The query result has two layers: the outer one fails when the statement fails, the inner one is
// empty when no row matched. They are tested in that order, because the inner one exists only
// after a success.
Result<WholeChapterRow> get_whole_chapter(db::Connection& c, const std::string& user_id,
                                          const std::string& chapter_id, int64_t version, bool en) {
  auto row = db::query_optional(
      c, kWholeChapter,
      [](db::Row& r) {
        // The fallback of 2 applies when the join found no text, whatever version was asked for: a
        // request for version 4 without a stored text comes back as version 2 with content "".
        // Callers therefore cannot assume that the version returned is the one requested.
        return WholeChapterRow{r.text(0),      r.text(1),          r.i64_or(2, 0),
                               r.i64_or(3, 0), r.text_or_empty(4), r.i64_or(5, 2)};
      },
      version, chapter_id, user_id);
  if (!row) return fail(internal(kWholeFailed, en));
  if (!*row) return fail(AppError::not_found(kNoChapterWithId.str(en)));
  return std::move(**row);
}

Result<bool> save_content(db::Connection& c, const std::string& user_id,
                          const std::string& chapter_id, int64_t version,
                          const std::string& content, int64_t words_count, int64_t last_update,
                          bool en) {
  // TRY returns from the lambda, not from save_content, so a failing statement is first seen by
  // in_savepoint and only then replaced by the save message below.
  auto saved = db::in_savepoint(c, [&]() -> Result<bool> {
    auto updated = TRY(db::execute(c, kUpdateContent, content, words_count, last_update, chapter_id,
                                   user_id, version));
    // SQLite counts the rows the UPDATE matched, even if the new values equal the old ones, so
    // saving the same text twice does not add a second row.
    if (updated > 0) return true;
    auto inserted = TRY(db::execute(c, kInsertContent, helpers::new_uuid(), chapter_id, user_id,
                                    version, content, words_count, last_update));
    return inserted > 0;
  });
  if (!saved) return fail(internal(kSaveFailed, en));
  return *saved;
}

// A version that is not stored gives an empty list, where get_content would answer NotFound.
Result<std::vector<chapter::ChapterContent>> get_companion_content(db::Connection& c,
                                                                   const std::string& user_id,
                                                                   const std::string& chapter_id,
                                                                   int64_t version, bool en) {
  auto rows = db::query_all(
      c, kCompanion,
      [](db::Row& r) {
        return chapter::ChapterContent{r.i64(0), r.text_or_empty(1), r.i64(2)};
      },
      user_id, chapter_id, version);
  if (!rows) return fail(internal(kCompanionFailed, en));
  return std::move(*rows);
}

// The id must belong to this user: a row with the same id under another author counts as absent.
Result<bool> content_exists(db::Connection& c, const std::string& user_id,
                            const std::string& content_id, bool en) {
  auto found = db::exists(c, kContentExists, content_id, user_id);
  if (!found) return fail(internal(kExistsFailed, en));
  return *found;
}

// An empty list means the book has no chapter for this user; a chapter without text still yields a
// row.
Result<std::vector<WholeChapterRow>> get_last_chapter(db::Connection& c, const std::string& user_id,
                                                      const std::string& book_id, bool en) {
  auto rows = db::query_all(
      c, kLastChapter,
      [](db::Row& r) {
        WholeChapterRow w;
        w.chapter_id = r.text(0);
        w.version = r.i64(1);
        w.content = r.text(2);
        // This is the count of the version row, whereas get_whole_chapter fills the same field
        // from the chapter row.
        w.words_count = r.i64(3);
        w.title = r.text(4);
        w.chapter_order = r.i64_or(5, 0);
        return w;
      },
      user_id, book_id);
  if (!rows) return fail(internal(kLastFailed, en));
  return std::move(*rows);
}

// A plain INSERT: it neither looks for nor updates an existing row. The content may be absent,
// which is how a NULL text enters the table, and sync_base is not set here.
Result<bool> insert_synced_content(db::Connection& c, const std::string& content_id,
                                   const std::string& chapter_id, const std::string& author_id,
                                   int64_t version, const std::optional<std::string>& content,
                                   int64_t words_count, int64_t time_on_it, int64_t last_update,
                                   bool en) {
  auto n = db::execute(c, kInsertSynced, content_id, chapter_id, author_id, version, content,
                       words_count, time_on_it, last_update);
  if (!n) return fail(internal(kInsertSyncedFailed, en));
  return *n > 0;
}

// Covers all of the user's books in one list. An absent sync_base is kept as absent, not as an
// empty digest.
Result<std::vector<SyncedContentRow>> get_synced_contents(db::Connection& c,
                                                          const std::string& user_id, bool en) {
  auto rows = db::query_all(
      c, kSyncedContents,
      [](db::Row& r) {
        return SyncedContentRow{r.text(0), r.text(1), r.i64(2), r.i64(3), r.opt_text(4)};
      },
      user_id);
  if (!rows) return fail(internal(kSyncedFailed, en));
  return std::move(*rows);
}

Result<std::optional<std::string>> get_content_by_id(db::Connection& c, const std::string& user_id,
                                                     const std::string& content_id, bool en) {
  auto rows = db::query_all(
      c, kContentById, [](db::Row& r) { return r.opt_text(0); }, user_id, content_id);
  if (!rows) return fail(internal(kSyncedFailed, en));
  // Success with no value, the same answer as for a row whose text is NULL; a caller cannot tell
  // the two cases apart from this result.
  if (rows->empty()) return std::optional<std::string>();
  return std::move(rows->front());
}

// A row with NULL text is a success with "", and only a missing row is NotFound.
Result<std::string> get_content(db::Connection& c, const std::string& user_id,
                                const std::string& chapter_id, int64_t version, bool en) {
  auto row = db::query_optional(
      c, kGetContent, [](db::Row& r) { return r.text_or_empty(0); }, user_id, chapter_id, version);
  if (!row) return fail(internal(kContentFailed, en));
  if (!*row) return fail(AppError::not_found(kNoVersion.str(en)));
  return std::move(**row);
}

// Loads every text of the book into memory at once; for_each_book_content reads the same statement
// row by row.
Result<std::vector<ChapterContentRow>> get_book_contents(db::Connection& c,
                                                         const std::string& user_id,
                                                         const std::string& book_id, bool en) {
  auto rows = db::query_all(c, kBookContents, read_content_row, user_id, book_id);
  if (!rows) return fail(internal(kBookContentsFailed, en));
  return std::move(*rows);
}

Status for_each_book_content(db::Connection& c, const std::string& user_id,
                             const std::string& book_id, bool en,
                             const std::function<Status(ChapterContentRow&&)>& fn) {
  // A failure of fn is the caller's own; only the read's failures take this message.
  std::optional<AppError> theirs;
  auto read = db::for_each_row(
      c, kBookContents,
      [&](db::Row& r) -> Status {
        ChapterContentRow row = read_content_row(r);
        // A row whose columns could not be read properly is not handed to fn.
        if (r.failed()) return {};
        if (auto done = fn(std::move(row)); !done) {
          // The real error is set aside here, and the blank one returned next serves only to stop
          // the read. If fn fails on the third row, its error waits in theirs until the read has
          // ended.
          theirs = std::move(done).error();
          return fail(AppError::internal(""));
        }
        return {};
      },
      user_id, book_id);
  // Must come before the test of read, which has failed too when fn stopped it; in the other order
  // fn's error would be lost behind the generic message.
  if (theirs) return fail(std::move(*theirs));
  if (!read) return fail(internal(kBookContentsFailed, en));
  return {};
}

// An aggregate without GROUP BY yields exactly one row even when nothing matches, so query_one
// suits it and a book without texts gives 0.
Result<int64_t> book_contents_bytes(db::Connection& c, const std::string& user_id,
                                    const std::string& book_id, bool en) {
  auto bytes = db::query_one(
      c, kBookContentsBytes, [](db::Row& r) { return r.i64(0); }, user_id, book_id);
  if (!bytes) return fail(internal(kBookContentsFailed, en));
  return *bytes;
}

// Selects by content id alone, like get_complete_content, so the size and the row refer to the
// same text.
Result<int64_t> content_bytes(db::Connection& c, const std::string& content_id, bool en) {
  auto bytes = db::query_one(
      c, kContentBytes, [](db::Row& r) { return r.i64(0); }, content_id);
  if (!bytes) return fail(internal(kCompleteFailed, en));
  return *bytes;
}

// The owner is not a filter but a column of the result, author_id.
Result<std::vector<ChapterContentRow>> get_complete_content(db::Connection& c,
                                                            const std::string& content_id,
                                                            bool en) {
  auto rows = db::query_all(c, kCompleteContent, read_content_row, content_id);
  if (!rows) return fail(internal(kCompleteFailed, en));
  return std::move(*rows);
}

}  // namespace pennox::domains::chapter_content::ChapterContentRepository
