/*
 * Reads and writes the rows a book synchronisation touches, from chapters and their contents to
 * notes and the AI guideline. Each function binds its arguments to an SQL constant and runs it
 * through write, check or a row query, which turn a database failure into an internal error in the
 * user's language. Every statement filters on the user id. Some updates overwrite whatever is
 * stored, others give way to a later row, so the caller's choice of function decides who wins.
 * Texts and hashes are stored as they are passed in, and no transaction is opened here.
 */
#include "domains/book_sync/repo.h"

#include "helpers/messages.h"

namespace pennox::domains::book_sync::BookSyncRepository {

namespace {

constexpr Msg kChapterUpdateFailed{"Impossible de mettre à jour le chapitre.",
                                   "Unable to update chapter."};
constexpr Msg kActCheckFailed{"Impossible de vérifier l'existence du résumé de l'acte.",
                              "Unable to check act summary existence."};
constexpr Msg kActUpdateFailed{"Impossible de mettre à jour le résumé de l'acte.",
                               "Unable to update act summary."};
constexpr Msg kPlotPointUpdateFailed{"Impossible de mettre à jour le point d'intrigue.",
                                     "Unable to update plot point."};
// Also reported when reading contents or checking a version fails, so this message alone does not
// tell which statement went wrong.
constexpr Msg kContentUpdateFailed{"Impossible de mettre à jour le contenu du chapitre.",
                                   "Unable to update chapter content."};
constexpr Msg kInfoUpdateFailed{"Impossible de mettre à jour les informations du chapitre.",
                                "Unable to update chapter information."};
constexpr Msg kWorldElementUpdateFailed{"Impossible de mettre à jour l'élément du monde.",
                                        "Unable to update world element."};
constexpr Msg kAiGuidelineFailed{"Impossible d'insérer la ligne directrice IA.",
                                 "Unable to insert AI guideline."};

// The placeholders of each statement are numbered in the order the arguments are passed. Most
// arguments are strings, so a swapped pair would compile and write to the wrong column or row:
// change the SQL and its call together.
constexpr std::string_view kUpdateChapter =
    "UPDATE book_chapters SET title=?1, hashed_title=?2, words_count=?3, chapter_order=?4, "
    "last_update=?5 WHERE author_id=?6 AND chapter_id=?7";
constexpr std::string_view kActIdExists =
    "SELECT 1 FROM book_act_summaries WHERE user_id=?1 AND act_sum_id=?2";
// Has no condition on last_update: a row found by its id is overwritten even when the stored one
// is later, unlike the update by index below.
constexpr std::string_view kUpdateActById =
    "UPDATE book_act_summaries SET act_index=?1, summary=?2, last_update=?3 "
    "WHERE user_id=?4 AND act_sum_id=?5";
// A row that two machines first wrote under different ids: the later one (the greater id on a
// tie) is kept on every side, so the copies settle on one id instead of trading theirs.
constexpr std::string_view kUpdateActByIndex =
    "UPDATE book_act_summaries SET act_sum_id=?1, summary=?2, last_update=?3 "
    "WHERE user_id=?4 AND book_id=?5 AND act_index=?6 "
    "AND (last_update < ?3 OR (last_update = ?3 AND act_sum_id < ?1))";
// The book id is part of the condition, so a plot point stored under another book is left alone
// and the update counts as having found nothing.
constexpr std::string_view kUpdatePlotPoint =
    "UPDATE book_plot_points SET title=?1, hashed_title=?2, summary=?3, linked_incident_id=?4, "
    "last_update=?5 WHERE author_id=?6 AND book_id=?7 AND plot_point_id=?8";
// The id is the key here, so chapter and version are ordinary values: a content can move to
// another chapter or version and keep its id.
constexpr std::string_view kUpdateContentById =
    "UPDATE book_chapter_content SET chapter_id=?1, version=?2, content=?3, words_count=?4, "
    "time_on_it=?5, last_update=?6 WHERE author_id=?7 AND content_id=?8";
// Follows the same rule as the act summary by index, with chapter and version as the key. With ids
// "a" and "b" both dated 100, the side holding "a" takes "b" and the side holding "b" refuses "a",
// so both end on "b".
constexpr std::string_view kUpdateContentByVersion =
    "UPDATE book_chapter_content SET content_id=?1, content=?2, words_count=?3, time_on_it=?4, "
    "last_update=?5 WHERE author_id=?6 AND chapter_id=?7 AND version=?8 "
    "AND (last_update < ?5 OR (last_update = ?5 AND content_id < ?1))";
// Lets update_content_by_version tell a stored row that was kept from one that does not exist.
constexpr std::string_view kContentVersionExists =
    "SELECT 1 FROM book_chapter_content WHERE author_id=?1 AND chapter_id=?2 AND version=?3";
constexpr std::string_view kInfoIdExists =
    "SELECT 1 FROM book_chapter_infos WHERE author_id=?1 AND chapter_info_id=?2";
constexpr std::string_view kUpdateInfo =
    "UPDATE book_chapter_infos SET chapter_id=?1, act_id=?2, incident_id=?3, plot_point_id=?4, "
    "book_id=?5, summary=?6, goal=?7, last_update=?8 WHERE author_id=?9 AND chapter_info_id=?10";
// Leaves one info per chapter. For infos a, b and c dated 5, 9 and 9, the subquery picks c: the
// date decides first, then the greater id, so every machine holding the same rows keeps the same
// one.
constexpr std::string_view kKeepLatestInfo =
    "DELETE FROM book_chapter_infos WHERE author_id=?1 AND chapter_id=?2 AND chapter_info_id <> "
    "(SELECT chapter_info_id FROM book_chapter_infos WHERE author_id=?1 AND chapter_id=?2 "
    "ORDER BY last_update DESC, chapter_info_id DESC LIMIT 1)";
constexpr std::string_view kUpdateWorldElement =
    "UPDATE book_world_elements SET element_type=?1, name=?2, original_name=?3, description=?4, "
    "last_update=?5 WHERE user_id=?6 AND element_id=?7";
// A received note takes its sender's owner (a note moved between a book and its series moves on
// every side), unless the stored row is the later one: an older copy never moves it back.
constexpr std::string_view kUpdateReceivedNote =
    "UPDATE notes SET owner_type=?1, owner_id=?2, title=?3, title_hash=?4, content=?5, tags=?6, "
    "last_update=?7 WHERE note_id=?8 AND user_id=?9 AND (last_update IS NULL OR last_update <= ?7)";
constexpr Msg kNoteUpdateFailed{"Impossible de mettre à jour la note.", "Unable to update note."};
// Found by user and book, not by an id of its own, so there is no second id to reconcile as there
// is for act summaries and contents.
constexpr std::string_view kUpdateAiGuideline =
    "UPDATE book_ai_guide_line SET global_resume=?1, themes=?2, verbe_tense=?3, "
    "narrative_type=?4, langue=?5, dialogue_type=?6, tone=?7, atmosphere=?8, current_resume=?9, "
    "last_update=?10 WHERE user_id=?11 AND book_id=?12";

// Ends in an open AND that one of the three conditions below completes; they start at ?2 because
// ?1 is taken by the author. The column order is what read_stored_content relies on.
constexpr std::string_view kStoredContentColumns =
    "SELECT content_id, content, words_count, time_on_it, last_update, sync_base, version FROM "
    "book_chapter_content WHERE author_id=?1 AND ";
constexpr std::string_view kContentsOfChapter = "chapter_id=?2 ORDER BY version";
constexpr std::string_view kContentById = "content_id=?2";
constexpr std::string_view kContentByVersion = "chapter_id=?2 AND version=?3";
// Finds the row by its stored id (?9) and may give it a new one (?1), which the update by id
// cannot do. There is no date condition: the caller has already decided what the row is to hold.
constexpr std::string_view kReplaceContent =
    "UPDATE book_chapter_content SET content_id=?1, chapter_id=?2, version=?3, content=?4, "
    "words_count=?5, time_on_it=?6, last_update=?7 WHERE author_id=?8 AND content_id=?9";
// Touches neither the text nor last_update, so recording a base does not make the row look newly
// edited.
constexpr std::string_view kSetContentBase =
    "UPDATE book_chapter_content SET sync_base=?1 WHERE author_id=?2 AND content_id=?3";
constexpr std::string_view kStoredNote =
    "SELECT owner_type, owner_id, title, content, tags, last_update, sync_base FROM notes "
    "WHERE user_id=?1 AND note_id=?2";
// The unguarded counterpart of the received-note update: it writes even over a later row, so the
// decision belongs to the caller.
constexpr std::string_view kReplaceNote =
    "UPDATE notes SET owner_type=?1, owner_id=?2, title=?3, title_hash=?4, content=?5, tags=?6, "
    "last_update=?7 WHERE note_id=?8 AND user_id=?9";
constexpr std::string_view kSetNoteBase =
    "UPDATE notes SET sync_base=?1 WHERE user_id=?2 AND note_id=?3";
// A base of an earlier data generation: kept, marked stale ("~" before the digest), so that it no
// longer equals any text's digest.
constexpr std::string_view kStaleContentBases =
    "UPDATE book_chapter_content SET sync_base='~' || sync_base WHERE author_id=?1 AND "
    "sync_base IS NOT NULL AND substr(sync_base, 1, 1) <> '~'";
// The test on the first character makes a second run harmless: "abc" becomes "~abc" and stays so,
// while a note without a base keeps none.
constexpr std::string_view kStaleNoteBases =
    "UPDATE notes SET sync_base='~' || sync_base WHERE user_id=?1 AND sync_base IS NOT NULL AND "
    "substr(sync_base, 1, 1) <> '~'";
// The third column is the highest chapter_order in the chapter's book, not the order of the
// chapter itself: with orders 1, 2 and 5, asking for any of the three gives 5.
constexpr std::string_view kChapterPlace =
    "SELECT ch.book_id, ch.title, (SELECT COALESCE(MAX(o.chapter_order), 0) FROM book_chapters o "
    "WHERE o.author_id=?1 AND o.book_id=ch.book_id) FROM book_chapters ch "
    "WHERE ch.author_id=?1 AND ch.chapter_id=?2";
constexpr Msg kChapterReadFailed{"Impossible de récupérer le chapitre.", "Unable to retrieve chapter."};
constexpr Msg kNoteReadFailed{"Impossible de récupérer la note.", "Unable to retrieve note."};

// Reads by position, in the order of kStoredContentColumns. Missing counts and dates become 0, so
// an undated row compares as the oldest, while the content and the base stay optional so that a
// missing one differs from an empty one.
StoredContent read_stored_content(db::Row& r) {
  return StoredContent{r.text(0),     r.opt_text(1), r.opt_i64(2).value_or(0), r.opt_i64(3).value_or(0),
                       r.opt_i64(4).value_or(0), r.opt_text(5), r.i64(6)};
}

// Runs one modifying statement and tells whether it touched a row. Zero rows is a plain false and
// not an error, which is how callers learn that an id is unknown or that a date condition held the
// update back.
template <class... A>
Result<bool> write(db::Connection& c, std::string_view sql, const Msg& msg, bool en,
                   const A&... args) {
  auto n = db::execute(c, sql, args...);
  // The database's own error is dropped here; only the translated message goes up.
  if (!n) return fail(AppError::internal(msg.str(en)));
  return *n > 0;
}

// The reading counterpart of write: false means that no row matched, while a failed query is an
// error, so the two cannot be confused.
template <class... A>
Result<bool> check(db::Connection& c, std::string_view sql, const Msg& msg, bool en,
                   const A&... args) {
  auto r = db::exists(c, sql, args...);
  if (!r) return fail(AppError::internal(msg.str(en)));
  return *r;
}

}  // namespace

// Looks for the content by its id first, then by chapter and version, since two machines may have
// created the same version under different ids. An empty optional means neither lookup matched.
Result<std::optional<StoredContent>> find_content(db::Connection& c, const std::string& user_id,
                                                  const std::string& content_id,
                                                  const std::string& chapter_id, int64_t version,
                                                  bool en) {
  auto by_id = db::query_optional(c, std::string(kStoredContentColumns) + std::string(kContentById),
                                  read_stored_content, user_id, content_id);
  if (!by_id) return fail(AppError::internal(kContentUpdateFailed.str(en)));
  // A match by id wins even if that row now sits in another chapter or version, so the caller
  // cannot assume that the row has the place it asked for.
  if (*by_id) return std::move(*by_id);
  auto by_version =
      db::query_optional(c, std::string(kStoredContentColumns) + std::string(kContentByVersion),
                         read_stored_content, user_id, chapter_id, version);
  if (!by_version) return fail(AppError::internal(kContentUpdateFailed.str(en)));
  return std::move(*by_version);
}

// Ordered by version; a chapter without contents gives an empty vector, not an error.
Result<std::vector<StoredContent>> chapter_contents(db::Connection& c, const std::string& user_id,
                                                    const std::string& chapter_id, bool en) {
  auto rows = db::query_all(c, std::string(kStoredContentColumns) + std::string(kContentsOfChapter),
                            read_stored_content, user_id, chapter_id);
  if (!rows) return fail(AppError::internal(kContentUpdateFailed.str(en)));
  return std::move(*rows);
}

// Overwrites the row stored under stored_id and renames it to content_id. When find_content
// matched by version, the two differ, and stored_id must be the id that was read; passing the
// incoming one would match nothing and return false.
Result<bool> replace_content(db::Connection& c, const std::string& user_id,
                             const std::string& stored_id, const std::string& content_id,
                             const std::string& chapter_id, int64_t version,
                             const std::optional<std::string>& content, int64_t words_count,
                             int64_t time_on_it, int64_t last_update, bool en) {
  return write(c, kReplaceContent, kContentUpdateFailed, en, content_id, chapter_id, version,
               content, words_count, time_on_it, last_update, user_id, stored_id);
}

// Looks the row up by its current id, so after a replace_content that renamed it, the new id is
// the one to pass.
Result<bool> set_content_base(db::Connection& c, const std::string& user_id,
                              const std::string& content_id, const std::string& digest, bool en) {
  return write(c, kSetContentBase, kContentUpdateFailed, en, digest, user_id, content_id);
}

Result<std::optional<StoredNote>> find_note(db::Connection& c, const std::string& user_id,
                                            const std::string& note_id, bool en) {
  auto row = db::query_optional(
      c, kStoredNote,
      [](db::Row& r) {
        // The order follows the columns of kStoredNote. A note without a date gets 0 and so counts
        // as older than any dated one.
        return StoredNote{r.text(0),     r.text(1),     r.text(2),
                          r.opt_text(3), r.opt_text(4), r.opt_i64(5).value_or(0),
                          r.opt_text(6)};
      },
      user_id, note_id);
  if (!row) return fail(AppError::internal(kNoteReadFailed.str(en)));
  return std::move(*row);
}

Result<bool> replace_note(db::Connection& c, const std::string& user_id,
                          const std::string& note_id, const std::string& owner_type,
                          const std::string& owner_id, const std::string& title,
                          const std::string& title_hash, const Opt& content, const Opt& tags,
                          int64_t last_update, bool en) {
  // The note id is bound before the user id here, the reverse of set_note_base; both are strings,
  // so the compiler would not notice a swap.
  return write(c, kReplaceNote, kNoteUpdateFailed, en, owner_type, owner_id, title, title_hash,
               content, tags, last_update, note_id, user_id);
}

Result<bool> set_note_base(db::Connection& c, const std::string& user_id,
                           const std::string& note_id, const std::string& digest, bool en) {
  return write(c, kSetNoteBase, kNoteUpdateFailed, en, digest, user_id, note_id);
}

// Applies to all of the user's contents and notes, whatever their book. The two updates are
// separate statements, so a caller that needs both or neither has to hold a transaction around the
// call.
Result<bool> mark_bases_stale(db::Connection& c, const std::string& user_id, bool en) {
  // TRY passes an error up, and the row flag is ignored: having no base to mark is a normal
  // outcome.
  TRY(write(c, kStaleContentBases, kContentUpdateFailed, en, user_id));
  TRY(write(c, kStaleNoteBases, kNoteUpdateFailed, en, user_id));
  return true;
}

// An empty optional means that the user has no such chapter, which is distinct from a failed read.
Result<std::optional<ChapterPlace>> chapter_place(db::Connection& c, const std::string& user_id,
                                                  const std::string& chapter_id, bool en) {
  auto row = db::query_optional(
      c, kChapterPlace,
      [](db::Row& r) { return ChapterPlace{r.text(0), r.text(1), r.opt_i64(2).value_or(0)}; },
      user_id, chapter_id);
  if (!row) return fail(AppError::internal(kChapterReadFailed.str(en)));
  return std::move(*row);
}

// False means that no chapter with this id belongs to the user. The stored date is not compared,
// so an older copy would overwrite a later one.
Result<bool> update_chapter(db::Connection& c, const std::string& user_id,
                            const std::string& chapter_id, const std::string& title,
                            const std::string& hashed_title, std::optional<int64_t> words_count,
                            int64_t chapter_order, int64_t last_update, bool en) {
  return write(c, kUpdateChapter, kChapterUpdateFailed, en, title, hashed_title, words_count,
               chapter_order, last_update, user_id, chapter_id);
}

Result<bool> act_summary_id_exists(db::Connection& c, const std::string& user_id,
                                   const std::string& act_sum_id, bool en) {
  return check(c, kActIdExists, kActCheckFailed, en, user_id, act_sum_id);
}

Result<bool> update_act_summary_by_id(db::Connection& c, const std::string& user_id,
                                      const std::string& act_sum_id, int64_t act_index,
                                      const std::optional<std::string>& summary, int64_t last_update, bool en) {
  return write(c, kUpdateActById, kActUpdateFailed, en, act_index, summary, last_update, user_id,
               act_sum_id);
}

// Success is always true, whether the row was replaced, kept or absent, so the caller cannot learn
// from it that the act has no summary. With "s1" stored at 50, an incoming "s9" dated 40 changes
// nothing, while one dated 50 replaces it because its id is greater.
Result<bool> update_act_summary_by_index(db::Connection& c, const std::string& user_id,
                                         const std::string& book_id, int64_t act_index,
                                         const std::string& act_sum_id, const std::optional<std::string>& summary,
                                         int64_t last_update, bool en) {
  TRY(write(c, kUpdateActByIndex, kActUpdateFailed, en, act_sum_id, summary, last_update,
            user_id, book_id, act_index));
  return true;
}

Result<bool> update_plot_point(db::Connection& c, const std::string& user_id,
                               const std::string& book_id, const std::string& plot_point_id,
                               const std::string& title, const std::string& hashed_title,
                               const std::optional<std::string>& summary, const Opt& linked_incident_id,
                               int64_t last_update, bool en) {
  return write(c, kUpdatePlotPoint, kPlotPointUpdateFailed, en, title, hashed_title, summary,
               linked_incident_id, last_update, user_id, book_id, plot_point_id);
}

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
  // False has two causes here: the stored row is the later one, or there is none. The check that
  // follows separates them, so the function returns true whenever the version exists and false
  // only when it is missing.
  if (TRY(write(c, kUpdateContentByVersion, kContentUpdateFailed, en, content_id, content,
                words_count, time_on_it, last_update, user_id, chapter_id, version)))
    return true;
  return check(c, kContentVersionExists, kContentUpdateFailed, en, user_id, chapter_id, version);
}

