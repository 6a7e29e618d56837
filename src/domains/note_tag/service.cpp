/*
 * Turns clear tag names into stored form and back, and keeps the notes in step when a tag is
 * deleted. Writing a name derives two values from the clear text, an encrypted one for reading
 * back and a digest, which must be renewed together. Reading decrypts with a cipher the caller
 * supplies, while the writing functions obtain their own from the user id. Deletion spans two
 * tables, so it runs inside deletions::delete_recorded: the notes are rewritten first, then the
 * tag row is removed. TRY passes the first failure straight to the caller.
 */
#include "domains/note_tag/service.h"

#include <algorithm>

#include "domains/note/repo.h"
#include "domains/note/tag_list.h"
#include "domains/note_tag/repo.h"
#include "deletions/repo.h"
#include "helpers/crypto.h"
#include "helpers/field_cipher.h"
#include "helpers/ids.h"
#include "helpers/time_util.h"

namespace pennox::domains::note_tag::NoteTagService {

Result<NoteTagItem> create_note_tag(db::Connection& c, const std::string& user_id,
                                    const std::string& owner_type, const std::string& owner_id,
                                    const std::string& name, const std::optional<std::string>& color,
                                    bool en) {
  // Obtaining the cipher and encrypting come before the insert, so a failure in either leaves the
  // table untouched.
  auto cipher = TRY(helpers::FieldCipher::for_user(user_id));
  std::string id = helpers::new_uuid();
  std::string encrypted = TRY(cipher.encrypt(name));
  // The digest is taken from the clear name, not from the encrypted text, and has to match the
  // name stored beside it.
  std::string digest = helpers::hash_name(name);
  int64_t now = helpers::now_unix();
  TRY(NoteTagRepository::insert_tag(c, id, owner_type, owner_id, user_id, encrypted, digest, color,
                                    now, en));
  // The id can be moved out now that the insert has used it. The item carries the clear name the
  // caller passed, so nothing is decrypted again.
  return NoteTagItem{std::move(id), name, color};
}

Result<std::vector<NoteTagItem>> get_owner_tags(db::Connection& c, const std::string& user_id,
                                                const helpers::FieldCipher& cipher,
                                                const std::string& owner_type,
                                                const std::string& owner_id, bool en) {
  auto rows = TRY(NoteTagRepository::get_tags_by_owner(c, user_id, owner_type, owner_id, en));
  std::vector<NoteTagItem> out;
  out.reserve(rows.size());
  for (auto& row : rows) {
    // One name that cannot be decrypted fails the whole call; no partial list is returned.
    std::string name = TRY(cipher.decrypt(row.name));
    out.push_back({std::move(row.tag_id), std::move(name), std::move(row.color)});
  }
  return out;
}

Result<bool> update_note_tag(db::Connection& c, const std::string& user_id,
                             const std::string& tag_id, const std::string& name,
                             const std::optional<std::string>& color, bool en) {
  auto cipher = TRY(helpers::FieldCipher::for_user(user_id));
  std::string encrypted = TRY(cipher.encrypt(name));
  // Encrypted name and digest are both rebuilt on each update, even when just the colour changes,
  // because the statement overwrites the two columns.
  std::string digest = helpers::hash_name(name);
  int64_t now = helpers::now_unix();
  return NoteTagRepository::update_tag(c, user_id, tag_id, encrypted, digest, color, now, en);
}

namespace {
// Takes every occurrence of tag_id out of the owner's notes that carry it.
Status strip_tag_from_notes(db::Connection& c, const std::string& user_id,
                            const helpers::FieldCipher& cipher, const std::string& owner_type,
                            const std::string& owner_id, const std::string& tag_id, bool en) {
  auto notes = TRY(note::NoteRepository::get_notes_by_owner(c, user_id, owner_type, owner_id, en));
  // Taken once before the loop, so the notes changed by one deletion share the same update time.
  int64_t now = helpers::now_unix();
  for (const auto& n : notes) {
    // An empty stored list, like a NULL one, holds no tags.
    auto clear = TRY(cipher.decrypt_non_empty_optional(n.tags));
    if (!clear) continue;
    auto ids = note::read_tag_list(*clear);
    // Notes whose list cannot be read or does not hold the id are skipped, so they are neither
    // rewritten nor given a new update time.
    if (!ids || std::find(ids->begin(), ids->end(), tag_id) == ids->end()) continue;
    // Removes duplicates too: with ids a, b, a and tag a, the list written back is b.
    std::erase(*ids, tag_id);
    std::string encrypted = TRY(cipher.encrypt(note::write_tag_list(*ids)));
    TRY(note::NoteRepository::update_note_tags(c, user_id, n.note_id, encrypted, now, en));
  }
  return {};
}
}  // namespace

Result<bool> delete_note_tag(db::Connection& c, const std::string& user_id,
                             const std::string& owner_type, const std::string& owner_id,
                             const std::string& tag_id, int64_t deleted_at, bool en) {
  // Done before the recorded deletion starts, so a missing cipher stops the call before a note or
  // the tag is touched.
  auto cipher = TRY(helpers::FieldCipher::for_user(user_id));
  deletions::Deletion d{"note_tags", tag_id, owner_id, deleted_at};
  // The explicit return type is needed because TRY may return an error from inside the lambda
  // while the normal path returns a bool Result. Those returns leave the lambda, handing the
  // outcome to delete_recorded.
  return deletions::delete_recorded(c, user_id, d, en, [&]() -> Result<bool> {
    TRY(strip_tag_from_notes(c, user_id, cipher, owner_type, owner_id, tag_id, en));
    return NoteTagRepository::delete_tag(c, user_id, tag_id, en);
  });
}

}  // namespace pennox::domains::note_tag::NoteTagService
