/*
 * Pairs SQL texts with French and English error messages in short functions that bind the
 * arguments, run the statement through the db helpers and turn the outcome into rows or a flag. A
 * failed statement becomes an internal error, while no match is an ordinary answer: false, an
 * empty optional or an empty list. Statements that read or change existing book_series rows carry
 * the user in their condition; the writes on series_books go by series and book id alone, so
 * ownership has to be settled by the caller. No transaction is opened here, so grouping several
 * writes is also up to the caller.
 */
#include "domains/series/repo.h"

#include "helpers/messages.h"

namespace pennox::domains::series::SeriesRepository {

namespace {
// cover_image is not listed, so a new series starts with that column's default.
constexpr std::string_view kCreateSeries =
    "INSERT INTO book_series (series_id, user_id, name, hashed_name, description, last_update) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
// The cover image is left as it is. The user in the condition keeps another user's series from
// matching.
constexpr std::string_view kUpdateSeries =
    "UPDATE book_series SET name = ?1, hashed_name = ?2, description = ?3, last_update = ?4 "
    "WHERE series_id = ?5 AND user_id = ?6";
constexpr std::string_view kDeleteSeries =
    "DELETE FROM book_series WHERE series_id = ?1 AND user_id = ?2";
constexpr std::string_view kSeriesExists =
    "SELECT 1 FROM book_series WHERE series_id = ?1 AND user_id = ?2";
// The LEFT JOIN keeps series without books. Counting book_id and not * matters for them: their
// single joined row has a NULL book_id, so the count is 0 where COUNT(*) would give 1, and
// GROUP_CONCAT gives NULL. A series with b1 and b2 gives 2 and both ids in one text, in no
// promised order, so positions must not be read from it.
constexpr std::string_view kSeriesList =
    "SELECT series.series_id, series.name, series.description, series.cover_image, "
    "COUNT(series_books.book_id) AS book_count, GROUP_CONCAT(series_books.book_id) AS book_ids "
    "FROM book_series series LEFT JOIN series_books ON series.series_id = series_books.series_id "
    "WHERE series.user_id = ?1 GROUP BY series.series_id, series.last_update "
    "ORDER BY series.last_update DESC";
constexpr std::string_view kSeriesIdForBook =
    "SELECT series_id FROM series_books WHERE book_id = ?1";
constexpr std::string_view kGetSeries =
    "SELECT series_id, user_id, name, hashed_name, description, cover_image, last_update "
    "FROM book_series WHERE series_id = ?1 AND user_id = ?2";

// The INNER JOIN drops links whose book has no row in zorv_books, and the author condition drops
// books of other users, so the list can be shorter than the count in the series list.
constexpr std::string_view kSeriesBooks =
    "SELECT sb.series_id, sb.book_id, sb.book_order, b.title, b.cover_image FROM series_books sb "
    "INNER JOIN zorv_books b ON sb.book_id = b.book_id WHERE sb.series_id = ?1 AND "
    "b.author_id = ?2 ORDER BY sb.book_order";
// The conflict clause needs a unique key on (series_id, book_id). Adding b1 at 2 and later at 5
// leaves one row at 5, as `excluded` holds the values of the refused insert.
constexpr std::string_view kAddBook =
    "INSERT INTO series_books (series_id, book_id, book_order, last_update) "
    "VALUES (?1, ?2, ?3, ?4) ON CONFLICT(series_id, book_id) DO UPDATE SET "
    "book_order = excluded.book_order, last_update = excluded.last_update";
// Matches on the pair, so the same book's position in another series is not touched.
constexpr std::string_view kReorderBook =
    "UPDATE series_books SET book_order = ?1, last_update = ?2 WHERE series_id = ?3 AND "
    "book_id = ?4";
constexpr std::string_view kRemoveBook =
    "DELETE FROM series_books WHERE series_id = ?1 AND book_id = ?2";

constexpr Msg kCreateFailed{"Impossible de créer la série.", "Unable to create series."};
// For an insert that ran without error but wrote no row, kept apart from a failed statement.
constexpr Msg kCreateNoRow{"Une erreur s'est produite lors de la création de la série.",
                           "Error creating series."};
constexpr Msg kUpdateFailed{"Impossible de mettre à jour la série.", "Unable to update series."};
constexpr Msg kDeleteFailed{"Impossible de supprimer la série.", "Unable to delete series."};
constexpr Msg kExistsFailed{"Impossible de vérifier l'existence de la série.",
                            "Unable to check series existence."};
constexpr Msg kListFailed{"Impossible de récupérer les séries.", "Unable to retrieve series."};
constexpr Msg kSeriesForBookFailed{"Impossible de vérifier la série du livre.",
                                   "Unable to check book series."};
constexpr Msg kGetFailed{"Impossible de récupérer la série.", "Unable to retrieve series."};
constexpr Msg kBooksFailed{"Impossible de récupérer les livres de la série.",
                           "Unable to retrieve series books."};
constexpr Msg kAddBookFailed{"Impossible d'ajouter le livre à la série.",
                             "Unable to add book to series."};
constexpr Msg kReorderFailed{"Impossible de réordonner les livres.", "Unable to reorder books."};
constexpr Msg kRemoveBookFailed{"Impossible de retirer le livre de la série.",
                                "Unable to remove book from series."};

// Picks the language once for all the functions below, which replace the database's own error with
// this message.
AppError internal(const Msg& m, bool en) { return AppError::internal(m.str(en)); }
}  // namespace

// ---- book_series ----------------------------------------------------------------------------

Result<std::string> create_series(db::Connection& c, const std::string& series_id,
                                  const std::string& user_id, const std::string& name,
                                  const std::string& hashed_name,
                                  const std::optional<std::string>& description,
                                  int64_t last_update, bool en) {
  auto n = db::execute(c, kCreateSeries, series_id, user_id, name, hashed_name, description,
                       last_update);
  if (!n) return fail(internal(kCreateFailed, en));
  // Zero rows is an error here, unlike in the other writes, because the caller is about to use the
  // id as that of a stored series.
  if (*n == 0) return fail(internal(kCreateNoRow, en));
  return series_id;
}

Result<bool> update_series(db::Connection& c, const std::string& user_id,
                           const std::string& series_id, const std::string& name,
                           const std::string& hashed_name,
                           const std::optional<std::string>& description, int64_t last_update,
                           bool en) {
  // Bound in the order ?1 to ?6, which is not the order of the parameters. Most are strings, so a
  // swapped pair would compile and write to the wrong column.
  auto n = db::execute(c, kUpdateSeries, name, hashed_name, description, last_update, series_id,
                       user_id);
  if (!n) return fail(internal(kUpdateFailed, en));
  // SQLite counts a matched row as changed even when the new values equal the old, so false means
  // no such series for this user.
  return *n > 0;
}

Result<bool> delete_series(db::Connection& c, const std::string& user_id,
                           const std::string& series_id, bool en) {
  auto n = db::execute(c, kDeleteSeries, series_id, user_id);
  if (!n) return fail(internal(kDeleteFailed, en));
  // False covers both an unknown id and a series of another user; the two are not told apart.
  return *n > 0;
}

Result<bool> series_exists(db::Connection& c, const std::string& user_id,
                           const std::string& series_id, bool en) {
  auto found = db::exists(c, kSeriesExists, series_id, user_id);
  if (!found) return fail(internal(kExistsFailed, en));
  return *found;
}

Result<std::vector<SeriesListRow>> get_series_list(db::Connection& c, const std::string& user_id,
                                                   bool en) {
  auto rows = db::query_all(
      c, kSeriesList,
      [](db::Row& r) {
        // Columns are read by their place in kSeriesList, so the two must change together. The
        // last one is optional because GROUP_CONCAT gives NULL for a series without books.
        return SeriesListRow{r.text(0),  r.text(1), r.opt_text(2),
                             r.opt_text(3), r.i64(4), r.opt_text(5)};
      },
      user_id);
  if (!rows) return fail(internal(kListFailed, en));
  // The list is moved out of the local result, which saves copying every row.
  return std::move(*rows);
}

Result<std::optional<std::string>> get_series_id_for_book(db::Connection& c,
                                                          const std::string& book_id, bool en) {
  // Two layers come back: the outer one says whether the query ran, the inner optional whether a
  // link was found.
  auto id = db::query_optional(c, kSeriesIdForBook, [](db::Row& r) { return r.text(0); }, book_id);
  if (!id) return fail(internal(kSeriesForBookFailed, en));
  return std::move(*id);
}

Result<std::optional<exchange::SeriesTable>> get_series(db::Connection& c,
                                                        const std::string& user_id,
                                                        const std::string& series_id, bool en) {
  auto row = db::query_optional(
      c, kGetSeries,
      [](db::Row& r) {
        // Follows the column order of kGetSeries. Several neighbours are text, so a column moved
        // in the SELECT would fill the wrong field without an error.
        return exchange::SeriesTable{r.text(0),     r.text(1),     r.text(2), r.text(3),
                                     r.opt_text(4), r.opt_text(5), r.i64(6)};
      },
      series_id, user_id);
  if (!row) return fail(internal(kGetFailed, en));
  return std::move(*row);
}

// ---- series_books ---------------------------------------------------------------------------

Result<std::vector<SeriesBookRow>> get_series_books(db::Connection& c, const std::string& user_id,
                                                    const std::string& series_id, bool en) {
  auto rows = db::query_all(
      c, kSeriesBooks,
      [](db::Row& r) {
        return SeriesBookRow{r.text(0), r.text(1), r.i64(2), r.text(3), r.opt_text(4)};
      },
      series_id, user_id);
  if (!rows) return fail(internal(kBooksFailed, en));
  return std::move(*rows);
}

Result<bool> add_book(db::Connection& c, const std::string& series_id, const std::string& book_id,
                      int64_t book_order, int64_t last_update, bool en) {
  auto n = db::execute(c, kAddBook, series_id, book_id, book_order, last_update);
  if (!n) return fail(internal(kAddBookFailed, en));
  // An insert and a moved link both count as one row, so true does not tell which happened.
  return *n > 0;
}

Result<bool> reorder_books(db::Connection& c, const std::string& series_id,
                           const std::vector<BookPosition>& positions, int64_t last_update,
                           bool en) {
  // Pairs run in order, so for a book listed twice the later position stays: (b1, 1) then (b1, 3)
  // ends at 3. An empty list runs nothing and answers true.
  for (const auto& [book_id, order] : positions) {
    auto n = db::execute(c, kReorderBook, order, last_update, series_id, book_id);
    if (!n) return fail(internal(kReorderFailed, en));
  }
  // Says that each statement ran, not that each id matched a link, since the row counts are not
  // looked at.
  return true;
}

Result<bool> remove_book(db::Connection& c, const std::string& series_id,
                         const std::string& book_id, bool en) {
  // The remaining books keep their positions: taking the second of 1, 2, 3 leaves 1 and 3, which
  // still sort correctly.
  auto n = db::execute(c, kRemoveBook, series_id, book_id);
  if (!n) return fail(internal(kRemoveBookFailed, en));
  return *n > 0;
}

}  // namespace pennox::domains::series::SeriesRepository
