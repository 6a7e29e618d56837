/*
 * Runs fixed SQL statements on book_issues and turns each database failure into an internal error
 * in the user's language. Every function follows the same path: bind the values, check the result,
 * then answer a row count as a bool, an id or a list of rows. Names and digests arrive ready made,
 * so nothing here encrypts or hashes. The numbered placeholders follow the argument order of the
 * db call, not the order of the function's parameters, so a statement and its call must change
 * together.
 */
#include "domains/issue/repo.h"

#include "helpers/messages.h"

namespace pennox::domains::issue::IssueRepository {

namespace {
constexpr std::string_view kExists =
    "SELECT 1 FROM book_issues WHERE issue_id=?1 AND author_id=?2 AND book_id=?3";
// Takes the user first and the issue second, the reverse of kExists.
constexpr std::string_view kDelete = "DELETE FROM book_issues WHERE author_id=?1 AND issue_id=?2";
constexpr std::string_view kUpdate =
    "UPDATE book_issues SET name = ?1, hashed_issue_name = ?2, last_update = ?3 "
    "WHERE issue_id = ?4 AND author_id = ?5 AND book_id = ?6";
// Matches on the digest, so the encrypted name is never compared. The issue id is not part of the
// condition: adding an issue again under its own id and name also counts as a duplicate.
constexpr std::string_view kFindDuplicate =
    "SELECT issue_id FROM book_issues WHERE hashed_issue_name=?1 AND book_id=?2 AND author_id=?3";
// Shared by insert_issue and insert_synced_issue, so a new column must be bound in both.
constexpr std::string_view kInsert =
    "INSERT INTO book_issues (issue_id, author_id, book_id, name, hashed_issue_name, last_update) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
// Must list the same six columns in the same order as kComplete, because read_issue reads both by
// position.
constexpr std::string_view kBookIssues =
    "SELECT issue_id, author_id, book_id, name, hashed_issue_name, last_update FROM book_issues "
    "WHERE author_id=?1 AND book_id=?2";
// Leaves out the digest; its columns are read by position in get_synced_issues, with last_update
// at index 3.
constexpr std::string_view kSynced =
    "SELECT issue_id, book_id, name, last_update FROM book_issues WHERE author_id = ?1";
constexpr std::string_view kStory =
    "SELECT issue_id, name FROM book_issues WHERE author_id=?1 AND book_id=?2";
// The only statement here without an author condition, so the id alone selects the row.
constexpr std::string_view kComplete =
    "SELECT issue_id, author_id, book_id, name, hashed_issue_name, last_update FROM book_issues "
    "WHERE issue_id = ?1";

// Each message holds the French text first and the English second; the en flag picks one.
constexpr Msg kExistsFailed{"Impossible de vérifier l'existence du problème.",
                            "Unable to check issue existence."};
constexpr Msg kDeleteFailed{"Impossible de supprimer la problématique.", "Unable to delete issue."};
constexpr Msg kUpdateFailed{"Impossible de mettre à jour la problématique.", "Unable to update issue."};
constexpr Msg kDuplicate{"La problématique existe déjà.", "This issue already exists."};
constexpr Msg kDuplicateCheckFailed{"Impossible de vérifier l'existence de la problématique.",
                                    "Unable to verify issue existence."};
constexpr Msg kAddFailed{"Impossible d'ajouter la problématique.", "Unable to add issue."};
constexpr Msg kNothingAdded{"Erreur pendant l'ajout de la problématique.", "Error adding issue."};
constexpr Msg kListFailed{"Impossible de récupérer les problématiques.", "Unable to retrieve issues."};
constexpr Msg kInsertFailed{"Impossible d'insérer la problématique.", "Unable to insert issue."};
constexpr Msg kSyncedFailed{"Impossible de récupérer les problématiques synchronisées.",
                            "Unable to retrieve synced issues."};
constexpr Msg kCompleteFailed{"Impossible de récupérer le problème complet.",
                              "Unable to retrieve complete issue."};

// Wraps a message as an internal error; the duplicate refusal in insert_issue is the one failure
// here that goes out as a validation error instead.
AppError internal(const Msg& m, bool en) { return AppError::internal(m.str(en)); }

// Fills the record by position: columns 0 to 4 are text and column 5 is the integer last_update.
// The order has to match both the SELECT lists and the field order of BookIssuesTable.
exchange::BookIssuesTable read_issue(db::Row& r) {
  return {r.text(0), r.text(1), r.text(2), r.text(3), r.text(4), r.i64(5)};
}
}  // namespace

Result<bool> issue_exists(db::Connection& c, const std::string& user_id, const std::string& book_id,
                          const std::string& issue_id, bool en) {
  // A missing row is a successful false; only a failed query becomes an error.
  auto found = db::exists(c, kExists, issue_id, user_id, book_id);
  if (!found) return fail(internal(kExistsFailed, en));
  return *found;
}

Result<bool> delete_issue(db::Connection& c, const std::string& user_id,
                          const std::string& issue_id, bool en) {
  auto n = db::execute(c, kDelete, user_id, issue_id);
  if (!n) return fail(internal(kDeleteFailed, en));
  // Zero rows deleted means that this user has no issue with that id, which is answered as false
  // and not as an error.
  return *n > 0;
}

// Replaces the name, its digest and the time together, so a caller must pass a digest made from
// the same name. The row has to match issue, user and book; otherwise nothing changes and the
// answer is false. Rewriting identical values still answers true, since SQLite counts matched
// rows.
Result<bool> update_issue(db::Connection& c, const std::string& user_id, const std::string& book_id,
                          const std::string& issue_id, const std::string& name,
                          const std::string& hashed_issue_name, int64_t last_update, bool en) {
  auto n = db::execute(c, kUpdate, name, hashed_issue_name, last_update, issue_id, user_id, book_id);
  if (!n) return fail(internal(kUpdateFailed, en));
  return *n > 0;
}

Result<std::string> insert_issue(db::Connection& c, const std::string& issue_id,
                                 const std::string& user_id, const std::string& book_id,
                                 const std::string& name, const std::string& hashed_issue_name,
                                 int64_t last_update, bool en) {
  // The result has two layers: the outer one says whether the query ran, the inner one whether a
  // row was found. The failure has to be checked first, because *dup can be read only after a
  // successful query.
  auto dup = db::query_optional(
      c, kFindDuplicate, [](db::Row& r) { return r.text(0); }, hashed_issue_name, book_id, user_id);
  if (!dup) return fail(internal(kDuplicateCheckFailed, en));
  if (*dup) return fail(AppError::validation(kDuplicate.str(en)));
  auto n = db::execute(c, kInsert, issue_id, user_id, book_id, name, hashed_issue_name, last_update);
  if (!n) return fail(internal(kAddFailed, en));
  // A statement that succeeds without adding a row is still an error here, since the caller is
  // promised the id of a stored issue.
  if (*n == 0) return fail(internal(kNothingAdded, en));
  return issue_id;
}

Result<std::vector<exchange::BookIssuesTable>> get_book_issues(db::Connection& c,
                                                           const std::string& user_id,
                                                           const std::string& book_id, bool en) {
  auto rows = db::query_all(c, kBookIssues, read_issue, user_id, book_id);
  if (!rows) return fail(internal(kListFailed, en));
  // Moves the list out of the local result, which saves copying every row.
  return std::move(*rows);
}

// Unlike insert_issue, answers false when no row was added. kInsert names no conflict handling of
// its own, so a constraint error surfaces as kInsertFailed.
Result<bool> insert_synced_issue(db::Connection& c, const std::string& issue_id,
                                 const std::string& author_id, const std::string& book_id,
                                 const std::string& name, const std::string& hashed_issue_name,
                                 int64_t last_update, bool en) {
  auto n = db::execute(c, kInsert, issue_id, author_id, book_id, name, hashed_issue_name, last_update);
  if (!n) return fail(internal(kInsertFailed, en));
  return *n > 0;
}

Result<std::vector<SyncedIssueRow>> get_synced_issues(db::Connection& c, const std::string& user_id,
                                                      bool en) {
  auto rows = db::query_all(
      c, kSynced,
      [](db::Row& r) { return SyncedIssueRow{r.text(0), r.text(1), r.text(2), r.i64(3)}; }, user_id);
  if (!rows) return fail(internal(kSyncedFailed, en));
  return std::move(*rows);
}

Result<std::vector<IssueRow>> get_issues(db::Connection& c, const std::string& user_id,
                                         const std::string& book_id, bool en) {
  auto rows = db::query_all(
      c, kStory, [](db::Row& r) { return IssueRow{r.text(0), r.text(1)}; }, user_id, book_id);
  // Shares its message with get_book_issues, so the text alone does not tell which of the two
  // queries failed.
  if (!rows) return fail(internal(kListFailed, en));
  return std::move(*rows);
}

Result<std::vector<exchange::BookIssuesTable>> get_complete_issue(db::Connection& c,
                                                              const std::string& issue_id, bool en) {
  // An unknown id gives an empty list, not an error.
  auto rows = db::query_all(c, kComplete, read_issue, issue_id);
  if (!rows) return fail(internal(kCompleteFailed, en));
  return std::move(*rows);
}

}  // namespace pennox::domains::issue::IssueRepository
