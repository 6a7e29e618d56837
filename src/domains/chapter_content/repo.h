// ChapterContentRepository: every statement on book_chapter_content, the numbered versions of a
// chapter's text. SQL only: the content is stored and returned encrypted, exactly as given.
// Functions take the connection first and the language flag last; a failure is an
// AppError::Internal (or NotFound where listed) with the function's own message. A content that
// the synchronisation left NULL reads as the empty text.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "domains/chapter/records.h"

namespace pennox::domains::chapter_content {

// A chapter with one version of its text. words_count is the chapter row's own count.
struct WholeChapterRow {
  std::string chapter_id;
  std::string title;
  int64_t chapter_order = 0;
  int64_t words_count = 0;
  std::string content;
  int64_t version = 0;
};

// A whole version row, for the synchronisation.
struct ChapterContentRow {
  std::string content_id;
  std::string chapter_id;
  std::string author_id;
  int64_t version = 0;
  std::optional<std::string> content;
  int64_t words_count = 0;
  int64_t time_on_it = 0;
  int64_t last_update = 0;
};

struct SyncedContentRow {
  std::string content_id;
  std::string chapter_id;
  int64_t last_update = 0;
  int64_t version = 0;
  std::optional<std::string> sync_base;  // the text's digest as last exchanged
};

namespace ChapterContentRepository {

// The user's chapter with its text of that version; without such a text: content "", version 2.
// NotFound "Aucun chapitre trouvé avec cet ID." when the user has no such chapter.
Result<WholeChapterRow> get_whole_chapter(db::Connection& c, const std::string& user_id,
                                          const std::string& chapter_id, int64_t version,
                                          bool is_english);
// Updates every row of that chapter, user and version, else inserts one under a new id. Both
// statements run in one savepoint, so a save is one commit.
Result<bool> save_content(db::Connection& c, const std::string& user_id,
                          const std::string& chapter_id, int64_t version,
                          const std::string& content, int64_t words_count, int64_t last_update,
                          bool is_english);
// The rows of exactly that version (content still encrypted).
Result<std::vector<chapter::ChapterContent>> get_companion_content(db::Connection& c,
                                                                   const std::string& user_id,
                                                                   const std::string& chapter_id,
                                                                   int64_t version,
                                                                   bool is_english);
Result<bool> content_exists(db::Connection& c, const std::string& user_id,
                            const std::string& content_id, bool is_english);
// The book's highest-ordered chapter at its highest version (at most one row).
Result<std::vector<WholeChapterRow>> get_last_chapter(db::Connection& c, const std::string& user_id,
                                                      const std::string& book_id, bool is_english);
Result<bool> insert_synced_content(db::Connection& c, const std::string& content_id,
                                   const std::string& chapter_id, const std::string& author_id,
                                   int64_t version, const std::optional<std::string>& content,
                                   int64_t words_count, int64_t time_on_it, int64_t last_update,
                                   bool is_english);
Result<std::vector<SyncedContentRow>> get_synced_contents(db::Connection& c,
                                                          const std::string& user_id,
                                                          bool is_english);
// The stored (encrypted) text of the content row with that id, absent when NULL or not there.
Result<std::optional<std::string>> get_content_by_id(db::Connection& c, const std::string& user_id,
                                                     const std::string& content_id,
                                                     bool is_english);
// The stored text of that version; NotFound "Aucun chapitre trouvé avec cette version.".
Result<std::string> get_content(db::Connection& c, const std::string& user_id,
                                const std::string& chapter_id, int64_t version, bool is_english);
// Every version of every chapter of the user's book.
Result<std::vector<ChapterContentRow>> get_book_contents(db::Connection& c,
                                                         const std::string& user_id,
                                                         const std::string& book_id,
                                                         bool is_english);
// fn(ChapterContentRow&&) -> Status on every version of every chapter of the user's book, in the
// order get_book_contents lists them, one row at a time (a long novel is never held whole); the
// first failure fn answers ends the read with it.
Status for_each_book_content(db::Connection& c, const std::string& user_id,
                             const std::string& book_id, bool is_english,
                             const std::function<Status(ChapterContentRow&&)>& fn);
// The room the stored texts of those versions take (as stored, encrypted), for a caller that
// writes them out.
Result<int64_t> book_contents_bytes(db::Connection& c, const std::string& user_id,
                                    const std::string& book_id, bool is_english);
// The room the stored text of the version with that id takes (0 when there is none).
Result<int64_t> content_bytes(db::Connection& c, const std::string& content_id, bool is_english);
// The row with that id whoever owns it, or an empty list.
Result<std::vector<ChapterContentRow>> get_complete_content(db::Connection& c,
                                                            const std::string& content_id,
                                                            bool is_english);

}  // namespace ChapterContentRepository
}  // namespace pennox::domains::chapter_content
