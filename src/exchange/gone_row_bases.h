// Forgetting what was last exchanged of rows that are no longer stored, apart from the rest of
// row_bases.h so that every delete can call it without the summaries and the merge.
#pragma once

#include <string>

#include "db/sqlite/sqlite.h"

namespace pennox::exchange {

// Forgets the base of every row no longer stored: deleted here (with its parent too), by a
// received deletion record, or with its book or series. Every path that removes rows calls it.
Result<bool> forget_gone_row_bases(db::Connection& c, const std::string& user_id,
                                   bool is_english);

}  // namespace pennox::exchange
