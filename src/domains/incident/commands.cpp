/*
 * Runs the add and remove commands for incidents inside with_user_db, which supplies the
 * connection, user id and language. Adding goes through the service, while removing calls the
 * repository directly, wrapped in the recording of the deletion.
 */
#include "domains/incident/commands.h"

#include "domains/incident/repo.h"
#include "domains/incident/service.h"
#include "deletions/repo.h"
#include "frame/user_db.h"
#include "helpers/time_util.h"

namespace pennox::domains::incident {

Result<std::string> add_incident(AddIncidentData data, frame::DbState& db, frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return IncidentService::add_incident(u.conn, u.user_id, data.book_id, data.name, u.is_english,
                                         data.incident_id);
  });
}

Result<bool> remove_incident(RemoveIncidentData data, frame::DbState& db, frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    deletions::Deletion d{"book_incidents", data.incident_id, data.book_id, helpers::ordered_time(data.deleted_at)};
    // The callback does the actual delete, and its result tells delete_recorded whether a row was
    // removed. The table name and ids in the record must describe that same row.
    return deletions::delete_recorded(u.conn, u.user_id, d, u.is_english, [&] {
      return IncidentRepository::delete_incident(u.conn, u.user_id, data.book_id, data.incident_id,
                                                 u.is_english);
    });
  });
}

}  // namespace pennox::domains::incident
