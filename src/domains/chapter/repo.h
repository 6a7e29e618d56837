// ChapterRepository: every statement on book_chapters, user_last_chapter and book_chapter_infos,
// and the export's reads of chapters with their text versions. SQL only: titles, summaries and
// texts are stored and returned exactly as the callers give them (encrypted). Every function
// takes the connection first and the language flag last, and turns a failure into an
// AppError::Internal with its own message (the SQLite text is dropped). Columns that the
// synchronisation may leave NULL read as their empty value (0, "") rather than failing a list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "domains/chapter/records.h"
#include "exchange/chapter_records.h"

namespace pennox::domains::chapter {

// A row of the chapter list: the title encrypted as stored.
struct ChapterRow {
  std::string chapter_id;
  std::string title;
  int64_t chapter_order = 0;
};

struct LastOpenedChapter {
  std::string chapter_id;
  int64_t version = 0;
};

struct SyncedChapterRow {
  std::string chapter_id;
  std::string book_id;
  std::string title;
  int64_t last_update = 0;
};

// The export dialog's chapter list: available_versions is SQLite's GROUP_CONCAT of the distinct
// versions ("2,3", in no fixed order), none when the chapter has no text.
struct ChapterExportInfoRow {
  std::string chapter_id;
  std::string title;
  int64_t chapter_order = 0;
  std::optional<std::string> available_versions;
};

// A chapter of a whole-book export with its highest version above 1, none without one.
struct ChapterExportTextRow {
  std::string title;
  int64_t chapter_order = 0;
  std::optional<std::string> content;
};

// One chosen (chapter, version) of an export request.
struct ChapterVersionChoice {
  std::string chapter_id;
  int64_t version = 0;
};

struct SelectedChapterTextRow {
  std::string chapter_id;
  std::string title;
  int64_t chapter_order = 0;
  std::string content;
  int64_t version = 0;
};

// One link of a chapter with what it joins: the act summary of the link's book, the link's own
// summary and goal, its incident and its plot point. Texts other than ids stay encrypted.
struct ChapterStoryRow {
  std::string chapter_info_id;
  int64_t act_id = 0;
  std::optional<std::string> act_summary;
  std::optional<std::string> chapter_summary;
  std::optional<std::string> chapter_goal;
  std::optional<std::string> incident_id;
  std::optional<std::string> incident_title;
  std::optional<std::string> incident_summary;
  std::optional<std::string> plot_point_id;
  std::optional<std::string> plot_title;
  std::optional<std::string> plot_summary;
};

struct SyncedChapterInfoRow {
  std::string chapter_info_id;
  std::optional<std::string> chapter_id;
  std::string book_id;
  int64_t last_update = 0;
};

namespace ChapterRepository {

// ---- chapters --------------------------------------------------------------------------------

// The user's chapters of the book, by chapter order.
Result<std::vector<ChapterRow>> get_chapters(db::Connection& c, const std::string& user_id,
                                             const std::string& book_id, bool is_english);
// Whether a chapter of the user's book carries this title digest.
Result<bool> find_chapter_by_title(db::Connection& c, const std::string& user_id,
                                   const std::string& book_id, const std::string& hashed_title,
                                   bool is_english);
// Inserts the chapter stamped now; answers its id.
Result<std::string> insert_chapter(db::Connection& c, const std::string& chapter_id,
                                   const std::string& user_id, const std::string& book_id,
                                   const std::string& title, const std::string& hashed_title,
                                   int64_t words_count, int64_t chapter_order, bool is_english);
// Retitles and reorders the user's chapter; false when the user has no such chapter.
Result<bool> update_chapter(db::Connection& c, const std::string& user_id,
                            const std::string& chapter_id, const std::string& title,
                            const std::string& hashed_title, int64_t chapter_order,
                            int64_t last_update, bool is_english);
// The latest time of the chapter's stored texts, none without any.
Result<std::optional<int64_t>> latest_text_time(db::Connection& c, const std::string& user_id,
                                                const std::string& chapter_id, bool is_english);
// Deletes the user's chapter (its links, texts and last-opened rows go by cascade); false when
// none matched. Records no deletion: callers run it inside deletions::delete_recorded.
Result<bool> delete_chapter(db::Connection& c, const std::string& user_id,
                            const std::string& chapter_id, bool is_english);

// ---- last opened chapter ---------------------------------------------------------------------

Result<std::optional<LastOpenedChapter>> get_last_opened_chapter(db::Connection& c,
                                                                 const std::string& user_id,
                                                                 const std::string& book_id,
                                                                 bool is_english);
// Updates the (user, book) row, else inserts it.
Result<bool> save_last_chapter(db::Connection& c, const std::string& user_id,
                               const std::string& book_id, const std::string& chapter_id,
                               int64_t version, bool is_english);

// ---- export ----------------------------------------------------------------------------------

Result<std::vector<ChapterExportInfoRow>> get_chapters_export_info(db::Connection& c,
                                                                   const std::string& user_id,
                                                                   const std::string& book_id,
                                                                   bool is_english);
// Every chapter of the book (no user condition), by order; NotFound "Aucun chapitre trouvé."
// when the book has none.
Result<std::vector<ChapterExportTextRow>> get_chapters_with_content(db::Connection& c,
                                                                    const std::string& book_id,
                                                                    bool is_english);
// The chosen versions that exist in the book (no user condition), by chapter order, each text read
// once. An empty list of choices is refused with the function's message; a book without chapters
// with kNoChapters, as the whole book's read.
Result<std::vector<SelectedChapterTextRow>> get_selected_chapters_content(
    db::Connection& c, const std::string& book_id, const std::vector<ChapterVersionChoice>& choices,
    bool is_english);

// ---- synchronisation -------------------------------------------------------------------------

Result<std::vector<SyncedChapterRow>> get_synced_chapters(db::Connection& c,
                                                          const std::string& user_id,
                                                          bool is_english);
Result<std::vector<exchange::BookChaptersTable>> get_book_chapters(db::Connection& c,
                                                               const std::string& user_id,
                                                               const std::string& book_id,
                                                               bool is_english);
// The row with that id whoever owns it, or an empty list.
Result<std::vector<exchange::BookChaptersTable>> get_complete_chapter(db::Connection& c,
                                                                  const std::string& chapter_id,
                                                                  bool is_english);
// Never fails: a statement that cannot be prepared is logged as "DB Error: ..." and answers false.
bool chapter_exists(db::Connection& c, const std::string& user_id, const std::string& chapter_id);
// Stores a received row unchanged (absent values as NULL).
Result<bool> insert_synced_chapter(db::Connection& c, const std::string& chapter_id,
                                   const std::string& book_id, const std::string& author_id,
                                   const std::string& title,
                                   const std::optional<std::string>& hashed_title,
                                   std::optional<int64_t> words_count,
                                   std::optional<int64_t> chapter_order, int64_t last_update,
                                   bool is_english);

// ---- chapter links (book_chapter_infos) ------------------------------------------------------

// Every link of the book with its chapter's title and order (links of a missing chapter are not
// listed). Title, summary and goal stay encrypted.
Result<std::vector<ActChapter>> get_chapters_for_acts(db::Connection& c, const std::string& book_id,
                                                      const std::string& user_id, bool is_english);
// One row per link of the user's chapter.
Result<std::vector<ChapterStoryRow>> get_chapter_story(db::Connection& c,
                                                       const std::string& user_id,
                                                       const std::string& chapter_id,
                                                       bool is_english);
// Inserts a link with empty summary and goal, refusing one identical in chapter, act, book, plot
// point and incident ("Le chapitre est déjà lié."); answers the link id.
Result<std::string> link_chapter(db::Connection& c, const std::string& chapter_info_id,
                                 const std::string& user_id, const std::string& chapter_id,
                                 int64_t act_id, const std::string& book_id,
                                 const std::optional<std::string>& plot_point_id,
                                 const std::optional<std::string>& incident_id, bool is_english);
// Writes summary, goal (NULL when none) and last update on the user's links of that chapter,
// act and book with exactly that incident and plot point (none matching only NULL).
Result<bool> update_chapter_info(db::Connection& c, const std::string& user_id,
                                 const std::string& chapter_id, int64_t act_id,
                                 const std::string& book_id,
                                 const std::optional<std::string>& incident_id,
                                 const std::optional<std::string>& plot_point_id,
                                 const std::string& summary, const std::optional<std::string>& goal,
                                 int64_t last_update, bool is_english);
// Deletes the user's link; false when none matched. Records no deletion.
Result<bool> delete_chapter_info(db::Connection& c, const std::string& user_id,
                                 const std::string& chapter_info_id, bool is_english);

Result<std::vector<SyncedChapterInfoRow>> get_synced_chapter_infos(db::Connection& c,
                                                                   const std::string& user_id,
                                                                   bool is_english);
Result<std::vector<exchange::BookChapterInfosTable>> get_book_chapter_infos(db::Connection& c,
                                                                        const std::string& user_id,
                                                                        const std::string& book_id,
                                                                        bool is_english);
// The link with that id whoever owns it, or an empty list.
Result<std::vector<exchange::BookChapterInfosTable>> get_complete_chapter_info(
    db::Connection& c, const std::string& chapter_info_id, bool is_english);
// Whether the user's chapter has any link at all. Never fails (as chapter_exists).
bool chapter_info_exists(db::Connection& c, const std::string& user_id,
                         const std::string& chapter_id);
Result<bool> insert_synced_chapter_info(
    db::Connection& c, const std::string& chapter_info_id, const std::string& chapter_id,
    std::optional<int64_t> act_id, const std::optional<std::string>& incident_id,
    const std::optional<std::string>& plot_point_id, const std::string& book_id,
    const std::string& author_id, const std::optional<std::string>& summary,
    const std::optional<std::string>& goal, int64_t last_update, bool is_english);

}  // namespace ChapterRepository
}  // namespace pennox::domains::chapter
