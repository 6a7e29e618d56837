// SQL on book_act_summaries: the summary the author wrote for each act of a book. Summaries are
// stored and returned as given (encrypted by the callers); failures carry the function's message.
#pragma once

#include <string>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "domains/act/records.h"
#include "exchange/book_records.h"

namespace pennox::domains::act::ActRepository {

// Every stored summary of the user's book, in the store's order. A NULL summary (only ever
// received by synchronisation) reads as the empty text.
Result<std::vector<ActSummaryEntry>> get_act_summaries(db::Connection& c,
                                                       const std::string& user_id,
                                                       const std::string& book_id, bool is_english);
// Answers the id once the row is stored.
Result<std::string> insert_act_summary(db::Connection& c, const std::string& act_sum_id,
                                       const std::string& user_id, const std::string& book_id,
                                       int64_t act_index, const std::optional<std::string>& summary,
                                       int64_t last_update, bool is_english);
// Rewrites every row of that book, user and act; false when there is none.
Result<bool> update_act_summary(db::Connection& c, const std::string& user_id,
                                const std::string& book_id, int64_t act_index,
                                const std::string& summary, int64_t last_update, bool is_english);
Result<bool> act_summary_exists(db::Connection& c, const std::string& user_id,
                                const std::string& book_id, int64_t act_index, bool is_english);
// A received row, stored unchanged (note: book id before user id).
Result<bool> insert_synced_act_summary(db::Connection& c, const std::string& act_sum_id,
                                       const std::string& book_id, const std::string& user_id,
                                       int64_t act_index, const std::optional<std::string>& summary,
                                       int64_t last_update, bool is_english);
Result<std::vector<exchange::BookActSummariesTable>> get_book_act_summaries(db::Connection& c,
                                                                        const std::string& user_id,
                                                                        const std::string& book_id,
                                                                        bool is_english);
// Every act summary of the user's books.
Result<std::vector<SyncedActSummary>> get_synced_act_summaries(db::Connection& c,
                                                               const std::string& user_id,
                                                               bool is_english);
// The row with that id, whoever owns it (empty or one element).
Result<std::vector<exchange::BookActSummariesTable>> get_complete_act_summary(
    db::Connection& c, const std::string& act_sum_id, bool is_english);

}  // namespace pennox::domains::act::ActRepository
