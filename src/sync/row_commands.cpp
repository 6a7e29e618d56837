#include "sync/row_commands.h"

#include <unordered_set>

#include "frame/user_db.h"
#include "sync/row_bases.h"

namespace pennox::sync {

namespace {
// As many ids as rows a large library holds.
constexpr size_t kMaxOnlyRows = 1'000'000;
}  // namespace

Result<nlohmann::json> get_row_bases(nlohmann::json data, frame::DbState& db,
                                     frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return row_bases_of(u.conn, u.user_id, data, u.is_english);
  });
}

Result<bool> record_synced_rows(nlohmann::json data, frame::DbState& db,
                                frame::SessionState& session) {
  // "onlyRows": the ids of the rows to record, the others of `data` left as they were recorded.
  std::optional<std::unordered_set<std::string>> only;
  if (auto it = data.find("onlyRows"); data.is_object() && it != data.end()) {
    if (!it->is_array() || it->size() > kMaxOnlyRows)
      return fail(AppError::validation("onlyRows: a list of row ids"));
    only.emplace();
    for (const auto& id : *it)
      if (id.is_string()) only->insert(id.get<std::string>());
    data.erase(it);
  }
  return with_user_db(session, db, [&](UserDb& u) {
    return record_row_bases(u.conn, u.user_id, data, u.is_english,
                            only ? &*only : nullptr);
  });
}

}  // namespace pennox::sync
