// The bodies of the chapter text commands: read a version, save a version, read the companion.
#pragma once

#include <string>

#include "domains/chapter/records.h"
#include "domains/chapter_content/records.h"
#include "frame/app_state.h"

namespace pennox::domains::chapter_content {

Result<std::string> get_chapter_content(GetChapterContentData data, frame::DbState& db,
                                        frame::SessionState& session);
Result<bool> save_chapter_content(SaveChapterContentData data, frame::DbState& db,
                                  frame::SessionState& session);
Result<chapter::ChapterContent> get_companion_content(GetCompanionData data, frame::DbState& db,
                                                      frame::SessionState& session);

}  // namespace pennox::domains::chapter_content
