/*
 * Opens the user's database through with_user_db and runs one plot point operation on it, with the
 * connection, user id and language taken from the UserDb. Adding goes through the service, while
 * removing calls the repository directly, since that function records the deletion itself.
 */
#include "domains/plotpoint/commands.h"

#include "domains/plotpoint/repo.h"
#include "domains/plotpoint/service.h"
#include "frame/user_db.h"
#include "helpers/time_util.h"

namespace pennox::domains::plotpoint {

Result<std::string> add_plot_point(AddPlotPointData data, frame::DbState& db,
                                   frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    // The incident id goes before the name, unlike the payload's member order; both are strings,
    // so a swap would compile.
    return PlotPointService::add_plot_point(u.conn, u.user_id, data.book_id, data.incident_id,
                                            data.name, u.is_english, data.plot_id);
  });
}

Result<bool> remove_plot_point(RemovePlotPointData data, frame::DbState& db,
                               frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return PlotPointRepository::delete_plot_point(u.conn, u.user_id, data.book_id, data.plot_id,
                                                  helpers::ordered_time(data.deleted_at), u.is_english);
  });
}

}  // namespace pennox::domains::plotpoint
