// Part of src/frame, the command frame below the domains.
// The frame of every command body that works on the signed-in user's store: the current user
// from the session (lock released), then the database lock, then the user's connection.
#pragma once

#include <string>
#include <utility>

#include "db/connection/database_manager.h"
#include "frame/app_state.h"

namespace pennox {

namespace helpers {
// The locked manager, or "DB lock failed: poisoned lock: another task failed inside".
Result<frame::DbState::Guard> lock_db(frame::DbState& db);
AppError db_lock_error();
AppError session_lock_error();
// The error with the cause a full disk gave it: its own message first, then
// " (database or disk is full)", unless the message says so already.
AppError with_disk_full_cause(AppError e);
}  // namespace helpers

// What a body's own logic works with, valid while the database lock is held.
struct UserDb {
  db::Connection& conn;
  const std::string& user_id;
  bool is_english;
};

template <class Fn>
auto with_user_db(frame::SessionState& session, frame::DbState& db, Fn&& fn)
    -> decltype(fn(std::declval<UserDb&>())) {
  SessionUser user = TRY(Session::require_user(session));
  auto guard = TRY(helpers::lock_db(db));
  db::Connection& conn = TRY(guard->get_connection(user.user_id));
  UserDb ctx{conn, user.user_id, user.is_english};
  db::take_disk_full();
  auto r = std::forward<Fn>(fn)(ctx);
  if (!r && db::take_disk_full()) r = std::unexpected(helpers::with_disk_full_cause(std::move(r).error()));
  return r;
}

}  // namespace pennox