Result<bool> chapter_info_id_exists(db::Connection& c, const std::string& user_id,
                                    const std::string& chapter_info_id, bool en) {
  return check(c, kInfoIdExists, kInfoUpdateFailed, en, user_id, chapter_info_id);
}

// The ids and the date come from row, but summary and goal come from their own parameters, so a
// caller must pass the texts to store explicitly.
Result<bool> update_chapter_info(db::Connection& c, const std::string& user_id,
                                 const sync::BookChapterInfosTable& row, const std::optional<std::string>& summary,
                                 const std::optional<std::string>& goal, bool en) {
  return write(c, kUpdateInfo, kInfoUpdateFailed, en, row.chapter_id, row.act_id, row.incident_id,
               row.plot_point_id, row.book_id, summary, goal, row.last_update, user_id,
               row.chapter_info_id);
}

// Belongs after the chapter's infos have been written, so that the new ones take part in the
// choice. Running it again, or on a chapter with one info or none, deletes nothing.
Result<bool> keep_latest_chapter_info(db::Connection& c, const std::string& user_id,
                                      const std::string& chapter_id, bool en) {
  TRY(write(c, kKeepLatestInfo, kInfoUpdateFailed, en, user_id, chapter_id));
  return true;
}

Result<bool> update_world_element(db::Connection& c, const std::string& user_id,
                                  const std::string& element_id, int64_t element_type,
                                  const std::string& name, const std::string& original_name,
                                  const std::optional<std::string>& description, int64_t last_update, bool en) {
  return write(c, kUpdateWorldElement, kWorldElementUpdateFailed, en, element_type, name,
               original_name, description, last_update, user_id, element_id);
}

