// The frame of every command body that works on the signed-in user's store: the current user
// from the session (lock released), then the database lock, then the user's connection.
#pragma once

#include <string>
#include <utility>

#include "db/connection/database_manager.h"
#include "lib/app_state.h"

namespace pennox {

namespace helpers {
// The locked manager, or "DB lock failed: poisoned lock: another task failed inside".
Result<lib::DbState::Guard> lock_db(lib::DbState& db);
AppError db_lock_error();
AppError session_lock_error();
}  // namespace helpers

// What a body's own logic works with, valid while the database lock is held.
struct UserDb {
  db::Connection& conn;
  const std::string& user_id;
  bool is_english;
};

template <class Fn>
auto with_user_db(lib::SessionState& session, lib::DbState& db, Fn&& fn)
    -> decltype(fn(std::declval<UserDb&>())) {
  SessionUser user = TRY(Session::require_user(session));
  auto guard = TRY(helpers::lock_db(db));
  db::Connection& conn = TRY(guard->get_connection(user.user_id));
  UserDb ctx{conn, user.user_id, user.is_english};
  return std::forward<Fn>(fn)(ctx);
}

}  // namespace pennox
