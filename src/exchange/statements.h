// Running one statement of synchronisation's own and failing with its operation's message: a
// write answers whether it changed a row, a check whether a row matched.
#pragma once

#include <string_view>

#include "db/sqlite/sqlite.h"
#include "helpers/messages.h"

namespace pennox::exchange::statements {

template <class... A>
Result<bool> write(db::Connection& c, std::string_view sql, const Msg& msg, bool en,
                   const A&... args) {
  auto n = db::execute(c, sql, args...);
  if (!n) return fail(AppError::internal(msg.str(en)));
  return *n > 0;
}

template <class... A>
Result<bool> check(db::Connection& c, std::string_view sql, const Msg& msg, bool en,
                   const A&... args) {
  auto r = db::exists(c, sql, args...);
  if (!r) return fail(AppError::internal(msg.str(en)));
  return *r;
}

}  // namespace pennox::exchange::statements
