// Note tags around their repository: the name encrypted and digested on the way in, decrypted on
// the way out. Deleting a tag first takes its id out of the tag lists of its owner's notes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "domains/note_tag/records.h"

namespace pennox::helpers {
class FieldCipher;
}

namespace pennox::domains::note_tag::NoteTagService {

// A new tag under a new UUID; names may repeat within an owner.
Result<NoteTagItem> create_note_tag(db::Connection& c, const std::string& user_id,
                                    const std::string& owner_type, const std::string& owner_id,
                                    const std::string& name, const std::optional<std::string>& color,
                                    bool is_english);

// The tags of exactly that owner, decrypted with the caller's cipher, in the store's order.
Result<std::vector<NoteTagItem>> get_owner_tags(db::Connection& c, const std::string& user_id,
                                                const helpers::FieldCipher& cipher,
                                                const std::string& owner_type,
                                                const std::string& owner_id, bool is_english);

// New name and colour (an absent colour clears it); false when the user has no such tag.
Result<bool> update_note_tag(db::Connection& c, const std::string& user_id,
                             const std::string& tag_id, const std::string& name,
                             const std::optional<std::string>& color, bool is_english);

// Strips the id from the owner's notes, deletes the tag and records the deletion under the owner
// id, all or nothing. False when there was no tag row (the notes are stripped all the same).
Result<bool> delete_note_tag(db::Connection& c, const std::string& user_id,
                             const std::string& owner_type, const std::string& owner_id,
                             const std::string& tag_id, int64_t deleted_at, bool is_english);

}  // namespace pennox::domains::note_tag::NoteTagService
