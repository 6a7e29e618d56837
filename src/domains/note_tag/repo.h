// SQL on note_tags. Values are stored and returned as given: names stay encrypted here, colours
// are clear text. Deleting a tag here leaves its id in the notes' tag lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite/sqlite.h"

namespace pennox::domains::note_tag {

struct NoteTagRow {
  std::string tag_id;
  std::string name;
  std::optional<std::string> color;
};

struct SyncedNoteTagRow {
  std::string tag_id;
  std::string owner_type;
  std::string owner_id;
  int64_t last_update = 0;
};

// A whole stored row, for synchronisation.
struct CompleteNoteTagRow {
  std::string tag_id;
  std::string owner_type;
  std::string owner_id;
  std::string user_id;
  std::string name;
  std::string name_hash;
  std::optional<std::string> color;
  int64_t last_update = 0;
};

}  // namespace pennox::domains::note_tag

namespace pennox::domains::note_tag::NoteTagRepository {

Result<bool> delete_tag(db::Connection& c, const std::string& user_id, const std::string& tag_id,
                        bool is_english);
// Every tag of an owner (a deleted book's): answers how many went.
Result<int64_t> delete_owner_tags(db::Connection& c, const std::string& user_id,
                                  const std::string& owner_type, const std::string& owner_id,
                                  bool is_english);
Result<std::vector<NoteTagRow>> get_tags_by_owner(db::Connection& c, const std::string& user_id,
                                                  const std::string& owner_type,
                                                  const std::string& owner_id, bool is_english);
// A new tag; answers its id. An id already stored fails.
Result<std::string> insert_tag(db::Connection& c, const std::string& tag_id,
                               const std::string& owner_type, const std::string& owner_id,
                               const std::string& user_id, const std::string& name,
                               const std::string& name_hash,
                               const std::optional<std::string>& color, int64_t last_update,
                               bool is_english);
// Name, digest, colour (an absent one clears it) and time; the owner is never changed.
Result<bool> update_tag(db::Connection& c, const std::string& user_id, const std::string& tag_id,
                        const std::string& name, const std::string& name_hash,
                        const std::optional<std::string>& color, int64_t last_update,
                        bool is_english);
Result<bool> tag_exists(db::Connection& c, const std::string& user_id, const std::string& tag_id,
                        bool is_english);
// Replaces a stored row of the same id as a whole.
Result<bool> insert_tag_for_sync(db::Connection& c, const std::string& tag_id,
                                 const std::string& owner_type, const std::string& owner_id,
                                 const std::string& user_id, const std::string& name,
                                 const std::string& name_hash,
                                 const std::optional<std::string>& color, int64_t last_update,
                                 bool is_english);
// Every tag of the user, of books and series alike.
Result<std::vector<SyncedNoteTagRow>> get_synced_tags(db::Connection& c, const std::string& user_id,
                                                      bool is_english);
Result<std::optional<CompleteNoteTagRow>> get_complete_tag(db::Connection& c,
                                                           const std::string& user_id,
                                                           const std::string& tag_id,
                                                           bool is_english);
Result<std::vector<CompleteNoteTagRow>> get_complete_tags_by_owner(db::Connection& c,
                                                                   const std::string& user_id,
                                                                   const std::string& owner_type,
                                                                   const std::string& owner_id,
                                                                   bool is_english);

}  // namespace pennox::domains::note_tag::NoteTagRepository
