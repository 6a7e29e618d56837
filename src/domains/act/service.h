// The story structure: the five acts of a book built on every read from its chapter links, act
// summaries, incidents and plot points, and the whole plan written back in one call.
#pragma once

#include <string>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "domains/act/records.h"

namespace pennox::domains::act::ActService {

// Acts 1 to 5 in order, every text decrypted: acts 1, 4 and 5 with their chapter links, act 2
// with the book's incidents, act 3 with its plot points.
Result<std::vector<ActProps>> get_acts(db::Connection& c, const std::string& user_id,
                                       const std::string& book_id, bool is_english);

// Writes the act summaries (acts 1, 4, 5, created when missing), incident and plot point texts,
// link summaries and goals, then the chapters' titles and order. Stops at the first failure,
// keeping what was written before it. Answers true.
Result<bool> update_story(db::Connection& c, const std::string& user_id, const std::string& book_id,
                          const std::vector<ActProps>& acts,
                          const std::vector<ChapterPropsInput>& main_chapters, bool is_english);

}  // namespace pennox::domains::act::ActService
