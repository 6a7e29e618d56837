// The statements that only the writing of received book rows needs: rows matched by their own
// id (so a received id is kept), and updates that write every field the exchange record carries.
// Values are bound as given (the service encrypts); failures carry the operation's message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "exchange/chapter_records.h"

namespace pennox::sync::book_sync::BookSyncRepository {

using Opt = std::optional<std::string>;

// Chapters: title, digest, order, word count and time of the user's chapter.
Result<bool> update_chapter(db::Connection& c, const std::string& user_id,
                            const std::string& chapter_id, const std::string& title,
                            const std::string& hashed_title, std::optional<int64_t> words_count,
                            int64_t chapter_order, int64_t last_update, bool is_english);

// Act summaries: by id first; else the book's row of that act index takes the received id and
// text when the received row is later (the greater id on equal times), and is kept otherwise.
Result<bool> act_summary_id_exists(db::Connection& c, const std::string& user_id,
                                   const std::string& act_sum_id, bool is_english);
Result<bool> update_act_summary_by_id(db::Connection& c, const std::string& user_id,
                                      const std::string& act_sum_id, int64_t act_index,
                                      const std::optional<std::string>& summary, int64_t last_update,
                                      bool is_english);
Result<bool> update_act_summary_by_index(db::Connection& c, const std::string& user_id,
                                         const std::string& book_id, int64_t act_index,
                                         const std::string& act_sum_id, const std::optional<std::string>& summary,
                                         int64_t last_update, bool is_english);

// Plot points: the update keeps the received linked incident.
Result<bool> update_plot_point(db::Connection& c, const std::string& user_id,
                               const std::string& book_id, const std::string& plot_point_id,
                               const std::string& title, const std::string& hashed_title,
                               const std::optional<std::string>& summary, const Opt& linked_incident_id,
                               int64_t last_update, bool is_english);

// Chapter links: matched by their own id and the user; every column of the link is written.
Result<bool> chapter_info_id_exists(db::Connection& c, const std::string& user_id,
                                    const std::string& chapter_info_id, bool is_english);
Result<bool> update_chapter_info(db::Connection& c, const std::string& user_id,
                                 const exchange::BookChapterInfosTable& row,
                                 const std::optional<std::string>& summary,
                                 const std::optional<std::string>& goal, bool is_english);

// Deletes every link of the chapter but its latest (greatest time, then id).
Result<bool> keep_latest_chapter_info(db::Connection& c, const std::string& user_id,
                                      const std::string& chapter_id, bool is_english);

// World elements: type, name, digest, description and time.
Result<bool> update_world_element(db::Connection& c, const std::string& user_id,
                                  const std::string& element_id, int64_t element_type,
                                  const std::string& name, const std::string& original_name,
                                  const std::optional<std::string>& description, int64_t last_update,
                                  bool is_english);

// The assistant guideline, tone and current resume included.
Result<bool> update_ai_guideline(db::Connection& c, const std::string& user_id,
                                 const std::string& book_id, const Opt& global_resume,
                                 const Opt& themes, std::optional<int64_t> verbe_tense,
                                 std::optional<int64_t> narrative_type,
                                 std::optional<int64_t> langue,
                                 std::optional<int64_t> dialogue_type, const Opt& tone,
                                 const Opt& atmosphere, const Opt& current_resume,
                                 int64_t last_update, bool is_english);

}  // namespace pennox::sync::book_sync::BookSyncRepository
