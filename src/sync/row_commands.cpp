#include "sync/row_commands.h"

#include "frame/user_db.h"
#include "sync/row_bases.h"

namespace pennox::sync {

Result<nlohmann::json> get_row_bases(nlohmann::json data, frame::DbState& db,
                                     frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return row_bases_of(u.conn, u.user_id, data, u.is_english);
  });
}

Result<bool> record_synced_rows(nlohmann::json data, frame::DbState& db,
                                frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return record_row_bases(u.conn, u.user_id, data, u.is_english);
  });
}

}  // namespace pennox::sync
