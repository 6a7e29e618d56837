/*
 * Runs the world commands against the signed-in user's database. Each command passes a lambda to
 * with_user_db, which supplies the connection, user id and language, and returns the lambda's
 * result. Listing, adding and updating go on to WorldService, while removing an element goes
 * straight to the repository, wrapped in a recorded deletion. Payloads are taken by value but
 * captured by reference, so a lambda must not outlive its command.
 */
#include "domains/world/commands.h"

#include "deletions/repo.h"
#include "domains/world/repo.h"
#include "domains/world/service.h"
#include "frame/user_db.h"
#include "helpers/time_util.h"

namespace pennox::domains::world {

Result<WorldListResult> get_worlds(GetWorldsData data, DbState& db, SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return WorldService::get_worlds(u.conn, u.user_id, data.book_id, u.is_english);
  });
}

Result<std::string> add_world(AddWorldData data, DbState& db, SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return WorldService::add_world(u.conn, u.user_id, data.book_id, data.world_name, data.id,
                                   data.series_world_id, u.is_english);
  });
}

Result<std::string> add_world_element(AddWorldElementData data, DbState& db,
                                      SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return WorldService::add_world_element(u.conn, u.user_id, data.world_id, data.element_name,
                                           data.element_type, data.id, u.is_english);
  });
}

Result<bool> update_world(UpdateWorldDataCmd data, DbState& db, SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return WorldService::update_world(u.conn, u.user_id, data.world, u.is_english);
  });
}

Result<bool> remove_world_element(RemoveWorldElementData data, DbState& db, SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    // Names the table, row and book for the deletion record; the time from the payload passes
    // through ordered_time first.
    deletions::Deletion d{"book_world_elements", data.element_id, data.book_id, helpers::ordered_time(data.deleted_at)};
    return deletions::delete_recorded(u.conn, u.user_id, d, u.is_english, [&] {
      // Gives false when the user has no element of that id, which is how the wrapper learns that
      // nothing was removed.
      return WorldRepository::delete_element(u.conn, u.user_id, data.element_id, u.is_english);
    });
  });
}

}  // namespace pennox::domains::world
