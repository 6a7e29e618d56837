// ChapterRepository: the statements on book_chapter_infos, the links that place a chapter under
// an act, an incident or a plot point.
#include <cstdio>

#include "domains/chapter/repo.h"
#include "helpers/messages.h"
#include "helpers/time_util.h"

namespace pennox::domains::chapter::ChapterRepository {

namespace {

// The inner join drops a link whose chapter row is absent, so title always comes from a real
// chapter. There is no ORDER BY: a caller that needs the chapters in order must sort by
// chapter_order.
constexpr std::string_view kChaptersForActs =
    "SELECT ci.chapter_info_id AS chapter_info_id, ci.chapter_id AS chapter_id, chapter.title, "
    "chapter.chapter_order, ci.act_id, ci.incident_id AS incident_id, ci.plot_point_id AS "
    "plot_point_id, ci.summary, ci.goal FROM book_chapter_infos AS ci INNER JOIN book_chapters AS "
    "chapter ON chapter.chapter_id = ci.chapter_id WHERE ci.book_id = ?1 AND ci.author_id = ?2";
// Beware of the alias: "chapter" is the link table here, not book_chapters, so chapter_summary and
// chapter_goal are the link's own texts. The left joins keep a link that has no incident, no plot
// point or no act summary. The act summary is matched on the book as well as the act index,
// because the same index can occur in several books.
constexpr std::string_view kChapterStory =
    "SELECT chapter_info_id, chapter.act_id, act_sum.summary, chapter.summary AS chapter_summary, "
    "chapter.goal AS chapter_goal, chapter.incident_id, incident.title AS incident_title, "
    "incident.summary AS incident_summary, chapter.plot_point_id, plot.title AS plot_title, "
    "plot.summary AS plot_summary FROM book_chapter_infos AS chapter LEFT JOIN book_incidents AS "
    "incident ON chapter.incident_id=incident.incident_id LEFT JOIN book_plot_points AS plot ON "
    "chapter.plot_point_id=plot.plot_point_id LEFT JOIN book_act_summaries AS act_sum ON "
    "chapter.act_id=act_sum.act_index AND chapter.book_id=act_sum.book_id WHERE "
    "chapter.chapter_id=?1 AND chapter.author_id=?2";
// IS, not =, compares the two optional ids, since in SQL NULL = NULL is not true. With =, a
// chapter placed directly under act 2 (both ids NULL) would never be found again, and the same
// link could be added twice.
constexpr std::string_view kLinkExists =
    "SELECT chapter_info_id FROM book_chapter_infos WHERE chapter_id=?1 AND act_id=?2 AND "
    "book_id=?3 AND plot_point_id IS ?4 AND incident_id IS ?5 AND author_id=?6";
// Here the incident (?6) comes before the plot point (?7), the reverse of kLinkExists, so the two
// calls in link_chapter bind them in different orders.
constexpr std::string_view kInsertLink =
    "INSERT INTO book_chapter_infos (chapter_info_id, chapter_id, act_id, book_id, author_id, "
    "incident_id, plot_point_id, summary, goal, last_update) VALUES "
    "(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10)";

// The four shapes of the link update: incident given or not, plot point given or not. The
// parameters are numbered in the order their values are bound.
constexpr std::string_view kUpdateInfoBoth =
    "UPDATE book_chapter_infos SET summary=?1,goal=?2,last_update=?3 WHERE chapter_id = ?4 AND "
    "act_id = ?5 AND book_id = ?6 AND incident_id=?7 AND plot_point_id=?8 AND author_id=?9";
// The missing plot point takes no parameter, so author_id moves from ?9 to ?8. The IS NULL test
// keeps the update off links that have the same incident and also a plot point.
constexpr std::string_view kUpdateInfoIncident =
    "UPDATE book_chapter_infos SET summary=?1,goal=?2,last_update=?3 WHERE chapter_id = ?4 AND "
    "act_id = ?5 AND book_id = ?6 AND incident_id=?7 AND plot_point_id IS NULL AND author_id=?8";
// The mirror case: ?7 is now the plot point, where kUpdateInfoIncident has the incident.
constexpr std::string_view kUpdateInfoPlotPoint =
    "UPDATE book_chapter_infos SET summary=?1,goal=?2,last_update=?3 WHERE chapter_id = ?4 AND "
    "act_id = ?5 AND book_id = ?6 AND incident_id IS NULL AND plot_point_id=?7 AND author_id=?8";
// Reaches only the link placed directly under the act. With neither id bound, author_id is ?7.
constexpr std::string_view kUpdateInfoNeither =
    "UPDATE book_chapter_infos SET summary=?1,goal=?2,last_update=?3 WHERE chapter_id = ?4 AND "
    "act_id = ?5 AND book_id = ?6 AND incident_id IS NULL AND plot_point_id IS NULL AND "
    "author_id=?7";

// The author is part of the condition, so another user's link id deletes nothing.
constexpr std::string_view kDeleteInfo =
    "DELETE FROM book_chapter_infos WHERE chapter_info_id=?1 AND author_id=?2";
constexpr std::string_view kSyncedInfos =
    "SELECT chapter_info_id, chapter_id, book_id, last_update FROM book_chapter_infos WHERE "
    "author_id = ?1";
// This column order is the one read_info_row reads by position. kCompleteInfo must list the same
// ten columns in the same order, so change all three together.
constexpr std::string_view kBookInfos =
    "SELECT chapter_info_id, chapter_id, act_id, incident_id, plot_point_id, book_id, author_id, "
    "summary, goal, last_update FROM book_chapter_infos WHERE author_id=?1 AND book_id=?2";
constexpr std::string_view kCompleteInfo =
    "SELECT chapter_info_id, chapter_id, act_id, incident_id, plot_point_id, book_id, author_id, "
    "summary, goal, last_update FROM book_chapter_infos WHERE chapter_info_id = ?1";
// Looks for the chapter's id, not a link's: one link of any kind is enough to find a row.
constexpr std::string_view kInfoExists =
    "SELECT 1 FROM book_chapter_infos WHERE chapter_id=?1 AND author_id=?2";
// Follows the column order of the two full reads above, not that of kInsertLink, which puts act,
// book and author before the incident and the plot point.
constexpr std::string_view kInsertSyncedInfo =
    "INSERT INTO book_chapter_infos (chapter_info_id, chapter_id, act_id, incident_id, "
    "plot_point_id, book_id, author_id, summary, goal, last_update) VALUES (?1, ?2, ?3, ?4, ?5, "
    "?6, ?7, ?8, ?9, ?10)";

// Each message holds its French text first and its English one second; the en flag picks between
// them in internal().
constexpr Msg kForActsFailed{"Impossible de récupérer les chapitres pour les actes.",
                             "Unable to retrieve chapters for acts."};
constexpr Msg kStoryFailed{"Impossible de récupérer l'histoire du chapitre.",
                           "Unable to retrieve chapter story."};
constexpr Msg kAlreadyLinked{"Le chapitre est déjà lié.", "Chapter is already linked."};
constexpr Msg kLinkCheckFailed{"Impossible de vérifier l'existence de l'information du chapitre.",
                               "Unable to verify chapter information existence."};
constexpr Msg kLinkFailed{"Impossible d'ajouter l'information du chapitre.",
                          "Unable to add chapter information."};
constexpr Msg kLinkNoRow{"Une erreur s'est produite pendant la liaison du chapitre.",
                         "Error linking chapter."};
constexpr Msg kUpdateInfoFailed{"Impossible de mettre à jour les informations du chapitre.",
                                "Unable to update chapter information."};
constexpr Msg kDeleteInfoFailed{"Impossible de supprimer les informations du chapitre.",
                                "Unable to delete chapter information."};
constexpr Msg kSyncedInfosFailed{"Impossible de récupérer les infos des chapitres synchronisés.",
                                 "Unable to retrieve synced chapter infos."};
constexpr Msg kBookInfosFailed{"Impossible de récupérer les infos des chapitres.",
                               "Unable to retrieve chapter infos."};
constexpr Msg kCompleteInfoFailed{"Impossible de récupérer les informations de chapitre complètes.",
                                  "Unable to retrieve complete chapter info."};
constexpr Msg kInsertSyncedInfoFailed{"Impossible d'insérer les infos du chapitre.",
                                      "Unable to insert chapter info."};

// Only the message in the user's language goes into the error; the database's own error text is
// not passed on.
AppError internal(const Msg& m, bool en) {
  return AppError::internal(m.str(en));
}

// chapter_id, book_id and author_id are nullable columns that a received row may leave NULL.
exchange::BookChapterInfosTable read_info_row(db::Row& r) {
  // Reads by column number. Act, incident, plot point, summary and goal stay optional, so NULL is
  // kept apart from 0 or the empty text. The link id and last_update are read as always present.
  return exchange::BookChapterInfosTable{
      r.text(0),          r.text_or_empty(1), r.opt_i64(2),  r.opt_text(3), r.opt_text(4),
      r.text_or_empty(5), r.text_or_empty(6), r.opt_text(7), r.opt_text(8), r.i64(9)};
}

}  // namespace

Result<std::vector<ActChapter>> get_chapters_for_acts(db::Connection& c, const std::string& book_id,
                                                      const std::string& user_id, bool en) {
  // act_id, summary and goal may be NULL in a received link: they read as 0 and "".
  auto rows = db::query_all(
      c, kChaptersForActs,
      [](db::Row& r) {
        // The incident and the plot point stay optional here, since their absence tells where in
        // the act the link belongs.
        return ActChapter{r.text(0),      r.text(1),          r.text(2),
                          r.i64_or(3, 0), r.i64_or(4, 0),     r.opt_text(5),
                          r.opt_text(6),  r.text_or_empty(7), r.text_or_empty(8)};
      },
      book_id, user_id);
  // The lists in this file fail only when the query fails; a query that finds no row is a success
  // with an empty list.
  if (!rows) return fail(internal(kForActsFailed, en));
  return std::move(*rows);
}

// Gives one row per link, not per act: a chapter linked to act 1 directly and again through an
// incident gives two rows with act_id 1, each with its own chapter_summary and chapter_goal.
// Grouping them by act is left to the caller.
Result<std::vector<ChapterStoryRow>> get_chapter_story(db::Connection& c,
                                                       const std::string& user_id,
                                                       const std::string& chapter_id, bool en) {
  auto rows = db::query_all(
      c, kChapterStory,
      [](db::Row& r) {
        // An act_id of NULL reads as 0. All the joined texts are optional because the left joins
        // yield NULL where nothing matched.
        return ChapterStoryRow{r.text(0),     r.i64_or(1, 0), r.opt_text(2), r.opt_text(3),
                               r.opt_text(4), r.opt_text(5),  r.opt_text(6), r.opt_text(7),
                               r.opt_text(8), r.opt_text(9),  r.opt_text(10)};
      },
      chapter_id, user_id);
  if (!rows) return fail(internal(kStoryFailed, en));
  return std::move(*rows);
}

// Adds a link after checking that the same placement is not there yet. The same chapter may be
// linked many times, as long as the act, the incident or the plot point differs: act 1 with no
// incident and act 1 with an incident are two links.
Result<std::string> link_chapter(db::Connection& c, const std::string& chapter_info_id,
                                 const std::string& user_id, const std::string& chapter_id,
                                 int64_t act_id, const std::string& book_id,
                                 const std::optional<std::string>& plot_point_id,
                                 const std::optional<std::string>& incident_id, bool en) {
  auto linked =
      db::exists(c, kLinkExists, chapter_id, act_id, book_id, plot_point_id, incident_id, user_id);
  if (!linked) return fail(internal(kLinkCheckFailed, en));
  // A duplicate is reported as the same kind of error as a database failure; only the message
  // tells them apart.
  if (*linked) return fail(internal(kAlreadyLinked, en));
  // Summary and goal start as empty texts, not NULL, and get their content through
  // update_chapter_info. The link is stamped with the current time.
  auto n = db::execute(c, kInsertLink, chapter_info_id, chapter_id, act_id, book_id, user_id,
                       incident_id, plot_point_id, "", "", helpers::now_unix());
  if (!n) return fail(internal(kLinkFailed, en));
  if (*n == 0) return fail(internal(kLinkNoRow, en));
  return chapter_info_id;
}

// Finds the link by its place (chapter, act, book, incident, plot point) rather than by its id,
// and writes its texts with the caller's last_update. The answer is false when no link has that
// exact place; none is created.
Result<bool> update_chapter_info(db::Connection& c, const std::string& user_id,
                                 const std::string& chapter_id, int64_t act_id,
                                 const std::string& book_id,
                                 const std::optional<std::string>& incident_id,
                                 const std::optional<std::string>& plot_point_id,
                                 const std::string& summary, const std::optional<std::string>& goal,
                                 int64_t last_update, bool en) {
  // Only a starting value: exactly one branch below replaces it.
  Result<int64_t> n = 0;
  // The case with both ids must be tested first. Otherwise a link with an incident and a plot
  // point would fall into the incident branch, whose statement asks for plot_point_id IS NULL, and
  // no row would be updated.
  if (incident_id && plot_point_id)
    n = db::execute(c, kUpdateInfoBoth, summary, goal, last_update, chapter_id, act_id, book_id,
                    *incident_id, *plot_point_id, user_id);
  else if (incident_id)
    n = db::execute(c, kUpdateInfoIncident, summary, goal, last_update, chapter_id, act_id, book_id,
                    *incident_id, user_id);
  else if (plot_point_id)
    n = db::execute(c, kUpdateInfoPlotPoint, summary, goal, last_update, chapter_id, act_id,
                    book_id, *plot_point_id, user_id);
  else
    n = db::execute(c, kUpdateInfoNeither, summary, goal, last_update, chapter_id, act_id, book_id,
                    user_id);
  if (!n) return fail(internal(kUpdateInfoFailed, en));
  return *n > 0;
}

// False means that nothing matched: the link is already gone or belongs to another user. That is
// not an error.
Result<bool> delete_chapter_info(db::Connection& c, const std::string& user_id,
                                 const std::string& chapter_info_id, bool en) {
  auto n = db::execute(c, kDeleteInfo, chapter_info_id, user_id);
  if (!n) return fail(internal(kDeleteInfoFailed, en));
  return *n > 0;
}

Result<std::vector<SyncedChapterInfoRow>> get_synced_chapter_infos(db::Connection& c,
                                                                   const std::string& user_id,
                                                                   bool en) {
  auto rows = db::query_all(
      c, kSyncedInfos,
      [](db::Row& r) {
        // A missing chapter_id stays empty so that the caller can see it, while a missing book_id
        // reads as "".
        return SyncedChapterInfoRow{r.text(0), r.opt_text(1), r.text_or_empty(2), r.i64(3)};
      },
      user_id);
  if (!rows) return fail(internal(kSyncedInfosFailed, en));
  return std::move(*rows);
}

Result<std::vector<exchange::BookChapterInfosTable>> get_book_chapter_infos(db::Connection& c,
                                                                        const std::string& user_id,
                                                                        const std::string& book_id,
                                                                        bool en) {
  auto rows = db::query_all(c, kBookInfos, read_info_row, user_id, book_id);
  if (!rows) return fail(internal(kBookInfosFailed, en));
  return std::move(*rows);
}

// Answers a list although one id is asked for; an unknown id gives an empty list, not an error.
Result<std::vector<exchange::BookChapterInfosTable>> get_complete_chapter_info(
    db::Connection& c, const std::string& chapter_info_id, bool en) {
  auto rows = db::query_all(c, kCompleteInfo, read_info_row, chapter_info_id);
  if (!rows) return fail(internal(kCompleteInfoFailed, en));
  return std::move(*rows);
}

// Tells whether the user has at least one link for this chapter. The answer is a plain bool, so a
// database error also reads as false, and a caller cannot take false as proof that no link exists.
bool chapter_info_exists(db::Connection& c, const std::string& user_id,
                         const std::string& chapter_id) {
  auto st = c.prepare(kInfoExists);
  if (!st) {
    std::fprintf(stderr, "DB Error: %s\n", st.error().message().c_str());
    return false;
  }
  if (!st->bind_all(chapter_id, user_id)) return false;
  auto row = st->step();
  // The first test is that the step worked, the second that it found a row.
  return row && *row;
}

// Stores a link as received: the optional values stay NULL when empty, and last_update is the
// given one, not the current time as in link_chapter. There is no search for an equal link first.
Result<bool> insert_synced_chapter_info(
    db::Connection& c, const std::string& chapter_info_id, const std::string& chapter_id,
    std::optional<int64_t> act_id, const std::optional<std::string>& incident_id,
    const std::optional<std::string>& plot_point_id, const std::string& book_id,
    const std::string& author_id, const std::optional<std::string>& summary,
    const std::optional<std::string>& goal, int64_t last_update, bool en) {
  auto n = db::execute(c, kInsertSyncedInfo, chapter_info_id, chapter_id, act_id, incident_id,
                       plot_point_id, book_id, author_id, summary, goal, last_update);
  if (!n) return fail(internal(kInsertSyncedInfoFailed, en));
  return *n > 0;
}

}  // namespace pennox::domains::chapter::ChapterRepository
