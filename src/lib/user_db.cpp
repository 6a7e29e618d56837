/*
 * Turns a poisoned lock into an ordinary error result, so that a command body gets the guard only
 * when the lock is sound.
 */
#include "lib/user_db.h"

namespace pennox::helpers {

AppError db_lock_error() {
  return AppError::internal(std::string("DB lock failed: ") + lib::kPoisonedCause);
}

AppError session_lock_error() {
  return AppError::internal(std::string("Session lock failed: ") + lib::kPoisonedCause);
}

Result<lib::DbState::Guard> lock_db(lib::DbState& db) {
  auto g = db.lock();
  if (g.poisoned()) {
    // Released before the error is built.
    g.unlock();
    return fail(db_lock_error());
  }
  return g;
}

}  // namespace pennox::helpers
