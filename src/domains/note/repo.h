// SQL on notes. Values are stored and returned as given: titles, contents and tag lists stay
// encrypted here. Owners are an (owner_type, owner_id) pair that nothing checks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite/sqlite.h"

namespace pennox::domains::note {

// A note as the list, the detail and the tag delete read it.
struct NoteRow {
  std::string note_id;
  std::string owner_type;
  std::string owner_id;
  std::string title;
  std::optional<std::string> content;
  std::optional<std::string> tags;
};

struct SyncedNoteRow {
  std::string note_id;
  std::string owner_type;
  std::string owner_id;
  int64_t last_update = 0;
  std::string title;                     // encrypted
  std::optional<std::string> sync_base;  // the text's digest as last exchanged
};

// A whole stored row, for synchronisation.
struct CompleteNoteRow {
  std::string note_id;
  std::string owner_type;
  std::string owner_id;
  std::string user_id;
  std::string title;
  std::string title_hash;
  std::optional<std::string> content;
  std::optional<std::string> tags;
  int64_t last_update = 0;
};

}  // namespace pennox::domains::note

namespace pennox::domains::note::NoteRepository {

Result<bool> delete_note(db::Connection& c, const std::string& user_id, const std::string& note_id,
                         bool is_english);
// Every note of an owner (a deleted book's): answers how many went.
Result<int64_t> delete_owner_notes(db::Connection& c, const std::string& user_id,
                                   const std::string& owner_type, const std::string& owner_id,
                                   bool is_english);
Result<std::vector<NoteRow>> get_notes_by_owner(db::Connection& c, const std::string& user_id,
                                                const std::string& owner_type,
                                                const std::string& owner_id, bool is_english);
Result<bool> note_exists(db::Connection& c, const std::string& user_id, const std::string& note_id,
                         bool is_english);
// Replaces a stored row of the same id as a whole, its owner included.
Result<bool> insert_note_for_sync(db::Connection& c, const std::string& note_id,
                                  const std::string& owner_type, const std::string& owner_id,
                                  const std::string& user_id, const std::string& title,
                                  const std::string& title_hash,
                                  const std::optional<std::string>& content,
                                  const std::optional<std::string>& tags, int64_t last_update,
                                  bool is_english);
// Title, digest, content, tags and time; the owner is never changed.
Result<bool> update_note_for_sync(db::Connection& c, const std::string& user_id,
                                  const std::string& note_id, const std::string& title,
                                  const std::string& title_hash,
                                  const std::optional<std::string>& content,
                                  const std::optional<std::string>& tags, int64_t last_update,
                                  bool is_english);
// Every note of the user, of books and series alike.
Result<std::vector<SyncedNoteRow>> get_synced_notes(db::Connection& c, const std::string& user_id,
                                                    bool is_english);
// The stored (encrypted) text of that note, absent when NULL or not there.
Result<std::optional<std::string>> get_note_content(db::Connection& c, const std::string& user_id,
                                                    const std::string& note_id, bool is_english);
Result<std::optional<CompleteNoteRow>> get_complete_note(db::Connection& c,
                                                         const std::string& user_id,
                                                         const std::string& note_id,
                                                         bool is_english);
Result<std::vector<CompleteNoteRow>> get_complete_notes_by_owner(db::Connection& c,
                                                                 const std::string& user_id,
                                                                 const std::string& owner_type,
                                                                 const std::string& owner_id,
                                                                 bool is_english);

// The statements of the note and note tag services.
// A new note; answers its id.
Result<std::string> insert_note(db::Connection& c, const std::string& note_id,
                                const std::string& owner_type, const std::string& owner_id,
                                const std::string& user_id, const std::string& title,
                                const std::string& title_hash, const std::string& content,
                                const std::string& tags, int64_t last_update, bool is_english);
Result<bool> move_note(db::Connection& c, const std::string& user_id, const std::string& note_id,
                       const std::string& owner_type, const std::string& owner_id,
                       int64_t last_update, bool is_english);
// The time of the user's note, none without it.
Result<std::optional<int64_t>> note_time(db::Connection& c, const std::string& user_id,
                                         const std::string& note_id, bool is_english);
// The user's note with that id, or none.
Result<std::optional<NoteRow>> get_note(db::Connection& c, const std::string& user_id,
                                        const std::string& note_id, bool is_english);
// Rewrites a note's tag list (encrypted) and time.
Status update_note_tags(db::Connection& c, const std::string& user_id, const std::string& note_id,
                        const std::string& tags, int64_t last_update, bool is_english);

}  // namespace pennox::domains::note::NoteRepository
