/*
 * Stands between the clear records of the commands and the encrypted rows of SpellRepository.
 * Reads and writes of spell contents first get the user's cipher, then decrypt what the repository
 * returns or encrypt what it is to store. TRY leaves at the first failure, so one text that can't
 * be decrypted fails the whole answer, and a failed encryption stops a write before any statement
 * runs. Deleting skips the cipher and goes through the deletions module. No state is kept between
 * calls.
 */
#include "domains/spell/service.h"

#include <string_view>
#include <unordered_map>
#include <utility>

#include "domains/book/repo.h"
#include "domains/spell/repo.h"
#include "domains/spell/tag_list.h"
#include "domains/spell_tag/repo.h"
#include "deletions/repo.h"
#include "helpers/crypto.h"
#include "helpers/field_cipher.h"
#include "helpers/ids.h"
#include "helpers/messages.h"
#include "helpers/time_util.h"

namespace pennox::domains::spell::SpellService {

namespace {

constexpr Msg kSpellNotFound{"Sort non trouvé.", "Spell not found."};
// Counted in code points, not bytes; the "..." comes on top of it.
constexpr size_t kListDescriptionLength = 150;

using helpers::FieldCipher;

// Builds all the written columns before the database is touched. Description and appearance are
// encrypted even when empty, while the optional texts go through encrypt_optional. The tag ids are
// joined into one text first, so they are stored as a single encrypted value.
Result<SpellColumns> encrypt_spell(const FieldCipher& cipher, const SpellData& s) {
  SpellColumns v;
  v.name = TRY(cipher.encrypt(s.name));
  // Computed from the clear name, not from the encrypted one.
  v.name_hash = helpers::hash_name(s.name);
  v.description = TRY(cipher.encrypt(s.description));
  v.appearance = TRY(cipher.encrypt(s.appearance));
  v.tags = TRY(cipher.encrypt(write_tag_list(s.tags)));
  v.power_level = TRY(cipher.encrypt_optional(s.power_level));
  v.components = TRY(cipher.encrypt_optional(s.components));
  v.limitations = TRY(cipher.encrypt_optional(s.limitations));
  v.notes = TRY(cipher.encrypt_optional(s.notes));
  return v;
}

}  // namespace

std::string cut_description(std::string text) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // In UTF-8 the bytes after the first of a character have the form 10xxxxxx. For "é", 0xC3 is
    // counted and 0xA9 is skipped.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // a continuation byte
    // Reached at the first byte of character 151, so the cut never splits a character. For 151
    // times "é", this happens at i = 300: 300 bytes are kept and the result has 303. With exactly
    // 150, the loop ends and the text comes back whole.
    if (chars == kListDescriptionLength) {
      text.resize(i);
      text += "...";
      return text;
    }
    ++chars;
  }
  return text;
}

Result<SpellListResult> get_spell_list(db::Connection& c, const std::string& user_id,
                                       const std::string& book_id, bool en) {
  auto cipher = TRY(FieldCipher::for_user(user_id));
  auto tools = TRY(book::BookRepository::get_book_tools(c, user_id, book_id, en));
  SpellListResult out;
  // A book without a tools row counts as switched off; the list is still built.
  out.enabled = tools && tools->spells_enabled == 1;

  auto tag_rows = TRY(spell_tag::SpellTagRepository::get_tags_by_book(c, user_id, book_id, en));
  // Looked up by id; the views point into `tag_rows`, which stays in place until the end.
  std::unordered_map<std::string_view, size_t> tag_index;
  tag_index.reserve(tag_rows.size());
  out.tags.reserve(tag_rows.size());
  for (const auto& row : tag_rows) {
    std::string name = TRY(cipher.decrypt(row.name));
    // The index is taken before the push, so it is the position the tag is about to get. If an id
    // came twice, try_emplace would keep the first.
    tag_index.try_emplace(row.tag_id, out.tags.size());
    out.tags.push_back(SpellTagItem{row.tag_id, std::move(name), row.color});
  }

  auto spells = TRY(SpellRepository::get_spells_by_book(c, user_id, book_id, en));
  out.spells.reserve(spells.size());
  for (auto& row : spells) {
    SpellListItem item;
    item.id = std::move(row.spell_id);
    item.name = TRY(cipher.decrypt(row.name));
    if (row.description) {
      std::string description = TRY(cipher.decrypt(*row.description));
      item.description = cut_description(std::move(description));
    }
    if (row.tags) {
      std::string clear_tags = TRY(cipher.decrypt(*row.tags));
      auto ids = read_tag_list(clear_tags);
      item.tags.reserve(ids.size());
      for (const auto& id : ids) {
        auto it = tag_index.find(id);
        // Copies the tag, since several spells may share it and out.tags must stay complete.
        if (it != tag_index.end()) item.tags.push_back(out.tags[it->second]);
      }
    }
    item.series_spell_id = std::move(row.series_spell_id);
    out.spells.push_back(std::move(item));
  }
  return out;
}

