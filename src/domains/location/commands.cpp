/*
 * Carries out the location commands, which work on three levels: sections, elements inside a
 * section and sub-elements inside an element. Each body opens the user's database through
 * with_user_db and takes the user id and language from the UserDb it receives, not from the
 * payload. Reads, adds and updates go on to LocationService, while the deletes call
 * LocationRepository inside deletions::delete_recorded. The lambdas capture the payload by
 * reference, so they must run before the command returns.
 */
#include "domains/location/commands.h"

#include "domains/location/repo.h"
#include "domains/location/service.h"
#include "deletions/repo.h"
#include "frame/user_db.h"
#include "helpers/time_util.h"

namespace pennox::domains::location {

Result<LocationListResult> get_all_locations(GetAllLocationsData data, DbState& db,
                                             SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return LocationService::get_all_locations(u.conn, u.user_id, data.book_id, u.is_english);
  });
}

Result<std::string> add_location_section(AddLocationSectionData data, DbState& db,
                                         SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    // The service takes the name before the book id, and both come before the section's own id and
    // its series link.
    return LocationService::add_section(u.conn, u.user_id, data.location_name, data.book_id,
                                        data.id, data.series_location_id, u.is_english);
  });
}

Result<std::string> add_location_element(AddLocationElementData data, DbState& db,
                                         SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    // No book id is passed: location_id names the section that the element belongs to.
    return LocationService::add_element(u.conn, u.user_id, data.location_id, data.element_name,
                                        data.id, u.is_english);
  });
}

Result<std::string> add_location_sub_element(AddLocationSubElementData data, DbState& db,
                                             SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    // Here element_id is the parent, and data.id belongs to the new sub-element.
    return LocationService::add_sub_element(u.conn, u.user_id, data.element_id,
                                            data.sub_element_name, data.id, u.is_english);
  });
}

Result<UpdateLocationsResult> update_locations(UpdateLocationsData data, DbState& db,
                                               SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    // The whole list goes over in one call, so the service decides how the entries are applied and
    // what the result reports.
    return LocationService::update_locations(u.conn, u.user_id, data.locations, u.is_english);
  });
}

Result<bool> update_location_section_with_series_link(UpdateLocationSectionWithSeriesLinkData data,
                                                      DbState& db, SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return LocationService::update_section_with_series_link(u.conn, u.user_id, data.section_id,
                                                            data.section_name,
                                                            data.series_location_id, u.is_english);
  });
}

Result<bool> delete_location_section(DeleteLocationSectionData data, DbState& db,
                                     SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    // The deletion names the table, the row, its book and the time. The book id serves this record
    // only; the delete below finds the section by user and location id.
    deletions::Deletion d{"book_location", data.location_id, data.book_id, helpers::ordered_time(data.deleted_at)};
    return deletions::delete_recorded(u.conn, u.user_id, d, u.is_english, [&] {
      return LocationRepository::delete_section(u.conn, u.user_id, data.location_id, u.is_english);
    });
  });
}

Result<bool> delete_location_element(DeleteLocationElementData data, DbState& db,
                                     SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    // The table name must fit the level being deleted, as the id alone does not show which table
    // it came from.
    deletions::Deletion d{"location_element", data.element_id, data.book_id, helpers::ordered_time(data.deleted_at)};
    return deletions::delete_recorded(u.conn, u.user_id, d, u.is_english, [&] {
      return LocationRepository::delete_element(u.conn, u.user_id, data.element_id, u.is_english);
    });
  });
}

Result<bool> delete_location_sub_element(DeleteLocationSubElementData data, DbState& db,
                                         SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    deletions::Deletion d{"location_sub_element", data.sub_element_id, data.book_id,
                          helpers::ordered_time(data.deleted_at)};
    // The callback's result tells delete_recorded whether a row was removed, so it must pass on
    // the repository's answer unchanged.
    return deletions::delete_recorded(u.conn, u.user_id, d, u.is_english, [&] {
      return LocationRepository::delete_sub_element(u.conn, u.user_id, data.sub_element_id,
                                                    u.is_english);
    });
  });
}

}  // namespace pennox::domains::location
