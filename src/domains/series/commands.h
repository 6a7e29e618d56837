// The bodies of the series commands and of the books-of-a-series commands.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "domains/series/records.h"
#include "frame/app_state.h"

namespace pennox::domains::series {

// Takes no payload, as the user comes from the opened user database.
Result<std::vector<SeriesListItem>> get_series_list(frame::DbState& db, frame::SessionState& session);
// Payloads are taken by value, so a caller can move its own in and need not keep it alive.
Result<std::string> create_series(CreateSeriesData data, frame::DbState& db,
                                  frame::SessionState& session);
// Replaces name and description together; neither can be left out of the payload.
Result<bool> update_series(UpdateSeriesData data, frame::DbState& db, frame::SessionState& session);
// The deletion time is put through ordered_time before use.
Result<bool> delete_series(DeleteSeriesData data, frame::DbState& db, frame::SessionState& session);
// An empty optional means no series and is distinct from an error.
Result<std::optional<std::string>> get_series_for_book(GetSeriesForBookData data, frame::DbState& db,
                                                       frame::SessionState& session);

Result<SeriesDetail> get_series_detail(GetSeriesDetailData data, frame::DbState& db,
                                       frame::SessionState& session);
// The books alone, without the series' name and description.
Result<std::vector<SeriesBookItem>> get_series_books(GetSeriesBooksData data, frame::DbState& db,
                                                     frame::SessionState& session);
Result<bool> add_book_to_series(AddBookToSeriesData data, frame::DbState& db,
                                frame::SessionState& session);
// Needs a deletion time, as delete_series does.
Result<bool> remove_book_from_series(RemoveBookFromSeriesData data, frame::DbState& db,
                                     frame::SessionState& session);
Result<bool> reorder_series_books(ReorderSeriesBooksData data, frame::DbState& db,
                                  frame::SessionState& session);

}  // namespace pennox::domains::series
