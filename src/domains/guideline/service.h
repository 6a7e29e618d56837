// The guideline services: the author's texts encrypted on the way in, decrypted on the way out.
#pragma once

#include <optional>
#include <string>

#include "db/sqlite/sqlite.h"
#include "domains/guideline/records.h"
#include "domains/guideline/repo.h"

namespace pennox::domains::guideline::GuidelineService {

// The decrypted guideline, or none when the user has none for the book (no key is read then).
// Texts stored empty or NULL read as the empty text.
Result<std::optional<GuidelineProps>> get_guideline(db::Connection& c, const std::string& user_id,
                                                    const std::string& book_id, bool is_english);
// Replaces the whole guideline: a given text is encrypted (the empty one too), a text not given
// is stored as the empty text.
Result<bool> update_guideline(db::Connection& c, const std::string& user_id,
                              const std::string& book_id, const GuidelineTexts& clear_texts,
                              bool is_english);

// The decrypted assistant guideline; a book without one answers the default record.
Result<AIGuidelineProps> get_ai_guideline(db::Connection& c, const std::string& user_id,
                                          const std::string& book_id, bool is_english);
// Empty texts are stored empty, others encrypted.
Result<bool> update_ai_guideline(db::Connection& c, const std::string& user_id,
                                 const UpdateAIGuidelineData& data, bool is_english);

}  // namespace pennox::domains::guideline::GuidelineService
