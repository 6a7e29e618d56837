/*
 * Keeps the ids of books still uploading in parts as one JSON array in the author's sync state,
 * and takes such books out of a listing. Marking a book reads the whole list, changes it and
 * writes it back, so nothing else may change the value between the two. An absent value,
 * unparsable text or anything but an array reads as an empty list.
 */
#include "service/sync/arriving.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "domains/sync_state/repo.h"
#include "helpers/json_writer.h"

namespace pennox::service::arriving {

namespace {

using nlohmann::json;
namespace State = domains::sync_state::SyncStateRepository;

constexpr std::string_view kKey = "books_arriving";
// A writer uploads a handful of long books at once; a list past this keeps its newest.
constexpr size_t kMostArriving = 256;

}  // namespace

Result<std::vector<std::string>> books(UserDb& u) {
  auto text = TRY(State::get(u.conn, u.user_id, kKey, u.is_english));
  std::vector<std::string> out;
  if (!text) return out;
  json list = json::parse(*text, nullptr, false);
  if (!list.is_array()) return out;
  for (const auto& id : list)
    if (id.is_string()) out.push_back(id.get<std::string>());
  return out;
}

std::vector<std::string> books(frame::AppState& st) {
  std::vector<std::string> out;
  (void)with_user_db(st.session, st.db, [&](UserDb& u) -> Status {
    out = TRY(books(u));
    return {};
  });
  return out;
}

Status mark(UserDb& u, const std::string& book_id, bool still_arriving) {
  auto list = TRY(books(u));
  const auto at = std::find(list.begin(), list.end(), book_id);
  // Already as wanted, so nothing is written: marking twice adds no duplicate, and clearing an
  // unknown id is no error.
  if ((at != list.end()) == still_arriving) return {};
  if (still_arriving) {
    list.push_back(book_id);
    // New ids join at the back, so the oldest go first: at 257 entries one is erased and 256 stay.
    if (list.size() > kMostArriving) list.erase(list.begin(), list.end() - kMostArriving);
  } else {
    list.erase(at);
  }
  return State::set(u.conn, u.user_id, kKey, pennox::json::dump(json(list)), u.is_english);
}

std::string without(const std::string& list, const std::vector<std::string>& ids, std::string_view key) {
  if (ids.empty()) return list;
  json all = json::parse(list, nullptr, false);
  if (!all.is_array()) return list;
  const std::string k(key);
  const auto gone = std::remove_if(all.begin(), all.end(), [&](const json& row) {
    if (!row.is_object()) return false;
    auto id = row.find(k);
    return id != row.end() && id->is_string() &&
           std::find(ids.begin(), ids.end(), id->get<std::string>()) != ids.end();
  });
  // Nothing matched: the given text goes back byte for byte, not serialised anew.
  if (gone == all.end()) return list;
  all.erase(gone, all.end());
  return pennox::json::dump(all);
}

}  // namespace pennox::service::arriving
