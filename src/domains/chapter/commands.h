// The bodies of the chapter commands and of the chapter link commands.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "domains/chapter/records.h"
#include "frame/app_state.h"

namespace pennox::domains::chapter {

using frame::DbState;
using frame::SessionState;

// The arguments taken by value belong to the call, and the bodies refer to them until it ends.
Result<std::vector<ChapterProps>> get_chapters(std::string book_id, DbState& db,
                                               SessionState& session);
Result<std::string> add_chapter(AddChapterData data, DbState& db, SessionState& session);
Result<bool> update_chapter(UpdateChapterData data, DbState& db, SessionState& session);
Result<bool> remove_chapter(RemoveChapterData data, DbState& db, SessionState& session);
Result<ChapterProps> get_whole_chapter(GetWholeChapterData data, DbState& db,
                                       SessionState& session);
// The optional inside the Result keeps "no chapter to give" apart from a failure.
Result<std::optional<ChapterProps>> get_last_chapter(std::string book_id, DbState& db,
                                                     SessionState& session);

// A list, because one chapter can be linked under several acts.
Result<std::vector<ChapterStoryProps>> get_chapter_story(std::string chapter_id, DbState& db,
                                                         SessionState& session);
// Answers the id of the stored link. A second link with the same chapter, act, book, plot point
// and incident is refused with an error.
Result<std::string> add_chapter_information(AddChapterInfoData data, DbState& db,
                                            SessionState& session);
// Takes the link's id, not the chapter's; the chapter itself is a matter for remove_chapter.
Result<bool> remove_chapter_information(RemoveChapterInfoData data, DbState& db,
                                        SessionState& session);

}  // namespace pennox::domains::chapter
