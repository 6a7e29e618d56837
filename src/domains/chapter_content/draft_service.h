// ChapterDraftService: the drafts of chapter texts, encrypted under the user's key like every
// stored text. A draft never reaches the service and never changes a stored version.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "db/sqlite/sqlite.h"

#include "domains/chapter_content/records.h"

namespace pennox::domains::chapter_content::ChapterDraftService {

// `read`: the text it is typed on as the window read it (else this store's), for a first draft.
Result<bool> save_draft(db::Connection& c, const std::string& user_id,
                        const std::string& chapter_id, int64_t version,
                        const std::string& content, const std::optional<nlohmann::json>& read,
                        bool is_english);
// The decrypted document text, or nullopt without a draft.
Result<std::optional<std::string>> get_draft(db::Connection& c, const std::string& user_id,
                                             const std::string& chapter_id, int64_t version,
                                             bool is_english);
// The draft, and whether the stored text changed since the draft was first kept on it (another
// machine's text arrived meanwhile): the text `read` when given (the one the window read, from
// whichever store), else this store's.
Result<DraftStanding> get_draft_standing(db::Connection& c, const std::string& user_id,
                                         const std::string& chapter_id, int64_t version,
                                         const std::optional<nlohmann::json>& read,
                                         bool is_english);

// This machine stored the version (a save, or an online save's mirror): a draft still kept of it
// (typing went on meanwhile) now stands on that text, which is its own.
Status stand_draft_on_stored(db::Connection& c, const std::string& user_id,
                             const std::string& chapter_id, int64_t version, bool is_english);

Result<bool> delete_draft(db::Connection& c, const std::string& user_id,
                          const std::string& chapter_id, int64_t version, bool is_english);

}  // namespace pennox::domains::chapter_content::ChapterDraftService
