// ChapterDraftRepository: every statement on book_chapter_drafts, the text of a chapter version
// typed and not saved yet. SQL only: the content is stored and returned encrypted, as given.
// Functions take the connection first and the language flag last; a failure is an
// AppError::Internal with the function's own message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite/sqlite.h"

namespace pennox::domains::chapter_content::ChapterDraftRepository {

// Replaces the draft of that chapter version, or adds it with `typed_on` (kept by a replace).
Result<bool> save_draft(db::Connection& c, const std::string& user_id,
                        const std::string& chapter_id, int64_t version,
                        const std::string& content, int64_t last_update,
                        const std::optional<std::string>& typed_on, bool is_english);
// The digest of the stored text the draft was first kept on (absent: no draft; null: none known).
Result<std::optional<std::optional<std::string>>> get_typed_on(db::Connection& c,
                                                               const std::string& user_id,
                                                               const std::string& chapter_id,
                                                               int64_t version, bool is_english);

// The draft now stands on `typed_on` (the stored text was kept beside it).
Result<bool> set_typed_on(db::Connection& c, const std::string& user_id,
                          const std::string& chapter_id, int64_t version,
                          const std::optional<std::string>& typed_on, bool is_english);

// The stored draft of that version, or nullopt without one.
Result<std::optional<std::string>> get_draft(db::Connection& c, const std::string& user_id,
                                             const std::string& chapter_id, int64_t version,
                                             bool is_english);
// Every draft of the chapter's versions, in version order (content encrypted).
struct StoredDraft {
  int64_t version = 0;
  std::string content;
  std::optional<std::string> typed_on;
  int64_t last_update = 0;
};
Result<std::vector<StoredDraft>> chapter_drafts(db::Connection& c, const std::string& user_id,
                                                const std::string& chapter_id, bool is_english);
// Removes the drafts of every version of the chapter.
Result<bool> delete_chapter_drafts(db::Connection& c, const std::string& user_id,
                                   const std::string& chapter_id, bool is_english);

// True when a draft was removed.
Result<bool> delete_draft(db::Connection& c, const std::string& user_id,
                          const std::string& chapter_id, int64_t version, bool is_english);

}  // namespace pennox::domains::chapter_content::ChapterDraftRepository
