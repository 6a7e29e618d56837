// The session: who is signed in on this machine and which language the back end's messages use.
#pragma once

#include <optional>
#include <string>

#include "helpers/error.h"
#include "frame/shared.h"

namespace pennox {

// What a command body copies out of the session before it takes the database lock.
struct SessionUser {
  std::string user_id;
  bool is_english = false;
};

struct Session {
  std::optional<std::string> user_id;
  bool is_english = false;

  // The signed-in user and the language flag, or "No user session. Please log in first.";
  // the lock is released before this returns.
  static Result<SessionUser> require_user(frame::Shared<Session>& session);
  // Makes `id` the signed-in user. When it replaces another user, the key material kept for
  // that user is forgotten (helpers::forget_user_key); the caller holds the lock.
  void set_user(std::string id);
  // For a caller that holds the lock: the user id, or the plain text of the missing-session error.
  std::expected<std::string, std::string> get_user_id() const;
};

inline constexpr const char* kNoUserSession = "No user session. Please log in first.";

}  // namespace pennox
