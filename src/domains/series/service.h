// The series services: names, descriptions, cover images and book titles encrypted on the way
// in and decrypted on the way out, the existence rules, and the deletion records of series and
// of books taken out of a series.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "domains/series/records.h"

namespace pennox::domains::series {

// Deletion records, in the form the applier of received deletions takes them back: a series
// under "zorv_series" with its id; a removed book under "series_books" with the entity id
// "{series id}_{book id}" (one record per link) and the series id as book id.
inline constexpr std::string_view kSeriesDeletionTable = "zorv_series";
inline constexpr std::string_view kSeriesBookDeletionTable = "series_books";
std::string series_book_entity_id(const std::string& series_id, const std::string& book_id);

}  // namespace pennox::domains::series

namespace pennox::domains::series::SeriesService {

// Newest first; no partial list when a stored text cannot be decrypted.
Result<std::vector<SeriesListItem>> get_series_list(db::Connection& c, const std::string& user_id,
                                                    bool is_english);
// A new series with the books given linked at positions 1, 2, 3 ...; all or nothing. Answers
// its new id.
Result<std::string> create_series(db::Connection& c, const std::string& user_id,
                                  const std::string& name, const std::string& description,
                                  const std::optional<std::vector<std::string>>& book_ids,
                                  bool is_english);
// The empty description clears it; cover image and books are kept.
Result<bool> update_series(db::Connection& c, const std::string& user_id,
                           const std::string& series_id, const std::string& name,
                           const std::string& description, bool is_english);
// Deletes the user's series (its links and series elements go by cascade) and records the
// deletion, in one savepoint. "Série non trouvée." / "Series not found." when it is not there.
Result<bool> delete_series(db::Connection& c, const std::string& user_id,
                           const std::string& series_id, int64_t deleted_at, bool is_english);
Result<std::optional<std::string>> get_series_for_book(db::Connection& c,
                                                       const std::string& book_id,
                                                       bool is_english);

Result<SeriesDetail> get_series_detail(db::Connection& c, const std::string& user_id,
                                       const std::string& series_id, bool is_english);
// The user's books of the series, by position.
Result<std::vector<SeriesBookItem>> get_series_books(db::Connection& c, const std::string& user_id,
                                                     const std::string& series_id,
                                                     bool is_english);
// Puts the book after the listed books (position n + 1).
Result<bool> add_book_to_series(db::Connection& c, const std::string& user_id,
                                const std::string& series_id, const std::string& book_id,
                                bool is_english);
// Takes the book out and records it, in one savepoint; false (and no record) when the book was
// not in the series.
Result<bool> remove_book_from_series(db::Connection& c, const std::string& user_id,
                                     const std::string& series_id, const std::string& book_id,
                                     int64_t deleted_at, bool is_english);
// Positions 1, 2, 3 ... in list order, all or nothing.
Result<bool> reorder_series_books(db::Connection& c, const std::string& user_id,
                                  const std::string& series_id,
                                  const std::vector<std::string>& book_ids, bool is_english);

}  // namespace pennox::domains::series::SeriesService
