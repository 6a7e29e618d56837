// SQL on book_series and series_books: the series commands' statements and the row-level
// access of the series synchronisation. Values are bound and answered as stored: names,
// descriptions and cover images stay encrypted here, and nothing is digested.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "exchange/series_records.h"

namespace pennox::domains::series {

// A series of the list with its book links counted and their ids comma-joined (none without).
struct SeriesListRow {
  std::string series_id;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> cover_image;
  int64_t book_count = 0;
  std::optional<std::string> book_ids;
};

// A listed book of a series.
struct SeriesBookRow {
  std::string series_id;
  std::string book_id;
  int64_t book_order = 0;
  std::string title;
  std::optional<std::string> cover_image;
};

// A series in the synchronisation state listing.
struct SeriesSyncSummaryRow {
  std::string series_id;
  std::string name;
  std::optional<std::string> description;
  int64_t last_update = 0;
};

// (book id, position) of a reorder.
using BookPosition = std::pair<std::string, int64_t>;

}  // namespace pennox::domains::series

namespace pennox::domains::series::SeriesRepository {

// ---- book_series ----------------------------------------------------------------------------

// Answers the series id given.
Result<std::string> create_series(db::Connection& c, const std::string& series_id,
                                  const std::string& user_id, const std::string& name,
                                  const std::string& hashed_name,
                                  const std::optional<std::string>& description,
                                  int64_t last_update, bool is_english);
// Name, digest, description and time of the user's series; true when a row changed.
Result<bool> update_series(db::Connection& c, const std::string& user_id,
                           const std::string& series_id, const std::string& name,
                           const std::string& hashed_name,
                           const std::optional<std::string>& description, int64_t last_update,
                           bool is_english);
Result<bool> delete_series(db::Connection& c, const std::string& user_id,
                           const std::string& series_id, bool is_english);
Result<bool> series_exists(db::Connection& c, const std::string& user_id,
                           const std::string& series_id, bool is_english);
// Newest first by last update, in one grouped statement.
Result<std::vector<SeriesListRow>> get_series_list(db::Connection& c, const std::string& user_id,
                                                   bool is_english);
// A series the book is linked to (the first the store finds), or none.
Result<std::optional<std::string>> get_series_id_for_book(db::Connection& c,
                                                          const std::string& book_id,
                                                          bool is_english);
// The user's series row, or none.
Result<std::optional<exchange::SeriesTable>> get_series(db::Connection& c,
                                                        const std::string& user_id,
                                                        const std::string& series_id,
                                                        bool is_english);

// ---- series_books ---------------------------------------------------------------------------

// The series' books of the user, by position.
Result<std::vector<SeriesBookRow>> get_series_books(db::Connection& c, const std::string& user_id,
                                                    const std::string& series_id,
                                                    bool is_english);
// Links the book at the position, or moves an existing link there.
Result<bool> add_book(db::Connection& c, const std::string& series_id, const std::string& book_id,
                      int64_t book_order, int64_t last_update, bool is_english);
// One UPDATE per pair, in list order; ids that are not in the series change nothing. The first
// failure ends it (the caller decides whether the earlier pairs stay).
Result<bool> reorder_books(db::Connection& c, const std::string& series_id,
                           const std::vector<BookPosition>& positions, int64_t last_update,
                           bool is_english);
Result<bool> remove_book(db::Connection& c, const std::string& series_id,
                         const std::string& book_id, bool is_english);

// ---- synchronisation access -----------------------------------------------------------------

// Inserts the series, or rewrites name, digest, description, cover image and time of a stored
// one (its user is kept).
Result<bool> upsert_series_for_sync(db::Connection& c, const std::string& series_id,
                                    const std::string& user_id, const std::string& name,
                                    const std::string& hashed_name,
                                    const std::optional<std::string>& description,
                                    const std::optional<std::string>& cover_image,
                                    int64_t last_update, bool is_english);
// The same rewrite of the user's series; false when the user has no such series.
Result<bool> update_series_for_sync(db::Connection& c, const std::string& user_id,
                                    const std::string& series_id, const std::string& name,
                                    const std::string& hashed_name,
                                    const std::optional<std::string>& description,
                                    const std::optional<std::string>& cover_image,
                                    int64_t last_update, bool is_english);
Result<bool> upsert_series_book_for_sync(db::Connection& c, const std::string& series_id,
                                         const std::string& book_id, int64_t book_order,
                                         int64_t last_update, bool is_english);
// Newest first.
Result<std::vector<SeriesSyncSummaryRow>> get_series_list_for_sync(db::Connection& c,
                                                                   const std::string& user_id,
                                                                   bool is_english);
// The links of all the user's series, by book order alone (series interleaved).
Result<std::vector<exchange::SeriesBooksTable>> get_user_series_books_for_sync(
    db::Connection& c, const std::string& user_id, bool is_english);
// The user's series (empty or one).
Result<std::vector<exchange::SeriesTable>> get_series_for_sync(db::Connection& c,
                                                               const std::string& user_id,
                                                               const std::string& series_id,
                                                               bool is_english);
// The series' links by book order; no user condition (the caller has read the series).
Result<std::vector<exchange::SeriesBooksTable>> get_series_books_for_sync(
    db::Connection& c, const std::string& series_id, bool is_english);

}  // namespace pennox::domains::series::SeriesRepository
