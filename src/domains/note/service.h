// Notes around their repository: title, content and tag list encrypted on the way in (the title
// digested too) and decrypted on the way out; the note list of a book with its series, its tags
// resolved against both owners' tags.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "domains/note/records.h"

namespace pennox::domains::note::NoteService {

// A new note under a new UUID; answers its id. Nothing about the owner or the tag ids is checked.
Result<std::string> create_note(db::Connection& c, const std::string& user_id,
                                const std::string& owner_type, const std::string& owner_id,
                                const std::string& title, const std::string& content,
                                const std::vector<std::string>& tags, bool is_english);
// Replaces title, content and the whole tag list; false when the user has no such note.
Result<bool> update_note(db::Connection& c, const std::string& user_id, const std::string& note_id,
                         const std::string& title, const std::string& content,
                         const std::vector<std::string>& tags, bool is_english);
// Gives the note another owner; its tag ids go with it unchanged.
Result<bool> move_note(db::Connection& c, const std::string& user_id, const std::string& note_id,
                       const std::string& owner_type, const std::string& owner_id, bool is_english);
// Deletes the note and records the deletion under book_id, both or neither; false when there
// was none.
Result<bool> delete_note(db::Connection& c, const std::string& user_id, const std::string& book_id,
                         const std::string& note_id, int64_t deleted_at, bool is_english);
Result<NoteDetail> get_note_detail(db::Connection& c, const std::string& user_id,
                                   const std::string& note_id, bool is_english);
// The book's notes and tags, then, with a series id, the series' notes and tags after them.
Result<NoteListResult> get_note_list(db::Connection& c, const std::string& user_id,
                                     const std::string& book_id,
                                     const std::optional<std::string>& series_id, bool is_english);

// The list's preview of a content: the first 150 code points and "..." when it is longer.
std::string preview(std::string content);

}  // namespace pennox::domains::note::NoteService
