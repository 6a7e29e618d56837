// The bodies of the chapter text commands: read a version, save a version, read the companion;
// keep, read and drop the draft of a version (text typed and not saved yet).
#pragma once

#include <optional>
#include <string>

#include "domains/chapter/records.h"
#include "domains/chapter_content/records.h"
#include "db/sqlite/sqlite.h"
#include "frame/app_state.h"

namespace pennox::domains::chapter_content {

Result<std::string> get_chapter_content(GetChapterContentData data, frame::DbState& db,
                                        frame::SessionState& session);
// The save of one version on an open store: what the command does under the author's lock.
Result<bool> save_version(db::Connection& c, const std::string& user_id,
                          const SaveChapterContentData& data, bool is_english);
Result<bool> save_chapter_content(SaveChapterContentData data, frame::DbState& db,
                                  frame::SessionState& session);
Result<chapter::ChapterContent> get_companion_content(GetCompanionData data, frame::DbState& db,
                                                      frame::SessionState& session);

Result<bool> save_chapter_draft(SaveChapterDraftData data, frame::DbState& db,
                                frame::SessionState& session);
// The draft's document text, or null without one.
Result<std::optional<std::string>> get_chapter_draft(ChapterDraftData data, frame::DbState& db,
                                                     frame::SessionState& session);
// The draft with whether the stored text changed since it was typed on it.
Result<DraftStanding> get_chapter_draft_standing(ChapterDraftData data, frame::DbState& db,
                                                 frame::SessionState& session);
Result<bool> delete_chapter_draft(ChapterDraftData data, frame::DbState& db,
                                  frame::SessionState& session);

}  // namespace pennox::domains::chapter_content
