// Books whose upload in parts has not ended: the first part (the book without its texts) is
// stored, and until the last part of its texts has arrived the book is listed to no machine, nor
// given whole, so that no machine takes it for a finished book of empty chapters. Kept in the
// author's store, so a restart of the service keeps it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "frame/app_state.h"
#include "frame/user_db.h"

namespace pennox::service::arriving {

// The books of this author still arriving.
Result<std::vector<std::string>> books(UserDb& u);
// The same under a state the caller holds (none when its store cannot say).
std::vector<std::string> books(frame::AppState& st);
// Marks `book_id` as arriving (its first part stored) or arrived (its last part stored).
Status mark(UserDb& u, const std::string& book_id, bool still_arriving);

// `list`, a JSON array of book records, without those whose `key` names one of `ids`; the text
// itself when none does (or it is no array).
std::string without(const std::string& list, const std::vector<std::string>& ids, std::string_view key);

}  // namespace pennox::service::arriving
