// SQL on book_guide_line (writing guideline) and book_ai_guide_line (assistant guideline). Values
// are bound and answered as stored: nothing here encrypts or decrypts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "exchange/guideline_records.h"

namespace pennox::domains::guideline {

// The ten texts of a writing guideline in column order; absent binds (and reads) NULL.
struct GuidelineTexts {
  std::optional<std::string> tone, atmosphere, writing_style, themes, symbolism, motifs,
      narrative_voice, pacing, intended_audience, key_messages;
};

// The eight values of an assistant guideline that its reading command answers.
struct AIGuidelineRow {
  std::optional<int64_t> narrative_type, dialogue_type;
  std::optional<std::string> global_resume, atmosphere;
  std::optional<int64_t> verbe_tense, langue;
  std::optional<std::string> themes, current_resume;
};

// (book id, last update) of one stored row.
using SyncedGuidelineRow = std::pair<std::string, int64_t>;

}  // namespace pennox::domains::guideline

namespace pennox::domains::guideline::GuidelineRepository {

// ---- book_guide_line ------------------------------------------------------------------------

// The user's guideline rows of the book (at most one).
Result<std::vector<GuidelineTexts>> get_guideline(db::Connection& c, const std::string& user_id,
                                                  const std::string& book_id, bool is_english);
// Rewrites the row's ten texts and time, or inserts the row when there is none.
Result<bool> save_guideline(db::Connection& c, const std::string& user_id,
                            const std::string& book_id, const GuidelineTexts& texts,
                            int64_t last_update, bool is_english);
// False as well when the statement prepares but cannot run; only a failed prepare is an error.
Result<bool> guideline_exists(db::Connection& c, const std::string& user_id,
                              const std::string& book_id, bool is_english);
// Fails when the row is already there.
Result<bool> insert_guideline_for_sync(db::Connection& c, const std::string& user_id,
                                       const std::string& book_id, const GuidelineTexts& texts,
                                       int64_t last_update, bool is_english);
Result<std::vector<SyncedGuidelineRow>> get_synced_guidelines(db::Connection& c,
                                                              const std::string& user_id,
                                                              bool is_english);
Result<std::vector<exchange::BookGuideLineTable>> get_complete_guideline(db::Connection& c,
                                                                     const std::string& user_id,
                                                                     const std::string& book_id,
                                                                     bool is_english);

// ---- book_ai_guide_line ---------------------------------------------------------------------

// The row, or AppError::NotFound "Ligne directrice IA non trouvée." when there is none.
Result<AIGuidelineRow> get_ai_guideline(db::Connection& c, const std::string& user_id,
                                        const std::string& book_id, bool is_english);
// Rewrites seven values and the time; when no row changed, inserts the row with tone = the
// atmosphere and current_resume = the global resume (those two are never updated afterwards).
Result<bool> save_ai_guideline(db::Connection& c, const std::string& user_id,
                               const std::string& book_id,
                               const std::optional<int64_t>& narrative_type,
                               const std::optional<int64_t>& dialogue_type,
                               const std::optional<std::string>& global_resume,
                               const std::optional<std::string>& atmosphere,
                               const std::optional<int64_t>& verbe_tense,
                               const std::optional<int64_t>& langue,
                               const std::optional<std::string>& themes, int64_t last_update,
                               bool is_english);
// False as well when the statement prepares but cannot run; only a failed prepare is an error.
Result<bool> ai_guideline_exists(db::Connection& c, const std::string& user_id,
                                 const std::string& book_id, bool is_english);
Result<std::vector<exchange::BookAIGuideLineTable>> get_complete_ai_guideline(
    db::Connection& c, const std::string& user_id, const std::string& book_id, bool is_english);
// Writes every column as given; fails when the row is already there.
Result<bool> insert_ai_guideline_for_sync(
    db::Connection& c, const std::string& user_id, const std::string& book_id,
    const std::optional<std::string>& global_resume, const std::optional<std::string>& themes,
    const std::optional<int64_t>& verbe_tense, const std::optional<int64_t>& narrative_type,
    const std::optional<int64_t>& langue, const std::optional<int64_t>& dialogue_type,
    const std::optional<std::string>& tone, const std::optional<std::string>& atmosphere,
    const std::optional<std::string>& current_resume, int64_t last_update, bool is_english);
Result<std::vector<SyncedGuidelineRow>> get_synced_ai_guidelines(db::Connection& c,
                                                                 const std::string& user_id,
                                                                 bool is_english);

}  // namespace pennox::domains::guideline::GuidelineRepository
