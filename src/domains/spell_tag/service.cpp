/*
 * Translates between clear tag records and the encrypted table. Each function first gets the
 * user's FieldCipher, so if that fails no row has been touched. A name is stored twice, encrypted
 * for reading back and as the digest from hash_name, while the colour is stored as given. Deletion
 * also reaches into the spells: within deletions::delete_recorded it rewrites the tag lists that
 * hold the id, then removes the tag row.
 */
#include "domains/spell_tag/service.h"

#include <algorithm>
#include <utility>

#include "domains/spell/repo.h"
#include "domains/spell/tag_list.h"
#include "domains/spell_tag/repo.h"
#include "deletions/repo.h"
#include "helpers/crypto.h"
#include "helpers/field_cipher.h"
#include "helpers/ids.h"
#include "helpers/time_util.h"

namespace pennox::domains::spell_tag::SpellTagService {

using helpers::FieldCipher;

Result<std::vector<SpellTagItem>> get_spell_tags(db::Connection& c, const std::string& user_id,
                                                 const std::string& book_id, bool en) {
  auto cipher = TRY(FieldCipher::for_user(user_id));
  auto rows = TRY(SpellTagRepository::get_tags_by_book(c, user_id, book_id, en));
  std::vector<SpellTagItem> out;
  out.reserve(rows.size());
  for (auto& row : rows) {
    // One name that can't be decrypted fails the whole call; no partial list is answered.
    std::string name = TRY(cipher.decrypt(row.name));
    out.push_back(SpellTagItem{std::move(row.tag_id), std::move(name), std::move(row.color)});
  }
  return out;
}

Result<SpellTagItem> create_spell_tag(db::Connection& c, const std::string& user_id,
                                      const std::string& book_id, const std::string& name,
                                      const std::optional<std::string>& color,
                                      const std::optional<std::string>& id, bool en) {
  auto cipher = TRY(FieldCipher::for_user(user_id));
  std::string tag_id = TRY(helpers::id_or_new_uuid(id, en));
  std::string enc_name = TRY(cipher.encrypt(name));
  TRY(SpellTagRepository::insert_tag(c, tag_id, book_id, user_id, enc_name,
                                     helpers::hash_name(name), color, helpers::now_unix(), en));
  return SpellTagItem{std::move(tag_id), name, color};
}

Result<bool> update_spell_tag(db::Connection& c, const std::string& user_id,
                              const std::string& tag_id, const std::string& name,
                              const std::optional<std::string>& color, bool en) {
  auto cipher = TRY(FieldCipher::for_user(user_id));
  std::string enc_name = TRY(cipher.encrypt(name));
  // The digest is recomputed along with the encrypted name, because both columns must describe the
  // same text.
  return SpellTagRepository::update_tag(c, user_id, tag_id, enc_name, helpers::hash_name(name),
                                        color, helpers::now_unix(), en);
}

Result<bool> delete_spell_tag(db::Connection& c, const std::string& user_id,
                              const std::string& book_id, const std::string& tag_id,
                              int64_t deleted_at, bool en) {
  auto cipher = TRY(FieldCipher::for_user(user_id));
  deletions::Deletion d{"book_spell_tags", tag_id, book_id, deleted_at};
  // The stripping belongs to the delete: a failure anywhere leaves every spell and the tag as
  // they were.
  return deletions::delete_recorded(c, user_id, d, en, [&]() -> Result<bool> {
    // The book id must be the tag's own: only this book's spells are searched, whereas the tag row
    // is deleted by tag and user whatever the book.
    auto spells = TRY(spell::SpellRepository::get_spells_by_book(c, user_id, book_id, en));
    // Read once, so that all spells rewritten by this deletion carry the same time.
    int64_t now = helpers::now_unix();
    for (const auto& row : spells) {
      if (!row.tags) continue;
      std::string clear = TRY(cipher.decrypt(*row.tags));
      // A text that is not a list of strings reads as empty, finds no match below and so stays
      // stored as it was.
      auto ids = spell::read_tag_list(clear);
      // std::remove moves the kept ids forward and returns their new end: without t2,
      // [t1,t2,t3,t2] starts with t1,t3, and the erase cuts the two leftover places.
      auto kept = std::remove(ids.begin(), ids.end(), tag_id);
      if (kept == ids.end()) continue;
      ids.erase(kept, ids.end());
      // When the last id goes, the spell gets an encrypted empty list, not a NULL.
      std::string enc = TRY(cipher.encrypt(spell::write_tag_list(ids)));
      TRY(spell::SpellRepository::update_spell_tags(c, user_id, row.spell_id, enc, now, en));
    }
    return SpellTagRepository::delete_tag(c, user_id, tag_id, en);
  });
}

}  // namespace pennox::domains::spell_tag::SpellTagService
