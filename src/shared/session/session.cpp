/*
 * Answers who is signed in, either taking the lock itself and copying the user out, or reading
 * directly for a caller that holds it.
 */
#include "shared/session/session.h"

#include "helpers/credentials.h"

namespace pennox {

Result<SessionUser> Session::require_user(frame::Shared<Session>& session) {
  auto g = session.lock();
  if (g.poisoned()) {
    g.unlock();
    return fail(AppError::internal(std::string("Session lock failed: ") + frame::kPoisonedCause));
  }
  if (!g->user_id) return fail(AppError::authentication(kNoUserSession));
  return SessionUser{*g->user_id, g->is_english};
}

void Session::set_user(std::string id) {
  // The comparison must precede the assignment, which overwrites the old id; signing in again as
  // the same user forgets nothing.
  if (user_id && *user_id != id) helpers::forget_user_key(*user_id);
  user_id = std::move(id);
}

std::expected<std::string, std::string> Session::get_user_id() const {
  if (!user_id) return std::unexpected(std::string(kNoUserSession));
  return *user_id;
}

}  // namespace pennox
