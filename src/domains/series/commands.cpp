/*
 * Runs each series command by giving with_user_db a lambda that calls the matching SeriesService
 * function with the connection, user id and language of the UserDb it receives. The commands add
 * no checks of their own: rules about names, books and positions belong to the layers below. The
 * two deletions differ in one step, as they put the payload's time through helpers::ordered_time
 * first.
 */
#include "domains/series/commands.h"

#include "domains/series/service.h"
#include "frame/user_db.h"
#include "helpers/time_util.h"

namespace pennox::domains::series {

Result<std::vector<SeriesListItem>> get_series_list(frame::DbState& db, frame::SessionState& session) {
  // The lambda captures by reference, so it must not be kept beyond this call.
  return with_user_db(session, db, [&](UserDb& u) {
    return SeriesService::get_series_list(u.conn, u.user_id, u.is_english);
  });
}

Result<std::string> create_series(CreateSeriesData data, frame::DbState& db,
                                  frame::SessionState& session) {
  // `data` is a by-value parameter and lives until the command returns, so the lambda can refer to
  // it. book_ids stays an optional on its way down, which keeps an absent list distinct from an
  // empty one.
  return with_user_db(session, db, [&](UserDb& u) {
    return SeriesService::create_series(u.conn, u.user_id, data.name, data.description,
                                        data.book_ids, u.is_english);
  });
}

Result<bool> update_series(UpdateSeriesData data, frame::DbState& db, frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    // Both ids go down because the repository's update matches on series and user together.
    return SeriesService::update_series(u.conn, u.user_id, data.series_id, data.name,
                                        data.description, u.is_english);
  });
}

Result<bool> delete_series(DeleteSeriesData data, frame::DbState& db, frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    // The payload's time is never passed on raw; its default of 0 takes the same path.
    return SeriesService::delete_series(u.conn, u.user_id, data.series_id, helpers::ordered_time(data.deleted_at),
                                        u.is_english);
  });
}

Result<std::optional<std::string>> get_series_for_book(GetSeriesForBookData data, frame::DbState& db,
                                                       frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    // Goes by the book id alone, without the user id the other commands pass.
    return SeriesService::get_series_for_book(u.conn, data.book_id, u.is_english);
  });
}

Result<SeriesDetail> get_series_detail(GetSeriesDetailData data, frame::DbState& db,
                                       frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return SeriesService::get_series_detail(u.conn, u.user_id, data.series_id, u.is_english);
  });
}

Result<std::vector<SeriesBookItem>> get_series_books(GetSeriesBooksData data, frame::DbState& db,
                                                     frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return SeriesService::get_series_books(u.conn, u.user_id, data.series_id, u.is_english);
  });
}

Result<bool> add_book_to_series(AddBookToSeriesData data, frame::DbState& db,
                                frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    // The payload has no position, so the place in the series is settled below this call.
    return SeriesService::add_book_to_series(u.conn, u.user_id, data.series_id, data.book_id,
                                             u.is_english);
  });
}

Result<bool> remove_book_from_series(RemoveBookFromSeriesData data, frame::DbState& db,
                                     frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    // The repository's remove_book takes no time, so this one is for the service's use.
    return SeriesService::remove_book_from_series(u.conn, u.user_id, data.series_id, data.book_id,
                                                  helpers::ordered_time(data.deleted_at), u.is_english);
  });
}

Result<bool> reorder_series_books(ReorderSeriesBooksData data, frame::DbState& db,
                                  frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    // The ids come in the wanted order without numbers; the positions the repository needs are
    // worked out below this call.
    return SeriesService::reorder_series_books(u.conn, u.user_id, data.series_id, data.book_ids,
                                               u.is_english);
  });
}

}  // namespace pennox::domains::series
