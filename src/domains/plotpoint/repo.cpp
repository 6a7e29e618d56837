/*
 * Runs the SQL for a book's plot points and turns each outcome into a Result with a message in the
 * user's language. Titles, their hashes and summaries are stored and returned exactly as handed
 * over, so preparing and decoding them is the caller's work. Ordinary creation and synchronisation
 * use separate inserts, because a synchronised row brings its summary and may lack an incident.
 * insert_plot_point does not look for an equal title itself; a caller that wants titles to be
 * unique within a book must ask title_taken first. Deletion goes through
 * deletions::delete_recorded, which ties the removal to its record.
 */
#include "domains/plotpoint/repo.h"

#include "deletions/repo.h"
#include "helpers/messages.h"

namespace pennox::domains::plotpoint::PlotPointRepository {

namespace {
constexpr std::string_view kExists =
    "SELECT 1 FROM book_plot_points WHERE author_id =?1 AND book_id =?2 AND plot_point_id =?3";
// Title and hash are set in the same statement so that they stay a pair. linked_incident_id is not
// listed, so editing a plot point keeps its incident link.
constexpr std::string_view kUpdate =
    "UPDATE book_plot_points SET title=?1, hashed_title=?2, summary=?3, last_update=?4 "
    "WHERE author_id=?5 AND book_id=?6 AND plot_point_id=?7";
// The column order is shared with kComplete and is what read_plot_point expects; changing it in
// one place means changing it in the three.
constexpr std::string_view kBookPlotPoints =
    "SELECT plot_point_id, title, hashed_title, summary, linked_incident_id, author_id, book_id, "
    "last_update FROM book_plot_points WHERE author_id=?1 AND book_id=?2";
// A plain INSERT, unlike the replacing one for note tags: a row that breaks a uniqueness
// constraint fails here, so existing plot points have to go through update_plot_point.
constexpr std::string_view kInsertSynced =
    "INSERT INTO book_plot_points (plot_point_id, title, hashed_title, summary, "
    "linked_incident_id, author_id, book_id, last_update) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";
constexpr std::string_view kSynced =
    "SELECT plot_point_id, book_id, title, last_update FROM book_plot_points WHERE author_id = ?1";
constexpr std::string_view kComplete =
    "SELECT plot_point_id, title, hashed_title, summary, linked_incident_id, author_id, book_id, "
    "last_update FROM book_plot_points WHERE plot_point_id = ?1";
constexpr std::string_view kDelete =
    "DELETE FROM book_plot_points WHERE author_id=?1 AND plot_point_id=?2";
constexpr std::string_view kStory =
    "SELECT plot_point_id, title, summary, linked_incident_id FROM book_plot_points "
    "WHERE author_id=?1 AND book_id=?2";
// Compares hashes, so a title can be looked up without decrypting the stored ones. This works as
// long as the caller hashes titles the same way on writing and on checking.
constexpr std::string_view kFindDuplicate =
    "SELECT plot_point_id FROM book_plot_points WHERE author_id=?1 AND book_id=?2 AND "
    "hashed_title=?3";
// The summary is not named, so the new row takes that column's default. The order also differs
// from kInsertSynced: author and book come before the incident here, after it there.
constexpr std::string_view kInsert =
    "INSERT INTO book_plot_points (plot_point_id,title,hashed_title,author_id,book_id,"
    "linked_incident_id,last_update) VALUES (?1,?2,?3,?4,?5,?6,?7)";

constexpr Msg kExistsFailed{"Impossible de vérifier l'existence du point de intrigue.",
                            "Unable to check plot point existence."};
constexpr Msg kUpdateFailed{"Impossible de mettre à jour le point d'intrigue.",
                            "Unable to update plot point."};
// Shared by the full-row read and the story read, so the message alone does not tell which of them
// failed.
constexpr Msg kListFailed{"Impossible de récupérer les points d'intrigue.",
                          "Unable to retrieve plot points."};
constexpr Msg kInsertFailed{"Impossible d'insérer le point d'intrigue.", "Unable to insert plot point."};
constexpr Msg kSyncedFailed{"Impossible de récupérer les points d'intrigue synchronisés.",
                            "Unable to retrieve synced plot points."};
constexpr Msg kCompleteFailed{"Impossible de récupérer le point d'intrigue complet.",
                              "Unable to retrieve complete plot point."};
constexpr Msg kDeleteFailed{"Impossible de supprimer le point d'intrigue.",
                            "Unable to delete plot point."};
constexpr Msg kDuplicateCheckFailed{"Impossible de vérifier l'existence du point d'intrigue.",
                                    "Unable to verify plot point existence."};
constexpr Msg kAddFailed{"Impossible d'ajouter le point d'intrigue.", "Unable to add plot point."};
constexpr Msg kNothingAdded{"Une erreur s'est produite lors de l'ajout du point d'intrigue.",
                            "Error adding plot point."};

AppError internal(const Msg& m, bool en) { return AppError::internal(m.str(en)); }

// Fills the record by position from columns 0 to 7. Summary (3) and incident (4) may be NULL and
// are read as optional; the others are read as plain values.
exchange::BookPlotPointsTable read_plot_point(db::Row& r) {
  return {r.text(0), r.text(1), r.text(2), r.opt_text(3),
          r.opt_text(4), r.text(5), r.text(6), r.i64(7)};
}
}  // namespace

Result<bool> plot_point_exists(db::Connection& c, const std::string& user_id,
                               const std::string& book_id, const std::string& plot_point_id,
                               bool en) {
  auto found = db::exists(c, kExists, user_id, book_id, plot_point_id);
  if (!found) return fail(internal(kExistsFailed, en));
  return *found;
}

Result<bool> update_plot_point(db::Connection& c, const std::string& user_id,
                               const std::string& book_id, const std::string& plot_point_id,
                               const std::string& title, const std::string& hashed_title,
                               const std::string& summary, int64_t last_update, bool en) {
  auto n = db::execute(c, kUpdate, title, hashed_title, summary, last_update, user_id, book_id,
                       plot_point_id);
  if (!n) return fail(internal(kUpdateFailed, en));
  // False means that user, book and plot point id did not match a row together; a plot point filed
  // under another book counts as not found.
  return *n > 0;
}

Result<std::vector<exchange::BookPlotPointsTable>> get_book_plot_points(db::Connection& c,
                                                                    const std::string& user_id,
                                                                    const std::string& book_id,
                                                                    bool en) {
  auto rows = db::query_all(c, kBookPlotPoints, read_plot_point, user_id, book_id);
  if (!rows) return fail(internal(kListFailed, en));
  return std::move(*rows);
}

Result<bool> insert_synced_plot_point(db::Connection& c, const std::string& plot_point_id,
                                      const std::string& title, const std::string& hashed_title,
                                      const std::optional<std::string>& summary,
                                      const std::optional<std::string>& linked_incident_id,
                                      const std::string& author_id, const std::string& book_id,
                                      int64_t last_update, bool en) {
  // Nine values would be a mistake here: the eight arguments must follow ?1 to ?8, and most are
  // strings, so the compiler cannot notice a wrong order.
  auto n = db::execute(c, kInsertSynced, plot_point_id, title, hashed_title, summary,
                       linked_incident_id, author_id, book_id, last_update);
  if (!n) return fail(internal(kInsertFailed, en));
  return *n > 0;
}

Result<std::vector<SyncedPlotPointRow>> get_synced_plot_points(db::Connection& c,
                                                               const std::string& user_id, bool en) {
  auto rows = db::query_all(
      c, kSynced,
      [](db::Row& r) { return SyncedPlotPointRow{r.text(0), r.text(1), r.text(2), r.i64(3)}; },
      user_id);
  if (!rows) return fail(internal(kSyncedFailed, en));
  return std::move(*rows);
}

Result<std::vector<exchange::BookPlotPointsTable>> get_complete_plot_point(
    db::Connection& c, const std::string& plot_point_id, bool en) {
  // An unknown id yields an empty vector rather than an error, so the caller has to check for
  // emptiness before using the first element.
  auto rows = db::query_all(c, kComplete, read_plot_point, plot_point_id);
  if (!rows) return fail(internal(kCompleteFailed, en));
  return std::move(*rows);
}

Result<bool> delete_plot_point(db::Connection& c, const std::string& user_id,
                               const std::string& book_id, const std::string& plot_point_id,
                               int64_t deleted_at, bool en) {
  // The book id goes into the deletion record as the owner of the removed row. The DELETE itself
  // finds the row by author and plot point id.
  deletions::Deletion d{"book_plot_points", plot_point_id, book_id, deleted_at};
  // The lambda does just the removal and reports whether a row went; delete_recorded runs it and
  // combines it with the record. An error returned inside reaches the caller through that
  // function's Result.
  return deletions::delete_recorded(c, user_id, d, en, [&]() -> Result<bool> {
    auto n = db::execute(c, kDelete, user_id, plot_point_id);
    if (!n) return fail(internal(kDeleteFailed, en));
    return *n > 0;
  });
}

Result<std::vector<PlotPointRow>> get_plot_points(db::Connection& c, const std::string& user_id,
                                                  const std::string& book_id, bool en) {
  auto rows = db::query_all(
      c, kStory,
      [](db::Row& r) {
        // A plot point without a summary, as insert_plot_point may leave it, is read as an empty
        // string, so code using PlotPointRow needs no NULL case. The incident stays optional,
        // which keeps "no link" distinct from an id.
        return PlotPointRow{r.text(0), r.text(1), r.text_or_empty(2), r.opt_text(3)};
      },
      user_id, book_id);
  if (!rows) return fail(internal(kListFailed, en));
  return std::move(*rows);
}

// The check covers one user's one book: the same title in another book is not taken. An existing
// plot point also matches its own title, so a caller checking a rename would get true for an
// unchanged one.
Result<bool> title_taken(db::Connection& c, const std::string& user_id, const std::string& book_id,
                         const std::string& hashed_title, bool en) {
  auto found = db::exists(c, kFindDuplicate, user_id, book_id, hashed_title);
  if (!found) return fail(internal(kDuplicateCheckFailed, en));
  return *found;
}

Result<std::string> insert_plot_point(db::Connection& c, const std::string& plot_point_id,
                                      const std::string& title, const std::string& hashed_title,
                                      const std::string& user_id, const std::string& book_id,
                                      const std::string& linked_incident_id, int64_t last_update,
                                      bool en) {
  // The user and book are bound as ?4 and ?5 and the incident as ?6, following kInsert rather than
  // the synchronised insert.
  auto n = db::execute(c, kInsert, plot_point_id, title, hashed_title, user_id, book_id,
                       linked_incident_id, last_update);
  if (!n) return fail(internal(kAddFailed, en));
  // Zero stored rows becomes an error, so a returned id means that the plot point was written.
  if (*n == 0) return fail(internal(kNothingAdded, en));
  return plot_point_id;
}

}  // namespace pennox::domains::plotpoint::PlotPointRepository
