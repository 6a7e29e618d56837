/*
 * Builds the errors for poisoned locks and a full disk, and turns a poisoned database lock into a
 * failed result.
 */
#include "frame/user_db.h"

namespace pennox::helpers {

AppError db_lock_error() {
  return AppError::internal(std::string("DB lock failed: ") + frame::kPoisonedCause);
}

AppError session_lock_error() {
  return AppError::internal(std::string("Session lock failed: ") + frame::kPoisonedCause);
}

AppError with_disk_full_cause(AppError e) {
  constexpr std::string_view kCause = "database or disk is full";
  if (e.message().find(kCause) != std::string::npos) return e;
  return AppError(e.kind(), e.message() + " (" + std::string(kCause) + ")");
}

Result<frame::DbState::Guard> lock_db(frame::DbState& db) {
  auto g = db.lock();
  // Poisoning is not undone, so after one panic under the lock each later call fails here too.
  if (g.poisoned()) {
    g.unlock();
    return fail(db_lock_error());
  }
  return g;
}

}  // namespace pennox::helpers
