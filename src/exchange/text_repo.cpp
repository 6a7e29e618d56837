/*
 * Binds values to fixed SQL statements that read and update chapter versions and notes, and turns
 * a failed statement into an error in the caller's language. Updates go through write and come
 * back as a bool telling whether a row was changed; reads map columns by position into the Stored
 * structs. Two families of updates differ in who judges the times: the update functions for a
 * version by number and for a received note compare them in SQL, while the replace functions
 * overwrite regardless. Each row also carries its base, its earlier bases and its typed-over
 * digests, which the base setters and keep_typed_over functions extend and lineage reads back.
 */
#include "exchange/text_repo.h"

#include <algorithm>

#include "helpers/crypto.h"
#include "helpers/messages.h"
#include "helpers/text.h"
#include "exchange/statements.h"

namespace pennox::exchange::TextRepository {

namespace {

// Also the message when reading chapter contents or their lineage fails, not only when writing
// them.
constexpr Msg kContentUpdateFailed{"Impossible de mettre à jour le contenu du chapitre.",
                                   "Unable to update chapter content."};
// Matched by id alone, with no comparison of times: the row takes the given chapter, version and
// text even if its own last_update is later.
constexpr std::string_view kUpdateContentById =
    "UPDATE book_chapter_content SET chapter_id=?1, version=?2, content=?3, words_count=?4, "
    "time_on_it=?5, last_update=?6 WHERE author_id=?7 AND content_id=?8";
// The last line lets the later row win, and on equal times the greater id, so two sides that
// exchange rows settle on the same one. With a stored row "b" at time 100, a received "c" at 100
// replaces it, while "a" at 100 or "z" at 99 changes nothing.
constexpr std::string_view kUpdateContentByVersion =
    "UPDATE book_chapter_content SET content_id=?1, content=?2, words_count=?3, time_on_it=?4, "
    "last_update=?5 WHERE author_id=?6 AND chapter_id=?7 AND version=?8 "
    "AND (last_update < ?5 OR (last_update = ?5 AND content_id < ?1))";
// Tells a stored version that was kept from one that does not exist, since the update above
// changes no row in either case.
constexpr std::string_view kContentVersionExists =
    "SELECT 1 FROM book_chapter_content WHERE author_id=?1 AND chapter_id=?2 AND version=?3";
// A received note takes its sender's owner (a note moved between a book and its series moves on
// every side), unless the stored row is the later one: an older copy never moves it back.
constexpr std::string_view kUpdateReceivedNote =
    "UPDATE notes SET owner_type=?1, owner_id=?2, title=?3, title_hash=?4, content=?5, tags=?6, "
    "last_update=?7 WHERE note_id=?8 AND user_id=?9 AND (last_update IS NULL OR last_update <= ?7)";
constexpr Msg kNoteUpdateFailed{"Impossible de mettre à jour la note.", "Unable to update note."};
// The column order is the one read_stored_content reads by index. The text ends in "AND ", so one
// of the three conditions below must be appended, and their numbering goes on from ?1, the user.
constexpr std::string_view kStoredContentColumns =
    "SELECT content_id, content, words_count, time_on_it, last_update, sync_base, version FROM "
    "book_chapter_content WHERE author_id=?1 AND ";
constexpr std::string_view kContentsOfChapter = "chapter_id=?2 ORDER BY version";
constexpr std::string_view kContentById = "content_id=?2";
constexpr std::string_view kContentByVersion = "chapter_id=?2 AND version=?3";
// ?9 finds the row by its stored id and ?1 gives it the received one; the two differ when the
// version was found by chapter and number.
constexpr std::string_view kReplaceContent =
    "UPDATE book_chapter_content SET content_id=?1, chapter_id=?2, version=?3, content=?4, "
    "words_count=?5, time_on_it=?6, last_update=?7 WHERE author_id=?8 AND content_id=?9";
// A new base pushes the one it replaces (its stale mark dropped) onto the earlier bases, the
// latest last, 16 of them kept (a digest is 16 characters).
#define PENNOX_EARLIER_BASES                                                                   \
  "sync_earlier_bases=CASE WHEN sync_base IS NULL OR ltrim(sync_base, '~')=?1 "                \
  "THEN sync_earlier_bases ELSE substr(COALESCE(sync_earlier_bases || ',', '') || "            \
  "ltrim(sync_base, '~'), -271) END, "
// SQLite evaluates the right-hand sides on the row as it was, so the CASE still sees the old
// sync_base although the same statement overwrites it. The 271 characters are 16 digests of 16
// plus 15 commas: a seventeenth makes 288, and the cut drops the first 17, the oldest digest with
// its comma.
constexpr std::string_view kSetContentBase =
    "UPDATE book_chapter_content SET " PENNOX_EARLIER_BASES
    "sync_base=?1 WHERE author_id=?2 AND content_id=?3";
// The order, earlier bases then typed-over texts, is the one lineage reads by index; the note
// statement further down must keep to it too.
constexpr std::string_view kContentEarlierBases =
    "SELECT sync_earlier_bases, sync_typed_over FROM book_chapter_content WHERE author_id=?1 AND "
    "content_id=?2";
// Before a text typed here is stored: the one it replaces, when this store digested it (it was
// listed since it was written, so it may have been sent) and it is not the base, joins the texts
// typed over, the latest last, 16 of them kept.
#define PENNOX_TYPED_OVER(table, kind, id)                                                     \
  "UPDATE " table " SET sync_typed_over=substr(COALESCE(sync_typed_over || ',', '') || "       \
  "(SELECT d.digest FROM sync_text_digests d WHERE d.kind='" kind "' AND d.text_id=" table     \
  "." id "), -271) WHERE EXISTS (SELECT 1 FROM sync_text_digests d WHERE d.kind='" kind "' "   \
  "AND d.text_id=" table "." id " AND (" table ".sync_base IS NULL OR "                        \
  "ltrim(" table ".sync_base, '~') <> d.digest)) AND "
// The macro ends in "AND ", so the condition here completes it. A row with no digest in
// sync_text_digests, or whose digest is its base even when marked stale, fails the EXISTS and
// stays unchanged.
constexpr std::string_view kTypedOverVersion =
    PENNOX_TYPED_OVER("book_chapter_content", "version", "content_id")
    "author_id=?1 AND chapter_id=?2 AND version=?3";
constexpr std::string_view kTypedOverNote =
    PENNOX_TYPED_OVER("notes", "note", "note_id") "user_id=?1 AND note_id=?2";
#undef PENNOX_TYPED_OVER
constexpr std::string_view kStoredNote =
    "SELECT owner_type, owner_id, title, content, tags, last_update, sync_base FROM notes "
    "WHERE user_id=?1 AND note_id=?2";
// Unlike kUpdateReceivedNote, this has no condition on last_update, so a later stored note is
// overwritten as well.
constexpr std::string_view kReplaceNote =
    "UPDATE notes SET owner_type=?1, owner_id=?2, title=?3, title_hash=?4, content=?5, tags=?6, "
    "last_update=?7 WHERE note_id=?8 AND user_id=?9";
// The macro and the assignment after it share ?1, the new digest, so the user and the note start
// at ?2.
constexpr std::string_view kSetNoteBase =
    "UPDATE notes SET " PENNOX_EARLIER_BASES "sync_base=?1 WHERE user_id=?2 AND note_id=?3";
#undef PENNOX_EARLIER_BASES
constexpr std::string_view kNoteEarlierBases =
    "SELECT sync_earlier_bases, sync_typed_over FROM notes WHERE user_id=?1 AND note_id=?2";
// A base of an earlier data generation: kept, marked stale ("~" before the digest), so that it no
// longer equals any text's digest.
constexpr std::string_view kStaleContentBases =
    "UPDATE book_chapter_content SET sync_base='~' || sync_base WHERE author_id=?1 AND "
    "sync_base IS NOT NULL AND substr(sync_base, 1, 1) <> '~'";
// The substr test keeps a second run from marking twice: "~ab" stays "~ab" rather than becoming
// "~~ab", and a NULL base stays NULL.
constexpr std::string_view kStaleNoteBases =
    "UPDATE notes SET sync_base='~' || sync_base WHERE user_id=?1 AND sync_base IS NOT NULL AND "
    "substr(sync_base, 1, 1) <> '~'";
// The subquery takes the greatest order among the chapters of the same book, this one included.
constexpr std::string_view kChapterPlace =
    "SELECT ch.book_id, ch.title, (SELECT COALESCE(MAX(o.chapter_order), 0) FROM book_chapters o "
    "WHERE o.author_id=?1 AND o.book_id=ch.book_id) FROM book_chapters ch "
    "WHERE ch.author_id=?1 AND ch.chapter_id=?2";
constexpr Msg kChapterReadFailed{"Impossible de récupérer le chapitre.", "Unable to retrieve chapter."};
constexpr Msg kNoteReadFailed{"Impossible de récupérer la note.", "Unable to retrieve note."};

// Indexes follow kStoredContentColumns. NULL counts and times become 0, while a NULL content or
// base stays absent, so a caller can tell "never exchanged" from any digest.
StoredContent read_stored_content(db::Row& r) {
  return StoredContent{r.text(0),     r.opt_text(1), r.opt_i64(2).value_or(0), r.opt_i64(3).value_or(0),
                       r.opt_i64(4).value_or(0), r.opt_text(5), r.i64(6)};
}

using statements::check;
using statements::write;

}  // namespace

// Two layers of answer: an error means the query failed, an empty optional that neither the id nor
// the chapter and version matched. The row returned may thus have another content_id than the one
// asked for.
Result<std::optional<StoredContent>> find_content(db::Connection& c, const std::string& user_id,
                                                  const std::string& content_id,
                                                  const std::string& chapter_id, int64_t version,
                                                  bool en) {
  auto by_id = db::query_optional(c, std::string(kStoredContentColumns) + std::string(kContentById),
                                  read_stored_content, user_id, content_id);
  if (!by_id) return fail(AppError::internal(kContentUpdateFailed.str(en)));
  // A match by id wins even if that row sits under another chapter or version number.
  if (*by_id) return std::move(*by_id);
  auto by_version =
      db::query_optional(c, std::string(kStoredContentColumns) + std::string(kContentByVersion),
                         read_stored_content, user_id, chapter_id, version);
  if (!by_version) return fail(AppError::internal(kContentUpdateFailed.str(en)));
  return std::move(*by_version);
}

Result<std::vector<StoredContent>> chapter_contents(db::Connection& c, const std::string& user_id,
                                                    const std::string& chapter_id, bool en) {
  auto rows = db::query_all(c, std::string(kStoredContentColumns) + std::string(kContentsOfChapter),
                            read_stored_content, user_id, chapter_id);
  if (!rows) return fail(AppError::internal(kContentUpdateFailed.str(en)));
  return std::move(*rows);
}

// Pass the content_id that find_content returned as stored_id: the row is looked up by it, then
// renamed to content_id.
Result<bool> replace_content(db::Connection& c, const std::string& user_id,
                             const std::string& stored_id, const std::string& content_id,
                             const std::string& chapter_id, int64_t version,
                             const std::optional<std::string>& content, int64_t words_count,
                             int64_t time_on_it, int64_t last_update, bool en) {
  return write(c, kReplaceContent, kContentUpdateFailed, en, content_id, chapter_id, version,
               content, words_count, time_on_it, last_update, user_id, stored_id);
}

// Setting the digest a row already has as its base adds nothing to the earlier bases, but clears a
// stale mark: "~ab" set to "ab" becomes "ab".
Result<bool> set_content_base(db::Connection& c, const std::string& user_id,
                              const std::string& content_id, const std::string& digest, bool en) {
  return write(c, kSetContentBase, kContentUpdateFailed, en, digest, user_id, content_id);
}

Result<std::optional<StoredNote>> find_note(db::Connection& c, const std::string& user_id,
                                            const std::string& note_id, bool en) {
  auto row = db::query_optional(
      c, kStoredNote,
      [](db::Row& r) {
        // Positions follow both the columns of kStoredNote and the member order of StoredNote, so
        // the three change together. A NULL last_update reads as 0.
        return StoredNote{r.text(0),     r.text(1),     r.text(2),
                          r.opt_text(3), r.opt_text(4), r.opt_i64(5).value_or(0),
                          r.opt_text(6)};
      },
      user_id, note_id);
  if (!row) return fail(AppError::internal(kNoteReadFailed.str(en)));
  return std::move(*row);
}

// The title and its hash are written side by side as given, so the caller must compute the hash
// from the same title.
Result<bool> replace_note(db::Connection& c, const std::string& user_id,
                          const std::string& note_id, const std::string& owner_type,
                          const std::string& owner_id, const std::string& title,
                          const std::string& title_hash, const Opt& content, const Opt& tags,
                          int64_t last_update, bool en) {
  return write(c, kReplaceNote, kNoteUpdateFailed, en, owner_type, owner_id, title, title_hash,
               content, tags, last_update, note_id, user_id);
}

Result<bool> set_note_base(db::Connection& c, const std::string& user_id,
                           const std::string& note_id, const std::string& digest, bool en) {
  return write(c, kSetNoteBase, kNoteUpdateFailed, en, digest, user_id, note_id);
}

namespace {
// Only whole digests go out: the service refuses a list holding anything else (a stored list
// cut by an older release, say), and the text would not sync.
std::vector<std::string> digests(const std::optional<std::string>& all) {
  std::vector<std::string> out;
  // A NULL column means nothing was kept yet and gives an empty list.
  if (!all) return out;
  for (auto& d : helpers::split_nonempty(*all, ','))
    if (helpers::is_text_digest(d)) out.push_back(std::move(d));
  // The latest stand last, so the surplus is erased from the front: two over the limit drops the
  // two oldest. It runs after the filter, so malformed pieces do not use up places.
  if (out.size() > helpers::kMaxLineageDigests)
    out.erase(out.begin(), out.end() - static_cast<std::ptrdiff_t>(helpers::kMaxLineageDigests));
  return out;
}
}  // namespace

// One reader serves both tables because the two statements select the same columns in the same
// order; of_note picks the statement and the message.
Result<Lineage> lineage(db::Connection& c, const std::string& user_id, bool of_note,
                        const std::string& id, bool en) {
  auto row = db::query_optional(
      c, of_note ? kNoteEarlierBases : kContentEarlierBases,
      [](db::Row& r) { return Lineage{digests(r.opt_text(0)), digests(r.opt_text(1))}; }, user_id, id);
  if (!row) return fail(AppError::internal((of_note ? kNoteReadFailed : kContentUpdateFailed).str(en)));
  // A text with no row answers an empty lineage, just like one that has no history yet.
  return row->value_or(Lineage{});
}

// Call it before storing the new text, while the row and its recorded digest still describe the
// one being replaced. Whether a row changed is dropped, since having nothing to keep is no
// failure.
Status keep_typed_over_version(db::Connection& c, const std::string& user_id,
                               const std::string& chapter_id, int64_t version, bool en) {
  TRY(write(c, kTypedOverVersion, kContentUpdateFailed, en, user_id, chapter_id, version));
  return {};
}

Status keep_typed_over_note(db::Connection& c, const std::string& user_id,
                            const std::string& note_id, bool en) {
  TRY(write(c, kTypedOverNote, kNoteUpdateFailed, en, user_id, note_id));
  return {};
}

// Answers true even when no base needed marking; only a failed statement gives an error, and then
// the notes are not reached if the chapter contents failed.
Result<bool> mark_bases_stale(db::Connection& c, const std::string& user_id, bool en) {
  TRY(write(c, kStaleContentBases, kContentUpdateFailed, en, user_id));
  TRY(write(c, kStaleNoteBases, kNoteUpdateFailed, en, user_id));
  return true;
}

Result<std::optional<ChapterPlace>> chapter_place(db::Connection& c, const std::string& user_id,
                                                  const std::string& chapter_id, bool en) {
  auto row = db::query_optional(
      c, kChapterPlace,
      [](db::Row& r) { return ChapterPlace{r.text(0), r.text(1), r.opt_i64(2).value_or(0)}; },
      user_id, chapter_id);
  if (!row) return fail(AppError::internal(kChapterReadFailed.str(en)));
  return std::move(*row);
}

// False means no row of this user has the id, which is the cue to try update_content_by_version.
Result<bool> update_content_by_id(db::Connection& c, const std::string& user_id,
                                  const std::string& content_id, const std::string& chapter_id,
                                  int64_t version, const std::optional<std::string>& content, int64_t words_count,
                                  int64_t time_on_it, int64_t last_update, bool en) {
  return write(c, kUpdateContentById, kContentUpdateFailed, en, chapter_id, version, content,
               words_count, time_on_it, last_update, user_id, content_id);
}

Result<bool> update_content_by_version(db::Connection& c, const std::string& user_id,
                                       const std::string& content_id,
                                       const std::string& chapter_id, int64_t version,
                                       const std::optional<std::string>& content, int64_t words_count,
                                       int64_t time_on_it, int64_t last_update, bool en) {
  // True here means the received row was the later one and has replaced the stored text and id.
  if (TRY(write(c, kUpdateContentByVersion, kContentUpdateFailed, en, content_id, content,
                words_count, time_on_it, last_update, user_id, chapter_id, version)))
    return true;
  // Reached when nothing was written. With a stored version at time 200 and a received one at 150,
  // the check finds the row and answers true, so the caller does not insert a second; false means
  // the chapter lacks that version.
  return check(c, kContentVersionExists, kContentUpdateFailed, en, user_id, chapter_id, version);
}

Result<bool> update_received_note(db::Connection& c, const std::string& user_id,
                                  const std::string& note_id, const std::string& owner_type,
                                  const std::string& owner_id, const std::string& title,
                                  const std::string& title_hash, const Opt& content,
                                  const Opt& tags, int64_t last_update, bool en) {
  // The bool is dropped, so a note kept because it is later, or one that is not stored, also
  // answers true. On equal times the received row is written, so receiving the same note twice
  // leaves the same result.
  TRY(write(c, kUpdateReceivedNote, kNoteUpdateFailed, en, owner_type, owner_id, title,
            title_hash, content, tags, last_update, note_id, user_id));
  return true;
}

}  // namespace pennox::exchange::TextRepository