// Returns true even when the stored note was later or does not exist, so existence has to be
// checked separately. On equal dates the incoming copy wins: over a note dated 200, another dated
// 200 is written and one dated 150 is not.
Result<bool> update_received_note(db::Connection& c, const std::string& user_id,
                                  const std::string& note_id, const std::string& owner_type,
                                  const std::string& owner_id, const std::string& title,
                                  const std::string& title_hash, const Opt& content,
                                  const Opt& tags, int64_t last_update, bool en) {
  TRY(write(c, kUpdateReceivedNote, kNoteUpdateFailed, en, owner_type, owner_id, title,
            title_hash, content, tags, last_update, note_id, user_id));
  return true;
}

// Sets every listed column on each call, so an empty optional does not mean "keep the stored
// value"; the caller must pass the complete guideline.
Result<bool> update_ai_guideline(db::Connection& c, const std::string& user_id,
                                 const std::string& book_id, const Opt& global_resume,
                                 const Opt& themes, std::optional<int64_t> verbe_tense,
                                 std::optional<int64_t> narrative_type,
                                 std::optional<int64_t> langue,
                                 std::optional<int64_t> dialogue_type, const Opt& tone,
                                 const Opt& atmosphere, const Opt& current_resume,
                                 int64_t last_update, bool en) {
  return write(c, kUpdateAiGuideline, kAiGuidelineFailed, en, global_resume, themes, verbe_tense,
               narrative_type, langue, dialogue_type, tone, atmosphere, current_resume,
               last_update, user_id, book_id);
}

}  // namespace pennox::domains::book_sync::BookSyncRepository
