/*
 * Forwards each series world command to SeriesWorldService within a user database context. Every
 * function takes its payload by value and hands with_user_db a lambda, which receives a UserDb
 * carrying the connection, the user id and the language flag. The lambda passes these three on
 * with the payload fields, and its outcome comes back to the caller as the Result. No state is
 * kept here between calls.
 */
#include "domains/series_world/commands.h"

#include "domains/series_world/service.h"
#include "frame/user_db.h"
#include "helpers/time_util.h"

namespace pennox::domains::series_world {

Result<std::vector<SeriesWorldProps>> get_series_world_list(GetSeriesWorldListData data,
                                                            frame::DbState& db,
                                                            frame::SessionState& session) {
  // The lambda captures data by reference, which holds because data is this function's own
  // parameter and lives until the return.
  return with_user_db(session, db, [&](UserDb& u) {
    return SeriesWorldService::get_world_list(u.conn, u.user_id, data.series_id, u.is_english);
  });
}

Result<std::string> add_series_world(AddSeriesWorldData data, frame::DbState& db,
                                     frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return SeriesWorldService::add_world(u.conn, u.user_id, data.series_id, data.name,
                                         u.is_english);
  });
}

Result<bool> update_series_world(UpdateSeriesWorldData data, frame::DbState& db,
                                 frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return SeriesWorldService::update_world(u.conn, u.user_id, data.world_id, data.world,
                                            u.is_english);
  });
}

Result<std::string> add_series_world_element(AddSeriesWorldElementData data, frame::DbState& db,
                                             frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    // The type code goes on as received, and so does an absent description.
    return SeriesWorldService::add_element(u.conn, u.user_id, data.world_id, data.element_type,
                                           data.name, data.description, u.is_english);
  });
}

Result<bool> delete_series_world_element(DeleteSeriesWorldElementData data, frame::DbState& db,
                                         frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    // deleted_at is the one payload value converted on the way: it passes through
    // helpers::ordered_time before the service gets it.
    return SeriesWorldService::delete_element(u.conn, u.user_id, data.element_id, helpers::ordered_time(data.deleted_at),
                                              u.is_english);
  });
}

}  // namespace pennox::domains::series_world
