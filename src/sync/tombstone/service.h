// Applying the deletion records received from the writing service: each names a row deleted on
// another machine; the row goes here too, with a local record of its own where the table keeps one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "deletions/records.h"
#include "helpers/record.h"

namespace pennox::sync::tombstone::TombstoneService {

// Which list a batch comes from: the two accept different table names.
enum class Side { Book, Series };

// Whether this side's applier knows the table name (byte for byte): "notes" and "note_tags" on
// both sides; the other names are the book's or the series' own.
bool accepts_table(Side side, std::string_view table);

// A chapter or note kept as a conflict copy because the deletion came from a machine that had
// not seen some text of it: the writer is told, as for a text changed on both sides.
struct KeptCopy {
  std::string kind;  // "chapter", "note" or "book"
  std::string name;  // the deleted row's title
  std::string copy;  // the copy's own title
  static constexpr std::string_view kRecordName = "KeptCopy";
  static constexpr auto fields() {
    return std::tuple{rec::field("kind", &KeptCopy::kind), rec::field("name", &KeptCopy::name),
                      rec::field("copy", &KeptCopy::copy)};
  }
};
struct AppliedDeletions {
  std::vector<KeptCopy> kept_copies;
  static constexpr std::string_view kRecordName = "AppliedDeletions";
  static constexpr auto fields() {
    return std::tuple{rec::field("keptCopies", &AppliedDeletions::kept_copies)};
  }
};

// Applies the records in order, each in a savepoint of its own. A row that is not there counts as
// done. A table name the side does not know is passed over, and once every other record has been
// applied the first such name is the answer ("Unknown tombstone table: " + name); any other
// failure ends the batch at once, the records before it staying applied. Answers the copies kept.
Result<AppliedDeletions> apply_tombstones(db::Connection& c, const std::string& user_id, Side side,
                        const std::vector<deletions::TombstoneInput>& records, bool is_english);

}  // namespace pennox::sync::tombstone::TombstoneService
