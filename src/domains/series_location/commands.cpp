/*
 * Binds the series location commands to the service. Each command lets with_user_db supply the
 * connection, the user id and the language, then calls one SeriesLocationService function with
 * them and the payload's values. The user id comes from there and not from the payload, so a
 * command acts for the session's user. Results and errors pass through unchanged, except in the
 * update, which turns a count into a yes or no.
 */
#include "domains/series_location/commands.h"

#include "domains/series_location/service.h"
#include "frame/user_db.h"
#include "helpers/time_util.h"

namespace pennox::domains::series_location {

Result<std::vector<SeriesLocationProps>> get_series_location_list(GetSeriesLocationListData data,
                                                                  frame::DbState& db,
                                                                  frame::SessionState& session) {
  // The lambda holds data by reference, which is sound because its result is returned by this very
  // call, while the by-value payload is still alive.
  return with_user_db(session, db, [&](UserDb& u) {
    return SeriesLocationService::get_location_list(u.conn, u.user_id, data.series_id,
                                                    u.is_english);
  });
}

Result<std::string> add_series_location_section(AddSeriesLocationSectionData data, frame::DbState& db,
                                                frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return SeriesLocationService::add_location(u.conn, u.user_id, data.series_id, data.name,
                                               u.is_english);
  });
}

Result<std::string> add_series_location_element(AddSeriesLocationElementData data, frame::DbState& db,
                                                frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    // The description comes after the language flag in the service's parameters, unlike its place
    // in the payload.
    return SeriesLocationService::add_element(u.conn, u.user_id, data.location_id, data.name,
                                              u.is_english, data.description);
  });
}

Result<std::string> add_series_location_sub_element(AddSeriesLocationSubElementData data,
                                                    frame::DbState& db, frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return SeriesLocationService::add_sub_element(u.conn, u.user_id, data.element_id, data.name,
                                                  u.is_english, data.description);
  });
}

Result<bool> delete_series_location(DeleteSeriesLocationData data, frame::DbState& db,
                                    frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    // The payload's deletion time goes through ordered_time before it reaches the service; the two
    // other deletes do the same, so the three levels treat their times alike.
    return SeriesLocationService::delete_location(u.conn, u.user_id, data.location_id,
                                                  helpers::ordered_time(data.deleted_at), u.is_english);
  });
}

Result<bool> delete_series_location_element(DeleteSeriesLocationElementData data, frame::DbState& db,
                                            frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return SeriesLocationService::delete_element(u.conn, u.user_id, data.element_id,
                                                 helpers::ordered_time(data.deleted_at), u.is_english);
  });
}

Result<bool> delete_series_location_sub_element(DeleteSeriesLocationSubElementData data,
                                                frame::DbState& db, frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return SeriesLocationService::delete_sub_element(u.conn, u.user_id, data.sub_element_id,
                                                     helpers::ordered_time(data.deleted_at), u.is_english);
  });
}

Result<bool> update_series_locations(UpdateSeriesLocationsData data, frame::DbState& db,
                                     frame::SessionState& session) {
  // The return type is spelled out because the body has two kinds of return, the error left by TRY
  // and the plain comparison, from which a lambda could not deduce one type.
  return with_user_db(session, db, [&](UserDb& u) -> Result<bool> {
    auto saved = TRY(SeriesLocationService::update_locations(u.conn, u.user_id, data.locations,
                                                             u.is_english));
    // The service answers how many sections it saved. With three given and two saved the answer is
    // false, though those two are kept; an empty list compares 0 with 0 and answers true. The cast
    // keeps the comparison between signed numbers.
    return saved == static_cast<int64_t>(data.locations.size());
  });
}

}  // namespace pennox::domains::series_location
