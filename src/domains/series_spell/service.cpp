/*
 * Turns the callers' clear spells and tags into encrypted rows and back. The operations that carry
 * texts first obtain the user's cipher, so a failure there ends them before any statement runs.
 * Adding and updating a spell share one builder of stored values, which encrypts the texts and
 * takes the digest from the clear name. Reads fetch their rows first and decrypt field by field;
 * one field that fails to decrypt fails the whole read. The two deletes need no cipher: they hand
 * the removal of the row as a callback to the code that keeps deletion records.
 */
#include "domains/series_spell/service.h"

#include <string_view>
#include <utility>
#include <vector>

#include "domains/note/tag_list.h"
#include "domains/series_spell/repo.h"
#include "deletions/repo.h"
#include "helpers/crypto.h"
#include "helpers/field_cipher.h"
#include "helpers/ids.h"
#include "helpers/messages.h"
#include "helpers/time_util.h"

namespace pennox::domains::series_spell::SeriesSpellService {

namespace {

using helpers::FieldCipher;

constexpr Msg kSpellNotFound{"Sort non trouvé.", "Spell not found."};

// The view borrows the string inside s, so s has to outlive each use. The callers here pass it
// straight into a cipher call while the owning struct is still alive.
std::optional<std::string_view> view(const OptText& s) {
  if (!s) return std::nullopt;
  return std::string_view(*s);
}

// A text left out is stored as the empty text itself.
Result<std::string> encrypt_or_empty(const FieldCipher& cipher, const OptText& text) {
  if (!text) return std::string();
  return cipher.encrypt(*text);
}

// Builds the complete set of values, not a patch: a text missing from t gets its "left out" form.
// The first failing encryption returns its error and no values.
Result<SeriesSpellValues> stored_values(const FieldCipher& cipher, const std::string& name,
                                        const SeriesSpellTexts& t) {
  SeriesSpellValues v;
  v.name = TRY(cipher.encrypt(name));
  // Taken from the clear name rather than from v.name, so the digest does not depend on the
  // cipher's output.
  v.name_hash = helpers::hash_name(name);
  v.description = TRY(encrypt_or_empty(cipher, t.description));
  v.appearance = TRY(encrypt_or_empty(cipher, t.appearance));
  // An absent list and an empty one are stored alike, so a later read cannot tell them apart.
  v.tags = TRY(cipher.encrypt(note::write_tag_list(t.tags ? *t.tags : std::vector<std::string>{})));
  v.power_level = TRY(cipher.encrypt_optional(view(t.power_level)));
  v.components = TRY(cipher.encrypt_optional(view(t.components)));
  v.limitations = TRY(cipher.encrypt_optional(view(t.limitations)));
  v.notes = TRY(cipher.encrypt_optional(view(t.notes)));
  v.last_update = helpers::now_unix();
  return v;
}

// The stored tag list: "" is the empty list; a text that is not a JSON array of strings too.
Result<std::vector<std::string>> read_tags(const FieldCipher& cipher, const std::string& stored) {
  if (stored.empty()) return std::vector<std::string>{};
  // A failed decryption is returned as an error, while clear text that does not parse as a list is
  // quietly read as no tags.
  std::string clear = TRY(cipher.decrypt(stored));
  auto ids = note::read_tag_list(clear);
  if (!ids) return std::vector<std::string>{};
  return std::move(*ids);
}

}  // namespace

Result<std::string> add_series_spell(db::Connection& c, const std::string& user_id,
                                     const std::string& series_id, const std::string& name, bool en,
                                     const SeriesSpellTexts& texts) {
  auto cipher = TRY(FieldCipher::for_user(user_id));
  // The id is made here, so the row has its identity before the insert runs.
  std::string id = helpers::new_uuid();
  auto values = TRY(stored_values(cipher, name, texts));
  return SeriesSpellRepository::insert_spell(c, id, series_id, user_id, values, en);
}

Result<bool> update_series_spell(db::Connection& c, const std::string& user_id,
                                 const std::string& spell_id, const std::string& name, bool en,
                                 const SeriesSpellTexts& texts) {
  auto cipher = TRY(FieldCipher::for_user(user_id));
  // Nothing is merged with the stored row. With only notes given, the description becomes "", the
  // tag list becomes empty and power_level becomes NULL, so a caller must send back the texts it
  // wants to keep.
  auto values = TRY(stored_values(cipher, name, texts));
  return SeriesSpellRepository::update_spell(c, user_id, spell_id, values, en);
}

Result<SeriesSpellListResult> get_series_spell_list(db::Connection& c, const std::string& user_id,
                                                    const std::string& series_id, bool en) {
  auto cipher = TRY(FieldCipher::for_user(user_id));
  // Spells and tags come from two separate reads and are not joined. A spell may carry the id of a
  // deleted tag, so whoever resolves item.tags against out.tags must expect ids without a match.
  auto spells = TRY(SeriesSpellRepository::get_spells_by_series(c, user_id, series_id, en));
  auto tags = TRY(SeriesSpellRepository::get_tags_by_series(c, user_id, series_id, en));
  SeriesSpellListResult out;
  out.spells.reserve(spells.size());
  for (auto& row : spells) {
    SeriesSpellListItem item;
    item.name = TRY(cipher.decrypt_or_empty(row.name));
    // Whole: the series list never shortens a description.
    item.description = TRY(cipher.decrypt_or_empty(row.description));
    // These are tag ids; the names are found in the tag half of the result.
    item.tags = TRY(read_tags(cipher, row.tags));
    item.id = std::move(row.spell_id);
    out.spells.push_back(std::move(item));
  }
  out.tags.reserve(tags.size());
  for (auto& row : tags) {
    SeriesSpellTagItem item;
    item.name = TRY(cipher.decrypt_or_empty(row.name));
    item.id = std::move(row.tag_id);
    // Colours are stored in clear and pass through without the cipher.
    item.color = std::move(row.color);
    out.tags.push_back(std::move(item));
  }
  return out;
}

Result<SeriesSpellDetail> get_series_spell_detail(db::Connection& c, const std::string& user_id,
                                                  const std::string& spell_id, bool en) {
  auto cipher = TRY(FieldCipher::for_user(user_id));
  auto row = TRY(SeriesSpellRepository::get_spell(c, user_id, spell_id, en));
  // An absent row is reported as an internal error with its own text, not as an empty detail.
  if (!row) return fail(AppError::internal(kSpellNotFound.str(en)));
  SeriesSpellDetail d;
  d.name = TRY(cipher.decrypt_or_empty(row->name));
  d.description = TRY(cipher.decrypt_or_empty(row->description));
  d.appearance = TRY(cipher.decrypt_or_empty(row->appearance));
  d.tags = TRY(read_tags(cipher, row->tags));
  // The optional texts go through decrypt_optional, so the detail can keep an absent text apart
  // from an empty one.
  d.power_level = TRY(cipher.decrypt_optional(view(row->power_level)));
  d.components = TRY(cipher.decrypt_optional(view(row->components)));
  d.limitations = TRY(cipher.decrypt_optional(view(row->limitations)));
  d.notes = TRY(cipher.decrypt_optional(view(row->notes)));
  d.id = std::move(row->spell_id);
  return d;
}

Result<std::string> add_series_spell_tag(db::Connection& c, const std::string& user_id,
                                         const std::string& series_id, const std::string& name,
                                         bool en, const std::optional<std::string>& color) {
  auto cipher = TRY(FieldCipher::for_user(user_id));
  std::string id = helpers::new_uuid();
  std::string enc = TRY(cipher.encrypt(name));
  // The encrypted name and the digest both come from the same clear name and have to be written
  // together.
  return SeriesSpellRepository::insert_tag(c, id, series_id, user_id, enc, helpers::hash_name(name),
                                           color, helpers::now_unix(), en);
}

Result<bool> update_series_spell_tag(db::Connection& c, const std::string& user_id,
                                     const std::string& tag_id, const std::string& name, bool en,
                                     const std::optional<std::string>& color) {
  auto cipher = TRY(FieldCipher::for_user(user_id));
  std::string enc = TRY(cipher.encrypt(name));
  // The colour is rewritten on each update: leaving it out clears the stored one.
  return SeriesSpellRepository::update_tag(c, user_id, tag_id, enc, helpers::hash_name(name), color,
                                           helpers::now_unix(), en);
}

Result<bool> delete_series_spell(db::Connection& c, const std::string& user_id,
                                 const std::string& spell_id, int64_t deleted_at, bool en) {
  // The table name in the record must be that of the table the callback deletes from. The deletion
  // time is the caller's, not the current time.
  deletions::Deletion d{"series_spells", spell_id, std::nullopt, deleted_at};
  // The callback captures by reference, so it has to run before this function returns.
  return deletions::delete_recorded(c, user_id, d, en, [&] {
    return SeriesSpellRepository::delete_spell(c, user_id, spell_id, en);
  });
}

Result<bool> delete_series_spell_tag(db::Connection& c, const std::string& user_id,
                                     const std::string& tag_id, int64_t deleted_at, bool en) {
  // Same scheme as for spells, under the tag table's own name.
  deletions::Deletion d{"series_spell_tags", tag_id, std::nullopt, deleted_at};
  return deletions::delete_recorded(
      c, user_id, d, en, [&] { return SeriesSpellRepository::delete_tag(c, user_id, tag_id, en); });
}

}  // namespace pennox::domains::series_spell::SeriesSpellService
