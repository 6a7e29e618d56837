// The row-level access of the series synchronisation to book_series and series_books.
#include "domains/series/repo.h"
#include "helpers/messages.h"

namespace pennox::domains::series::SeriesRepository {

namespace {
// A row already there is changed in place and not replaced: in SQLite a REPLACE deletes the old
// row first, and the cascade from a series to its links would then empty the series. The SET list
// leaves out user_id, so an existing row keeps the owner it was inserted with.
constexpr std::string_view kUpsertSeries =
    "INSERT INTO book_series (series_id, user_id, name, hashed_name, description, cover_image, "
    "last_update) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(series_id) DO UPDATE SET "
    "name = excluded.name, hashed_name = excluded.hashed_name, "
    "description = excluded.description, cover_image = excluded.cover_image, "
    "last_update = excluded.last_update";
// Changes an existing row only. Both ids stand in the WHERE clause, so a series id held under
// another user matches nothing and the statement changes zero rows.
constexpr std::string_view kUpdateSeries =
    "UPDATE book_series SET name = ?1, hashed_name = ?2, description = ?3, cover_image = ?4, "
    "last_update = ?5 WHERE series_id = ?6 AND user_id = ?7";
// The pair (series_id, book_id) identifies a link. Receiving b7 at position 2 and later at
// position 5 leaves one row at position 5, not two.
constexpr std::string_view kUpsertSeriesBook =
    "INSERT INTO series_books (series_id, book_id, book_order, last_update) "
    "VALUES (?1, ?2, ?3, ?4) ON CONFLICT(series_id, book_id) DO UPDATE SET "
    "book_order = excluded.book_order, last_update = excluded.last_update";
// Carries no cover image and no hashed name. The column order here is the order in which
// get_series_list_for_sync reads the row.
constexpr std::string_view kSeriesListForSync =
    "SELECT series_id, name, description, last_update FROM book_series WHERE user_id = ?1 "
    "ORDER BY last_update DESC";
// A link row is selected by user through its series, hence the join. The sort is by position over
// the whole result, so series are interleaved: the first books of two series come before the
// second book of either. Group by series_id if the links of one series are wanted together.
constexpr std::string_view kUserSeriesBooksForSync =
    "SELECT sb.series_id, sb.book_id, sb.book_order, sb.last_update FROM series_books sb "
    "INNER JOIN book_series bs ON sb.series_id = bs.series_id WHERE bs.user_id = ?1 "
    "ORDER BY sb.book_order";
// The user id narrows the match but does not change its size: series_id is the conflict key of the
// upsert above, so at most one row comes back.
constexpr std::string_view kSeriesForSync =
    "SELECT series_id, user_id, name, hashed_name, description, cover_image, last_update "
    "FROM book_series WHERE series_id = ?1 AND user_id = ?2";
// Selects the same four columns in the same order as the per-user query, because link_row reads
// both. There is no user filter here.
constexpr std::string_view kSeriesBooksForSync =
    "SELECT series_id, book_id, book_order, last_update FROM series_books WHERE series_id = ?1 "
    "ORDER BY book_order";

constexpr Msg kUpsertSeriesFailed{"Impossible d'insérer la série pour sync.",
                                  "Unable to insert series for sync."};
constexpr Msg kUpdateSeriesFailed{"Impossible de mettre à jour la série pour sync.",
                                  "Unable to update series for sync."};
constexpr Msg kUpsertSeriesBookFailed{"Impossible d'insérer la liaison série-livre pour sync.",
                                      "Unable to insert series-book for sync."};
constexpr Msg kSeriesListFailed{"Impossible de récupérer les séries pour sync.",
                                "Unable to retrieve series for sync."};
constexpr Msg kUserSeriesBooksFailed{"Impossible de récupérer les livres de séries pour sync.",
                                     "Unable to retrieve series books for sync."};
constexpr Msg kSeriesFailed{"Impossible de récupérer la série pour sync.",
                            "Unable to retrieve series for sync."};
constexpr Msg kSeriesBooksFailed{"Impossible de récupérer les livres de la série pour sync.",
                                 "Unable to retrieve series books for sync."};

// Turns a failed statement into the message of the operation, in English or French by the flag.
// The database's own error is not passed on.
AppError internal(const Msg& m, bool en) { return AppError::internal(m.str(en)); }

// Reads by position: series id, book id, order, last update. A column added or moved in either
// link query has to be matched here, or the values land in the wrong members.
exchange::SeriesBooksTable link_row(db::Row& r) {
  return exchange::SeriesBooksTable{r.text(0), r.text(1), r.i64(2), r.i64(3)};
}
}  // namespace

// The caller supplies last_update, and it is stored as given, not replaced by the current time.
// True means a row was written, without telling an insert from an update.
Result<bool> upsert_series_for_sync(db::Connection& c, const std::string& series_id,
                                    const std::string& user_id, const std::string& name,
                                    const std::string& hashed_name,
                                    const std::optional<std::string>& description,
                                    const std::optional<std::string>& cover_image,
                                    int64_t last_update, bool en) {
  // The arguments bind to ?1 to ?7 in turn. An absent description or cover image on an existing
  // row overwrites the old value, since the update copies each of them from the new row.
  auto n = db::execute(c, kUpsertSeries, series_id, user_id, name, hashed_name, description,
                       cover_image, last_update);
  if (!n) return fail(internal(kUpsertSeriesFailed, en));
  return *n > 0;
}

// False is not an error: it says that no series with this id belongs to this user, so nothing was
// changed.
Result<bool> update_series_for_sync(db::Connection& c, const std::string& user_id,
                                    const std::string& series_id, const std::string& name,
                                    const std::string& hashed_name,
                                    const std::optional<std::string>& description,
                                    const std::optional<std::string>& cover_image,
                                    int64_t last_update, bool en) {
  // The values come first and the two ids last, series before user, to fit ?6 and ?7. That is the
  // reverse of the parameter order above; both are strings, so the compiler would not notice a
  // swap.
  auto n = db::execute(c, kUpdateSeries, name, hashed_name, description, cover_image, last_update,
                       series_id, user_id);
  if (!n) return fail(internal(kUpdateSeriesFailed, en));
  return *n > 0;
}

// Writes one link with the position given. The other links of the series are not renumbered.
Result<bool> upsert_series_book_for_sync(db::Connection& c, const std::string& series_id,
                                         const std::string& book_id, int64_t book_order,
                                         int64_t last_update, bool en) {
  auto n = db::execute(c, kUpsertSeriesBook, series_id, book_id, book_order, last_update);
  if (!n) return fail(internal(kUpsertSeriesBookFailed, en));
  return *n > 0;
}

Result<std::vector<SeriesSyncSummaryRow>> get_series_list_for_sync(db::Connection& c,
                                                                   const std::string& user_id,
                                                                   bool en) {
  auto rows = db::query_all(
      c, kSeriesListForSync,
      [](db::Row& r) {
        // Only the description, column 2, is read as optional. The texts are handed on as stored,
        // with no decryption at this level.
        return SeriesSyncSummaryRow{r.text(0), r.text(1), r.opt_text(2), r.i64(3)};
      },
      user_id);
  if (!rows) return fail(internal(kSeriesListFailed, en));
  // The dereferenced result is an lvalue, so without the move the whole vector would be copied
  // into the answer.
  return std::move(*rows);
}

Result<std::vector<exchange::SeriesBooksTable>> get_user_series_books_for_sync(
    db::Connection& c, const std::string& user_id, bool en) {
  auto rows = db::query_all(c, kUserSeriesBooksForSync, link_row, user_id);
  if (!rows) return fail(internal(kUserSeriesBooksFailed, en));
  return std::move(*rows);
}

// Answers a vector although it holds one row at most. An empty vector means that the user has no
// such series; a failed query is reported as an error instead.
Result<std::vector<exchange::SeriesTable>> get_series_for_sync(db::Connection& c,
                                                           const std::string& user_id,
                                                           const std::string& series_id,
                                                           bool en) {
  auto rows = db::query_all(
      c, kSeriesForSync,
      [](db::Row& r) {
        // The seven columns fill the record by position, so the SELECT list, these indexes and the
        // member order of SeriesTable must change together.
        return exchange::SeriesTable{r.text(0),     r.text(1),     r.text(2), r.text(3),
                                 r.opt_text(4), r.opt_text(5), r.i64(6)};
      },
      series_id, user_id);
  if (!rows) return fail(internal(kSeriesFailed, en));
  return std::move(*rows);
}

// An unknown series and a series without books both give an empty list.
Result<std::vector<exchange::SeriesBooksTable>> get_series_books_for_sync(db::Connection& c,
                                                                      const std::string& series_id,
                                                                      bool en) {
  auto rows = db::query_all(c, kSeriesBooksForSync, link_row, series_id);
  if (!rows) return fail(internal(kSeriesBooksFailed, en));
  return std::move(*rows);
}

}  // namespace pennox::domains::series::SeriesRepository
