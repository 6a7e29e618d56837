// Noticing a store put back in place: a copy written over the live file keeps its inode and birth
// time, so the file cannot tell. Each store counts its writes in a mark of its own ("service_write_
// mark" in its sync_state), and the service keeps the same count beside the data, outside what a
// backup takes ("write-marks/{author id}"). A store whose mark is behind that count holds older
// contents than this service left in it: it is taken as put back. A write is counted at the first
// write of each minute and when the store is closed (the service stopped included): a store put
// back after a crash that followed writes of its last minute may go unnoticed.
#pragma once

#include <string>
#include <string_view>

#include "db/sqlite/sqlite.h"

namespace pennox::service::write_marks {

// Set ("1") in a store whose mark is found behind, and kept set (the synchronisation routes mark
// what they did of it) until a machine is handed the new data generation begun for it.
inline constexpr std::string_view kPutBackKey = "service_put_back";

// At a store's opening: whether its mark is behind the count kept beside the data. The count is
// then brought to the store's (the store is told put back once).
Result<bool> behind(db::Connection& c, const std::string& author_id, bool is_english);

// After writes: the store's mark and the count beside the data move on together.
Status count_writes(db::Connection& c, const std::string& author_id, bool is_english);

}  // namespace pennox::service::write_marks
