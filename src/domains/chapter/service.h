// ChapterService: the rules between the chapter commands and the chapter repositories. It
// encrypts what the author types, decrypts what is read, keeps title digests for the
// duplicate check, remembers the last opened chapter and groups a chapter's story by act.
// Errors of the repositories, the key and the cipher are passed on unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "domains/chapter/records.h"

namespace pennox::domains::chapter::ChapterService {

// A new chapter; without a chapter id the title must be new in the book ("Ce nom de chapitre
// existe déjà."), with one (even "") it is stored under that id unchecked.
Result<std::string> add_chapter(db::Connection& c, const std::string& user_id,
                                const std::string& book_id, const std::string& title,
                                int64_t words_count, int64_t chapter_order, bool is_english,
                                const std::optional<std::string>& chapter_id);
Result<bool> update_chapter(db::Connection& c, const std::string& user_id,
                            const std::string& chapter_id, const std::string& title,
                            int64_t chapter_order, bool is_english);
// Deletes the chapter and records its deletion in one savepoint; false (nothing recorded) when
// the user has no such chapter.
Result<bool> delete_chapter(db::Connection& c, const std::string& user_id,
                            const std::string& book_id, const std::string& chapter_id,
                            int64_t deleted_at, bool is_english);

// The book's chapters by chapter order, without content.
Result<std::vector<ChapterProps>> get_chapters(db::Connection& c, const std::string& user_id,
                                               const std::string& book_id, bool is_english);
// The chapter with that version of its text (the version answered is always the one asked);
// with a book id, (chapter, version) becomes the book's last opened chapter.
Result<ChapterProps> get_whole_chapter(db::Connection& c, const std::string& user_id,
                                       const std::string& chapter_id, int64_t version,
                                       const std::optional<std::string>& book_id, bool is_english);
// The last opened chapter of the book, else its highest-ordered chapter at its highest
// version, else none.
Result<std::optional<ChapterProps>> get_last_chapter(db::Connection& c, const std::string& user_id,
                                                     const std::string& book_id, bool is_english);

Result<std::string> get_chapter_content(db::Connection& c, const std::string& user_id,
                                        const std::string& chapter_id, int64_t version,
                                        bool is_english);
// The stored version just below `version`; without one {version, "", 0}.
Result<ChapterContent> get_companion_content(db::Connection& c, const std::string& user_id,
                                             const std::string& chapter_id, int64_t version,
                                             bool is_english);
Result<bool> save_chapter_content(db::Connection& c, const std::string& user_id,
                                  const std::string& chapter_id, int64_t version,
                                  const std::string& content, int64_t words_count, bool is_english);

// One entry per act the chapter is linked to.
Result<std::vector<ChapterStoryProps>> get_chapter_story(db::Connection& c,
                                                         const std::string& user_id,
                                                         const std::string& chapter_id,
                                                         bool is_english);
// Writes the summary and goal of each element's link under the given act, book, incident and
// plot point; stops at the first failure (the elements before it stay written).
Status update_chapter_info(db::Connection& c, const std::vector<ActChapter>& chapters,
                           const std::string& user_id, int64_t act_id, const std::string& book_id,
                           const std::optional<std::string>& incident_id,
                           const std::optional<std::string>& plot_point_id, bool is_english);
// As delete_chapter, for a chapter link.
Result<bool> delete_chapter_info(db::Connection& c, const std::string& user_id,
                                 const std::string& book_id, const std::string& chapter_info_id,
                                 int64_t deleted_at, bool is_english);

}  // namespace pennox::domains::chapter::ChapterService