Result<SpellDetail> get_spell_detail(db::Connection& c, const std::string& user_id,
                                     const std::string& spell_id, bool en) {
  auto cipher = TRY(FieldCipher::for_user(user_id));
  auto row = TRY(SpellRepository::get_spell(c, user_id, spell_id, en));
  // Covers both an unknown id and another user's spell, which the repository doesn't tell apart.
  if (!row) return fail(AppError::internal(kSpellNotFound.str(en)));
  SpellDetail d;
  d.id = std::move(row->spell_id);
  d.name = TRY(cipher.decrypt(row->name));
  d.description = TRY(cipher.decrypt_or_empty(row->description));
  d.appearance = TRY(cipher.decrypt_or_empty(row->appearance));
  // A null or empty column means no tags, and nothing is decrypted.
  if (row->tags && !row->tags->empty()) {
    std::string clear_tags = TRY(cipher.decrypt(*row->tags));
    d.tags = read_tag_list(clear_tags);
  }
  d.power_level = TRY(cipher.decrypt_optional(row->power_level));
  d.components = TRY(cipher.decrypt_optional(row->components));
  d.limitations = TRY(cipher.decrypt_optional(row->limitations));
  d.notes = TRY(cipher.decrypt_optional(row->notes));
  d.series_spell_id = std::move(row->series_spell_id);
  return d;
}

Result<SpellDetail> create_spell(db::Connection& c, const std::string& user_id,
                                 const std::string& book_id, const SpellData& spell, bool en) {
  auto cipher = TRY(FieldCipher::for_user(user_id));
  std::string id = helpers::new_uuid();
  auto columns = TRY(encrypt_spell(cipher, spell));
  TRY(SpellRepository::insert_spell(c, id, book_id, user_id, columns, helpers::now_unix(),
                                    spell.series_spell_id, en));
  // Answered from the input without reading the row back. The id is moved only now, after the
  // insert has used it, and the values must follow the member order of SpellDetail.
  return SpellDetail{std::move(id), spell.name,           spell.description, spell.appearance,
                     spell.tags,    spell.power_level,    spell.components,  spell.limitations,
                     spell.notes,   spell.series_spell_id};
}

Result<bool> update_spell(db::Connection& c, const std::string& user_id,
                          const std::string& spell_id, const SpellData& spell, bool en) {
  auto cipher = TRY(FieldCipher::for_user(user_id));
  auto columns = TRY(encrypt_spell(cipher, spell));
  // The contents are replaced as a whole, so the front end has to send every field, not just the
  // changed ones; only an absent series link is left as stored.
  return SpellRepository::update_spell(c, user_id, spell_id, columns, helpers::now_unix(),
                                       spell.series_spell_id, en);
}

Result<bool> delete_spell(db::Connection& c, const std::string& user_id, const std::string& book_id,
                          const std::string& spell_id, int64_t deleted_at, bool en) {
  deletions::Deletion d{"book_spells", spell_id, book_id, deleted_at};
  // The delete is passed as a callback so that delete_recorded can tie it to the deletion record.
  // Calling the repository directly would remove the spell without leaving a record.
  return deletions::delete_recorded(
      c, user_id, d, en, [&] { return SpellRepository::delete_spell(c, user_id, spell_id, en); });
}

}  // namespace pennox::domains::spell::SpellService
