/*
 * Reads and writes the act summaries, each function running one of the fixed statements below with
 * its arguments bound by position. Reads turn rows into records by column number, so a SELECT list
 * and the code that maps it must change together. When the database fails, the caller gets an
 * internal error whose text is picked by the language flag. Two kinds of writes share the table:
 * the editing path, which updates or inserts by act number, and the synchronisation path, which
 * inserts a received row under its own id.
 */
#include "domains/act/repo.h"

#include "helpers/messages.h"

namespace pennox::domains::act::ActRepository {

namespace {

// The book is ?1 and the user ?2, the reverse of kBookActSummaries. There is no ORDER BY, so two
// rows for the same act may come back in either order; get_acts keeps whichever comes later.
constexpr std::string_view kGetActSummaries =
    "SELECT act_index, summary FROM book_act_summaries WHERE book_id=?1 AND user_id=?2";
constexpr std::string_view kInsertActSummary =
    "INSERT INTO book_act_summaries (act_sum_id, book_id, user_id, act_index, summary, "
    "last_update) VALUES (?1,?2,?3,?4,?5,?6)";
// The row is found by user, book and act number, not by act_sum_id, so a caller needs no id to
// edit a summary.
constexpr std::string_view kUpdateActSummary =
    "UPDATE book_act_summaries SET summary=?1, last_update=?2 WHERE user_id=?3 AND book_id=?4 "
    "AND act_index=?5";
constexpr std::string_view kActSummaryExists =
    "SELECT 1 FROM book_act_summaries WHERE user_id =?1 AND book_id =?2 AND act_index = ?3";
constexpr std::string_view kInsertSyncedActSummary =
    "INSERT INTO book_act_summaries (act_sum_id, book_id, user_id, act_index, summary, "
    "last_update) VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
// The column list must stay the same as in kCompleteActSummary, since table_row reads both by
// position.
constexpr std::string_view kBookActSummaries =
    "SELECT act_sum_id, book_id, user_id, act_index, summary, last_update FROM "
    "book_act_summaries WHERE user_id=?1 AND book_id=?2";
constexpr std::string_view kSyncedActSummaries =
    "SELECT act_sum_id, book_id, last_update FROM book_act_summaries WHERE user_id = ?1";
// Filters on the id alone; there is no user_id condition to bind.
constexpr std::string_view kCompleteActSummary =
    "SELECT act_sum_id, book_id, user_id, act_index, summary, last_update FROM "
    "book_act_summaries WHERE act_sum_id = ?1";

constexpr Msg kGetActsFailed{"Impossible de récupérer les actes.", "Unable to retrieve acts."};
constexpr Msg kAddNoRow{"Erreur lors de l'ajout du résumé de l'acte.", "Error adding act summary."};
constexpr Msg kAddFailed{"Impossible d'ajouter le résumé de l'acte.", "Unable to add act summary."};
constexpr Msg kUpdateFailed{"Impossible de mettre à jour le résumé de l'acte.",
                            "Unable to update act summary."};
constexpr Msg kExistsFailed{"Impossible de vérifier l'existence du résumé de l'acte.",
                            "Unable to check act summary existence."};
constexpr Msg kInsertSyncedFailed{"Impossible d'insérer le résumé d'acte.",
                                  "Unable to insert act summary."};
constexpr Msg kBookSummariesFailed{"Impossible de récupérer les résumés des actes.",
                                   "Unable to retrieve act summaries."};
constexpr Msg kSyncedFailed{"Impossible de récupérer les résumés d'actes synchronisés.",
                            "Unable to retrieve synced act summaries."};
constexpr Msg kCompleteFailed{"Impossible de récupérer le résumé d'acte complet.",
                              "Unable to retrieve complete act summary."};

// Takes only the message, so the database's own error text does not reach the caller.
AppError internal(const Msg& m, bool en) {
  return AppError::internal(m.str(en));
}

// Column numbers follow the two six-column SELECTs above. The summary is read as optional so that
// a NULL stays distinct from an empty text, unlike in get_act_summaries.
exchange::BookActSummariesTable table_row(db::Row& r) {
  exchange::BookActSummariesTable t;
  t.act_sum_id = r.text(0);
  t.book_id = r.text(1);
  t.user_id = r.text(2);
  t.act_index = r.i64(3);
  t.summary = r.opt_text(4);
  t.last_update = r.i64(5);
  return t;
}

}  // namespace

Result<std::vector<ActSummaryEntry>> get_act_summaries(db::Connection& c,
                                                       const std::string& user_id,
                                                       const std::string& book_id, bool en) {
  auto r = db::query_all(
      c, kGetActSummaries,
      [](db::Row& row) {
        return ActSummaryEntry{row.i64(0), row.text_or_empty(1)};
      },
      book_id, user_id);
  // Having no rows is not a failure: the caller then gets an empty list.
  if (!r) return fail(internal(kGetActsFailed, en));
  return std::move(*r);
}

Result<std::string> insert_act_summary(db::Connection& c, const std::string& act_sum_id,
                                       const std::string& user_id, const std::string& book_id,
                                       int64_t act_index, const std::optional<std::string>& summary,
                                       int64_t last_update, bool en) {
  // The statement wants the book before the user while the parameters come user first. Both are
  // strings, so a swap would compile and store them in the wrong columns.
  auto n = db::execute(c, kInsertActSummary, act_sum_id, book_id, user_id, act_index, summary,
                       last_update);
  if (!n) return fail(internal(kAddFailed, en));
  // An insert that ran but stored nothing is treated as a failure too, so a returned id means a
  // row was written.
  if (*n == 0) return fail(internal(kAddNoRow, en));
  return act_sum_id;
}

Result<bool> update_act_summary(db::Connection& c, const std::string& user_id,
                                const std::string& book_id, int64_t act_index,
                                const std::string& summary, int64_t last_update, bool en) {
  // Bound in the order of the SQL text: the two new values come first, then the three keys.
  auto n = db::execute(c, kUpdateActSummary, summary, last_update, user_id, book_id, act_index);
  if (!n) return fail(internal(kUpdateFailed, en));
  // False is an ordinary answer here, not an error; update_story relies on it to decide that the
  // row must be inserted.
  return *n > 0;
}

Result<bool> act_summary_exists(db::Connection& c, const std::string& user_id,
                                const std::string& book_id, int64_t act_index, bool en) {
  auto r = db::exists(c, kActSummaryExists, user_id, book_id, act_index);
  if (!r) return fail(internal(kExistsFailed, en));
  return *r;
}

Result<bool> insert_synced_act_summary(db::Connection& c, const std::string& act_sum_id,
                                       const std::string& book_id, const std::string& user_id,
                                       int64_t act_index, const std::optional<std::string>& summary,
                                       int64_t last_update, bool en) {
  auto n = db::execute(c, kInsertSyncedActSummary, act_sum_id, book_id, user_id, act_index, summary,
                       last_update);
  if (!n) return fail(internal(kInsertSyncedFailed, en));
  // A count of zero answers false, where insert_act_summary would fail.
  return *n > 0;
}

Result<std::vector<exchange::BookActSummariesTable>> get_book_act_summaries(db::Connection& c,
                                                                        const std::string& user_id,
                                                                        const std::string& book_id,
                                                                        bool en) {
  auto r = db::query_all(c, kBookActSummaries, table_row, user_id, book_id);
  if (!r) return fail(internal(kBookSummariesFailed, en));
  return std::move(*r);
}

Result<std::vector<SyncedActSummary>> get_synced_act_summaries(db::Connection& c,
                                                               const std::string& user_id,
                                                               bool en) {
  auto r = db::query_all(
      c, kSyncedActSummaries,
      [](db::Row& row) {
        // Filled by position: columns 0, 1 and 2 go to act_sum_id, book_id and last_update in
        // declaration order.
        return SyncedActSummary{row.text(0), row.text(1), row.i64(2)};
      },
      user_id);
  if (!r) return fail(internal(kSyncedFailed, en));
  return std::move(*r);
}

Result<std::vector<exchange::BookActSummariesTable>> get_complete_act_summary(
    db::Connection& c, const std::string& act_sum_id, bool en) {
  auto r = db::query_all(c, kCompleteActSummary, table_row, act_sum_id);
  if (!r) return fail(internal(kCompleteFailed, en));
  return std::move(*r);
}

}  // namespace pennox::domains::act::ActRepository
