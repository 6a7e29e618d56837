/*
 * Reads and writes rows of book_incidents, taking titles, hashes and summaries exactly as the
 * caller passes them. Each function binds its arguments to one of the SQL constants, then turns
 * the outcome into a bool, an id or a list of rows. When the database call fails, its error is
 * replaced by a fixed message in the caller's language. Parameters and columns are matched by
 * position, so a statement and the code that binds or reads it must change together.
 */
#include "domains/incident/repo.h"

#include "helpers/messages.h"

namespace pennox::domains::incident::IncidentRepository {

namespace {
// The book comes first here and the author last, unlike the delete and update statements, which
// start their key with the author.
constexpr std::string_view kExists =
    "SELECT 1 FROM book_incidents WHERE book_id=?1 AND incident_id=?2 AND author_id=?3";
constexpr std::string_view kDelete =
    "DELETE FROM book_incidents WHERE author_id=?1 AND book_id=?2 AND incident_id=?3";
// Parameters 1 to 4 are the new values and 5 to 7 pick the row, so the values are bound before the
// key.
constexpr std::string_view kUpdate =
    "UPDATE book_incidents SET title=?1, hashed_title=?2, summary=?3, last_update=?4 "
    "WHERE author_id=?5 AND book_id=?6 AND incident_id=?7";
// Leaves summary out, so a new incident gets that column's default until update_incident sets it.
constexpr std::string_view kInsert =
    "INSERT INTO book_incidents (incident_id, author_id, book_id, title, hashed_title, "
    "last_update) VALUES (?1,?2,?3,?4,?5,?6)";
// The seven columns are in the order read_incident expects. The same holds for kComplete.
constexpr std::string_view kBookIncidents =
    "SELECT incident_id, author_id, book_id, title, hashed_title, summary, last_update "
    "FROM book_incidents WHERE author_id=?1 AND book_id=?2";
// Unlike kInsert, this also writes the summary, so a synced row arrives whole in one statement.
constexpr std::string_view kInsertSynced =
    "INSERT INTO book_incidents (incident_id, author_id, book_id, title, hashed_title, summary, "
    "last_update) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
// Covers all of the user's books, which is why the book id is part of each row.
constexpr std::string_view kSynced =
    "SELECT incident_id, book_id, title, last_update FROM book_incidents WHERE author_id = ?1";
constexpr std::string_view kStory =
    "SELECT incident_id, title, summary FROM book_incidents WHERE author_id=?1 AND book_id=?2";
constexpr std::string_view kComplete =
    "SELECT incident_id, author_id, book_id, title, hashed_title, summary, last_update "
    "FROM book_incidents WHERE incident_id = ?1";

constexpr Msg kExistsFailed{"Impossible de vérifier l'existence de l'incident.",
                            "Unable to check incident existence."};
constexpr Msg kDeleteFailed{"Impossible de supprimer l'élément déclencheur.",
                            "Unable to delete incident."};
constexpr Msg kUpdateFailed{"Impossible de mettre à jour l'incident.", "Unable to update incident."};
constexpr Msg kAddFailed{"Impossible d'ajouter l'élément déclencheur.", "Unable to add incident."};
constexpr Msg kNothingAdded{"Une erreur s'est produite lors de l'ajout de l'élément déclencheur.",
                            "Error adding incident."};
constexpr Msg kListFailed{"Impossible de récupérer les incidents.", "Unable to retrieve incidents."};
constexpr Msg kInsertFailed{"Impossible d'insérer l'incident.", "Unable to insert incident."};
constexpr Msg kSyncedFailed{"Impossible de récupérer les incidents synchronisés.",
                            "Unable to retrieve synced incidents."};
constexpr Msg kCompleteFailed{"Impossible de récupérer l'incident complet.",
                              "Unable to retrieve complete incident."};

// Picks the French or English text of the message. The database's own error is not passed on, so
// callers see only this wording.
AppError internal(const Msg& m, bool en) { return AppError::internal(m.str(en)); }

exchange::BookIncidentsTable read_incident(db::Row& r) {
  // Fills the record by position: column 0 is the incident id, 5 the summary and 6 the last
  // update. Only the summary may be absent, and it stays absent instead of becoming an empty text.
  return {r.text(0), r.text(1), r.text(2), r.text(3), r.text(4), r.opt_text(5), r.i64(6)};
}
}  // namespace

Result<bool> incident_exists(db::Connection& c, const std::string& user_id,
                             const std::string& book_id, const std::string& incident_id, bool en) {
  // Bound as book, incident, user to follow kExists, not in the order of this function's own
  // parameters. All three are text, so a swap would compile and simply find nothing.
  auto found = db::exists(c, kExists, book_id, incident_id, user_id);
  if (!found) return fail(internal(kExistsFailed, en));
  return *found;
}

Result<bool> delete_incident(db::Connection& c, const std::string& user_id,
                             const std::string& book_id, const std::string& incident_id, bool en) {
  auto n = db::execute(c, kDelete, user_id, book_id, incident_id);
  if (!n) return fail(internal(kDeleteFailed, en));
  // False means that no row matched the user, book and incident together. That is a normal answer,
  // not an error.
  return *n > 0;
}

Result<bool> update_incident(db::Connection& c, const std::string& user_id,
                             const std::string& book_id, const std::string& incident_id,
                             const std::string& title, const std::string& hashed_title,
                             const std::optional<std::string>& summary, int64_t last_update, bool en) {
  // An absent summary overwrites the stored one, because every listed column is set on each call.
  // To keep the old summary, the caller has to pass it again.
  auto n = db::execute(c, kUpdate, title, hashed_title, summary, last_update, user_id, book_id,
                       incident_id);
  if (!n) return fail(internal(kUpdateFailed, en));
  // SQLite counts a matched row as changed even when the new values equal the old ones, so false
  // means the incident was not found.
  return *n > 0;
}

Result<std::string> insert_incident(db::Connection& c, const std::string& incident_id,
                                    const std::string& user_id, const std::string& book_id,
                                    const std::string& title, const std::string& hashed_title,
                                    int64_t last_update, bool en) {
  auto n = db::execute(c, kInsert, incident_id, user_id, book_id, title, hashed_title, last_update);
  if (!n) return fail(internal(kAddFailed, en));
  // A statement that runs but adds no row is an error here, with its own message, whereas
  // insert_synced_incident answers false in that case.
  if (*n == 0) return fail(internal(kNothingAdded, en));
  // Hands back the id it was given, not one made by the database, so the caller must have chosen
  // it beforehand.
  return incident_id;
}

Result<std::vector<exchange::BookIncidentsTable>> get_book_incidents(db::Connection& c,
                                                                 const std::string& user_id,
                                                                 const std::string& book_id,
                                                                 bool en) {
  auto rows = db::query_all(c, kBookIncidents, read_incident, user_id, book_id);
  if (!rows) return fail(internal(kListFailed, en));
  // Moves the rows out of the local result instead of copying them. A book without incidents gives
  // an empty list, not an error.
  return std::move(*rows);
}

Result<bool> insert_synced_incident(db::Connection& c, const std::string& incident_id,
                                    const std::string& author_id, const std::string& book_id,
                                    const std::string& title, const std::string& hashed_title,
                                    const std::optional<std::string>& summary, int64_t last_update,
                                    bool en) {
  auto n = db::execute(c, kInsertSynced, incident_id, author_id, book_id, title, hashed_title,
                       summary, last_update);
  if (!n) return fail(internal(kInsertFailed, en));
  return *n > 0;
}

Result<std::vector<SyncedIncidentRow>> get_synced_incidents(db::Connection& c,
                                                            const std::string& user_id, bool en) {
  // Columns 0 to 3 are the incident id, book id, title and last update. The title comes back as
  // stored.
  auto rows = db::query_all(
      c, kSynced,
      [](db::Row& r) { return SyncedIncidentRow{r.text(0), r.text(1), r.text(2), r.i64(3)}; },
      user_id);
  if (!rows) return fail(internal(kSyncedFailed, en));
  return std::move(*rows);
}

Result<std::vector<IncidentRow>> get_incidents(db::Connection& c, const std::string& user_id,
                                               const std::string& book_id, bool en) {
  // A NULL summary is read as an empty text here, while read_incident keeps it absent. Callers of
  // this function therefore cannot tell the two apart.
  auto rows = db::query_all(
      c, kStory, [](db::Row& r) { return IncidentRow{r.text(0), r.text(1), r.text_or_empty(2)}; },
      user_id, book_id);
  if (!rows) return fail(internal(kListFailed, en));
  return std::move(*rows);
}

Result<std::vector<exchange::BookIncidentsTable>> get_complete_incident(db::Connection& c,
                                                                    const std::string& incident_id,
                                                                    bool en) {
  // Answers a list like the other readers, so an unknown id gives an empty one and not an error.
  auto rows = db::query_all(c, kComplete, read_incident, incident_id);
  if (!rows) return fail(internal(kCompleteFailed, en));
  return std::move(*rows);
}

}  // namespace pennox::domains::incident::IncidentRepository
