/*
 * Writes received book rows over the stored ones, one SQL statement per function, run through the
 * shared `write` and `check` helpers. Each statement also matches the user's id, so another
 * author's rows are left alone. The two exists functions tell a caller whether an update by id has
 * a row to meet. Only the act update by index and the pruning of chapter links look at times; the
 * other updates overwrite what is stored, older or newer.
 */
#include "sync/book_sync/repo.h"

#include "exchange/statements.h"
#include "helpers/messages.h"

namespace pennox::sync::book_sync::BookSyncRepository {

namespace {

constexpr Msg kChapterUpdateFailed{"Impossible de mettre à jour le chapitre.",
                                   "Unable to update chapter."};
constexpr Msg kActCheckFailed{"Impossible de vérifier l'existence du résumé de l'acte.",
                              "Unable to check act summary existence."};
constexpr Msg kActUpdateFailed{"Impossible de mettre à jour le résumé de l'acte.",
                               "Unable to update act summary."};
constexpr Msg kPlotPointUpdateFailed{"Impossible de mettre à jour le point d'intrigue.",
                                     "Unable to update plot point."};
constexpr Msg kInfoUpdateFailed{"Impossible de mettre à jour les informations du chapitre.",
                                "Unable to update chapter information."};
constexpr Msg kWorldElementUpdateFailed{"Impossible de mettre à jour l'élément du monde.",
                                        "Unable to update world element."};
constexpr Msg kAiGuidelineFailed{"Impossible d'insérer la ligne directrice IA.",
                                 "Unable to insert AI guideline."};

// The arguments given to `write` follow the parameter numbers, ?1 the title up to ?7 the chapter
// id, so a parameter added in the middle shifts the call in `update_chapter` too.
constexpr std::string_view kUpdateChapter =
    "UPDATE book_chapters SET title=?1, hashed_title=?2, words_count=?3, chapter_order=?4, "
    "last_update=?5 WHERE author_id=?6 AND chapter_id=?7";
constexpr std::string_view kActIdExists =
    "SELECT 1 FROM book_act_summaries WHERE user_id=?1 AND act_sum_id=?2";
constexpr std::string_view kUpdateActById =
    "UPDATE book_act_summaries SET act_index=?1, summary=?2, last_update=?3 "
    "WHERE user_id=?4 AND act_sum_id=?5";
// A row that two machines first wrote under different ids: the later one (the greater id on a
// tie) is kept on every side, so the copies settle on one id instead of trading theirs.
constexpr std::string_view kUpdateActByIndex =
    "UPDATE book_act_summaries SET act_sum_id=?1, summary=?2, last_update=?3 "
    "WHERE user_id=?4 AND book_id=?5 AND act_index=?6 "
    "AND (last_update < ?3 OR (last_update = ?3 AND act_sum_id < ?1))";
constexpr std::string_view kUpdatePlotPoint =
    "UPDATE book_plot_points SET title=?1, hashed_title=?2, summary=?3, linked_incident_id=?4, "
    "last_update=?5 WHERE author_id=?6 AND book_id=?7 AND plot_point_id=?8";
constexpr std::string_view kInfoIdExists =
    "SELECT 1 FROM book_chapter_infos WHERE author_id=?1 AND chapter_info_id=?2";
// The chapter id is written as well, so a link can move to another chapter, which may then hold
// two links until `keep_latest_chapter_info` runs.
constexpr std::string_view kUpdateInfo =
    "UPDATE book_chapter_infos SET chapter_id=?1, act_id=?2, incident_id=?3, plot_point_id=?4, "
    "book_id=?5, summary=?6, goal=?7, last_update=?8 WHERE author_id=?9 AND chapter_info_id=?10";
// The inner query picks the link to keep: of (a, 10), (b, 20) and (c, 20) it picks c, and the
// other two go. For a chapter without links it gives NULL and nothing is deleted.
// `get_synced_books` picks by the same order, time and then id, so the link kept is the one its
// summary names.
constexpr std::string_view kKeepLatestInfo =
    "DELETE FROM book_chapter_infos WHERE author_id=?1 AND chapter_id=?2 AND chapter_info_id <> "
    "(SELECT chapter_info_id FROM book_chapter_infos WHERE author_id=?1 AND chapter_id=?2 "
    "ORDER BY last_update DESC, chapter_info_id DESC LIMIT 1)";
constexpr std::string_view kUpdateWorldElement =
    "UPDATE book_world_elements SET element_type=?1, name=?2, original_name=?3, description=?4, "
    "last_update=?5 WHERE user_id=?6 AND element_id=?7";
constexpr std::string_view kUpdateAiGuideline =
    "UPDATE book_ai_guide_line SET global_resume=?1, themes=?2, verbe_tense=?3, "
    "narrative_type=?4, langue=?5, dialogue_type=?6, tone=?7, atmosphere=?8, current_resume=?9, "
    "last_update=?10 WHERE user_id=?11 AND book_id=?12";

using exchange::statements::check;
using exchange::statements::write;

}  // namespace

// An absent word count is written as NULL over the stored one. Nothing here derives `hashed_title`
// from `title`, so the caller must pass two values that belong together.
Result<bool> update_chapter(db::Connection& c, const std::string& user_id,
                            const std::string& chapter_id, const std::string& title,
                            const std::string& hashed_title, std::optional<int64_t> words_count,
                            int64_t chapter_order, int64_t last_update, bool en) {
  return write(c, kUpdateChapter, kChapterUpdateFailed, en, title, hashed_title, words_count,
               chapter_order, last_update, user_id, chapter_id);
}

// Looks among all the user's acts, whatever their book or index. On false the act may still be
// stored under another id, which `update_act_summary_by_index` can meet.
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

// With "a" stored at time 50, a received "b" at 50 replaces both id and summary; a machine that
// holds "b" and receives "a" at 50 changes nothing, so both end on "b". A row received with time
// 49 loses to 50 whatever its id.
Result<bool> update_act_summary_by_index(db::Connection& c, const std::string& user_id,
                                         const std::string& book_id, int64_t act_index,
                                         const std::string& act_sum_id, const std::optional<std::string>& summary,
                                         int64_t last_update, bool en) {
  TRY(write(c, kUpdateActByIndex, kActUpdateFailed, en, act_sum_id, summary, last_update,
            user_id, book_id, act_index));
  // Keeping a later stored row is a normal outcome here, whereas a false answer makes
  // `sync_book_to_client` undo the whole book. True says that the statement ran, not that a row
  // was changed.
  return true;
}

Result<bool> update_plot_point(db::Connection& c, const std::string& user_id,
                               const std::string& book_id, const std::string& plot_point_id,
                               const std::string& title, const std::string& hashed_title,
                               const std::optional<std::string>& summary, const Opt& linked_incident_id,
                               int64_t last_update, bool en) {
  // An absent incident id is bound as NULL, which clears a link stored before.
  return write(c, kUpdatePlotPoint, kPlotPointUpdateFailed, en, title, hashed_title, summary,
               linked_incident_id, last_update, user_id, book_id, plot_point_id);
}

Result<bool> chapter_info_id_exists(db::Connection& c, const std::string& user_id,
                                    const std::string& chapter_info_id, bool en) {
  return check(c, kInfoIdExists, kInfoUpdateFailed, en, user_id, chapter_info_id);
}

Result<bool> update_chapter_info(db::Connection& c, const std::string& user_id,
                                 const exchange::BookChapterInfosTable& row,
                                 const std::optional<std::string>& summary,
                                 const std::optional<std::string>& goal, bool en) {
  // Summary and goal come from the parameters, already encrypted by the caller; the other columns
  // are taken from the record as they stand.
  return write(c, kUpdateInfo, kInfoUpdateFailed, en, row.chapter_id, row.act_id, row.incident_id,
               row.plot_point_id, row.book_id, summary, goal, row.last_update, user_id,
               row.chapter_info_id);
}

// Must run after the received link is written: run before, it could not weigh that link, and the
// chapter could be left with two.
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

Result<bool> update_ai_guideline(db::Connection& c, const std::string& user_id,
                                 const std::string& book_id, const Opt& global_resume,
                                 const Opt& themes, std::optional<int64_t> verbe_tense,
                                 std::optional<int64_t> narrative_type,
                                 std::optional<int64_t> langue,
                                 std::optional<int64_t> dialogue_type, const Opt& tone,
                                 const Opt& atmosphere, const Opt& current_resume,
                                 int64_t last_update, bool en) {
  // An absent value is bound as NULL and wipes the stored one, so the caller passes the whole
  // guideline and not only what changed.
  return write(c, kUpdateAiGuideline, kAiGuidelineFailed, en, global_resume, themes, verbe_tense,
               narrative_type, langue, dialogue_type, tone, atmosphere, current_resume,
               last_update, user_id, book_id);
}

}  // namespace pennox::sync::book_sync::BookSyncRepository
