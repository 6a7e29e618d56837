// The copies received deletions kept, recorded in the store in the same savepoint as the copy
// until a window has told the writer of them: a copy made at a start, or by a refresh whose
// window was closed or killed before it drew the message, is still told once, at the next.
#pragma once

#include <string>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "frame/app_state.h"
#include "helpers/record.h"

namespace pennox::sync::tombstone {

struct UntoldCopy {
  std::string id;
  std::string kind;  // "chapter", "note" or "book"
  std::string name;  // the deleted row's title
  std::string copy;  // the copy's own title (empty for a record of an earlier release)
  static constexpr std::string_view kRecordName = "UntoldCopy";
  static constexpr auto fields() {
    return std::tuple{rec::field("id", &UntoldCopy::id), rec::field("kind", &UntoldCopy::kind),
                      rec::field("name", &UntoldCopy::name), rec::field("copy", &UntoldCopy::copy)};
  }
};

// Records a kept copy as not told yet.
Status note_untold(db::Connection& c, const std::string& user_id, const std::string& kind,
                   const std::string& name, const std::string& copy, bool is_english);

// The copies no window has told yet, oldest first.
Result<std::vector<UntoldCopy>> list_untold_copies(frame::DbState& db, frame::SessionState& session);
// Those copies were told: none of them is listed again. Ids not recorded are passed over.
Result<bool> mark_copies_told(std::vector<std::string> ids, frame::DbState& db,
                              frame::SessionState& session);

// Records a book of its own made here of a deleted book as one for the driver to send.
Status note_copy_to_send(db::Connection& c, const std::string& user_id, const std::string& book_id,
                         bool is_english);
// Those books still kept here (the driver sends the ones the service lacks).
Result<std::vector<std::string>> list_copies_to_send(frame::DbState& db, frame::SessionState& session);

}  // namespace pennox::sync::tombstone
