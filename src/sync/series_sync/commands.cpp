/*
 * Runs the series sync commands by opening the user's database with with_user_db and handing the
 * work to SeriesSyncService. The object u gives the lambdas the connection, user id and language
 * that the service calls take, and what a lambda returns becomes the command's answer. Three
 * commands end in the same service call, sync_series_to_client, and differ in the text bases they
 * pass: Stored, None or Given.
 */
#include "sync/series_sync/commands.h"

#include "sync/series_sync/service.h"
#include "frame/user_db.h"
#include "sync/row_merge_records.h"

namespace pennox::sync::series_sync {

Result<std::vector<exchange::SyncedSeries>> get_synced_series(frame::DbState& db,
                                                          frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return SeriesSyncService::get_synced_series(u.conn, u.user_id, u.is_english);
  });
}

Result<exchange::CompleteSeries> get_complete_series(std::string series_id, frame::DbState& db,
                                                 frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return SeriesSyncService::get_complete_series(u.conn, u.user_id, series_id, u.is_english);
  });
}

Result<bool> sync_save_series(exchange::CompleteSeries data, frame::DbState& db,
                              frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return SeriesSyncService::sync_save_series(u.conn, u.user_id, data, u.is_english);
  });
}

Result<nlohmann::json> sync_series_to_client(exchange::CompleteSeries data, frame::DbState& db,
                                             frame::SessionState& session) {
  // Read here because data is moved away inside the lambda; a check made after the move could find
  // the vector already emptied.
  const bool has_root = !data.series.empty();
  return with_user_db(session, db, [&](UserDb& u) {
    return sync::receive_merged(
        u.conn, u.user_id, sync::RowSide::Series, std::move(data), has_root,
        [&](const exchange::CompleteSeries& d) {
          // front() needs at least one series row and is undefined on an empty vector, so this
          // callback depends on has_root being true.
          return SeriesSyncService::get_complete_series(u.conn, u.user_id, d.series.front().series_id,
                                                        u.is_english);
        },
        [&](const exchange::CompleteSeries& d) {
          return SeriesSyncService::sync_series_to_client(u.conn, u.user_id, d, u.is_english,
                                                          {apply::TextBases::From::Stored});
        },
        u.is_english);
  });
}

Result<bool> sync_series_rows_by_time(exchange::CompleteSeries data, frame::DbState& db,
                                      frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return SeriesSyncService::sync_series_to_client(u.conn, u.user_id, data, u.is_english,
                                                    {apply::TextBases::From::None});
  });
}

Result<nlohmann::json> sync_series_from_client(exchange::CompleteSeries data, nlohmann::json bases,
                                             frame::DbState& db, frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) -> Result<nlohmann::json> {
    apply::MadeCopies made;
    // An error leaves through TRY, while a plain false becomes the JSON value false and the
    // contents of made are not reported. Both bases and made are passed by address and stay alive
    // until the call returns, so made can be read just after it.
    if (!TRY(SeriesSyncService::sync_series_to_client(u.conn, u.user_id, data, u.is_english,
                                                  {apply::TextBases::From::Given, &bases, &made})))
      return nlohmann::json(false);
    return apply::made_copies_json(made);
  });
}

Result<SeriesSyncUploadResult> series_sync_upload(exchange::SeriesSyncUploadPayload data,
                                                  frame::DbState& db, frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return SeriesSyncService::series_sync_upload(u.conn, u.user_id, data, u.is_english);
  });
}

}  // namespace pennox::sync::series_sync
