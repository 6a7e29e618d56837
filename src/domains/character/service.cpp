/*
 * Stands between the plain character records and the encrypted rows of the repository. Each public
 * call first obtains the user's cipher, or for lists the book's switch and then the cipher. Writes
 * encrypt the texts and hand them to the repository, while reads decrypt rows as they arrive. Both
 * list functions are thin collectors over visit_character_list, and creation stores its entries
 * through the same helper as the single entry call. The first failure ends a call, and creation
 * wraps its inserts in a savepoint.
 */
#include "domains/character/service.h"

#include <array>
#include <functional>
#include <unordered_map>

#include "domains/book/repo.h"
#include "domains/character/kinds.h"
#include "domains/character/repo.h"
#include "helpers/field_cipher.h"
#include "helpers/ids.h"
#include "helpers/time_util.h"

namespace pennox::domains::character::CharacterService {

namespace {

using helpers::FieldCipher;
// Position is what links a list to its kind: entries of kLists[i] are stored under
// kAttributeKinds[i]. The assertion below stops the build when the two no longer match, which
// would otherwise file entries under the wrong kind.
constexpr auto kLists = attribute_lists<CharacterPropsPost>();
static_assert(attribute_lists_match_kinds<CharacterPropsPost>());

// Creation and update store the same values: every text encrypted (the empty one too), "alive"
// for an empty status, the empty text for an absent optional text, no age as NULL.
Result<EncryptedCharacterFields> encrypt_fields(const FieldCipher& k, const CharacterPropsPost& p) {
  // Makes an absent text and an empty one the same in the store: both become the encryption of the
  // empty text.
  auto opt = [&](const std::optional<std::string>& v) { return k.encrypt(v ? *v : std::string()); };
  EncryptedCharacterFields f;
  f.first_name = TRY(k.encrypt(p.name));
  f.last_name = TRY(k.encrypt(p.last_name));
  f.nickname = TRY(k.encrypt(p.nickname));
  // The one field that may stay unset. An age of 0 is still a value and is encrypted, because the
  // test is on presence and not on the number.
  if (p.age) f.age = TRY(k.encrypt(age_text(*p.age)));
  f.gender = TRY(k.encrypt(p.gender));
  f.species = TRY(k.encrypt(p.species));
  f.nationality = TRY(k.encrypt(p.nationality));
  f.status = TRY(k.encrypt(p.status.empty() ? std::string_view("alive") : p.status));
  f.title = TRY(k.encrypt(p.title));
  f.category = TRY(k.encrypt(p.category));
  f.image = TRY(k.encrypt(p.image));
  f.role = TRY(k.encrypt(p.role));
  f.biography = TRY(opt(p.biography));
  f.history = TRY(opt(p.history));
  f.speech_pattern = TRY(opt(p.speech_pattern));
  f.catchphrase = TRY(opt(p.catchphrase));
  f.residence = TRY(opt(p.residence));
  f.notes = TRY(opt(p.notes));
  f.color = TRY(opt(p.color));
  return f;
}

// Fills p from one row. p may still hold the previous row's values, so anything that is set
// conditionally must be cleared first.
Status decrypt_row(const FieldCipher& k, const CharacterRowView& r, CharacterProps& p) {
  TRY(decrypt_character_row(k, r, p));
  // Without this reset, a row with no series link that follows one linked to "s1" would be
  // reported as linked to "s1" as well.
  p.series_character_id.reset();
  if (r.series_character_id) p.series_character_id = std::string(*r.series_character_id);
  return {};
}

// Encrypts the kind as well as the value, so the store shows neither. It takes the cipher from its
// caller, which lets create_character use one cipher for all its entries.
Result<std::string> add_attribute(db::Connection& c, const FieldCipher& k,
                                  const std::string& character_id, const std::string& user_id,
                                  std::string_view kind, std::string_view value, bool en,
                                  const std::optional<std::string>& attr_id) {
  std::string id = TRY(helpers::id_or_new_uuid(attr_id, en));
  std::string enc_kind = TRY(k.encrypt(kind));
  std::string enc_value = TRY(k.encrypt(value));
  return CharacterRepository::insert_attribute(c, id, character_id, user_id, enc_kind, enc_value,
                                               helpers::now_unix(), en);
}

}  // namespace

Result<bool> visit_character_list(db::Connection& c, const std::string& user_id,
                                  const std::string& book_id, bool en,
                                  const std::function<void(const CharacterProps&)>& visit) {
  auto tools = TRY(book::BookRepository::get_book_tools(c, user_id, book_id, en));
  // A book without a tools row counts as switched off. The switch is reported but does not filter:
  // the characters are visited either way.
  const bool enabled = tools && tools->characters_enabled == 1;
  auto cipher = TRY(FieldCipher::for_user(user_id));
  // Rows are decrypted as they are read; a row that cannot be read still fails the list before
  // a value that cannot be decrypted does, as when every row is read first.
  std::optional<AppError> undecryptable;
  CharacterProps p;
  // The callback returns nothing and so cannot stop the reading; it records the first decryption
  // error and ignores later rows. With five rows and the third undecryptable, rows 1 and 2 are
  // visited and 4 and 5 skipped. If reading row 5 then fails, TRY returns that error and not the
  // recorded one.
  TRY(CharacterRepository::get_characters(c, user_id, book_id, en, [&](const CharacterRowView& r) {
    if (undecryptable) return;
    if (auto done = decrypt_row(cipher, r, p)) visit(p);
    else undecryptable = std::move(done.error());
  }));
  if (undecryptable) return fail(std::move(*undecryptable));
  return enabled;
}

Result<CharacterListResponse> get_character_list(db::Connection& c, const std::string& user_id,
                                                 const std::string& book_id, bool en) {
  CharacterListResponse out;
  out.enabled = TRY(visit_character_list(c, user_id, book_id, en, [&](const CharacterProps& p) {
    // The push must copy, since p is the record that the next row overwrites. If the visit fails
    // midway, TRY leaves and the partly filled answer is dropped.
    out.characters.push_back(p);
  }));
  return out;
}

Result<CharacterListAnswer> write_character_list(db::Connection& c, const std::string& user_id,
                                                 const std::string& book_id, bool en) {
  CharacterListAnswer out;
  out.enabled = TRY(visit_character_list(c, user_id, book_id, en, [&](const CharacterProps& p) {
    out.characters.add(p);
  }));
  return out;
}

// Groups on the decrypted kind. Entries of kinds A, B, A give two groups: A with the first and
// third entries, B with the second. A single entry that cannot be decrypted fails the whole call.
Result<std::vector<CharacterAttributeGroup>> get_character_attributes(
    db::Connection& c, const std::string& character_id, const std::string& user_id, bool en) {
  auto cipher = TRY(FieldCipher::for_user(user_id));
  auto rows = TRY(CharacterRepository::get_attributes(c, character_id, user_id, en));
  std::vector<CharacterAttributeGroup> groups;
  if (rows.empty()) return groups;
  // Holds indexes and not pointers, because groups may reallocate as it grows.
  std::unordered_map<std::string, size_t> group_of;  // kind text -> index in groups
  for (auto& r : rows) {
    std::string kind = TRY(cipher.decrypt(r.attribute_name));
    std::string value = TRY(cipher.decrypt_or_empty(r.attribute_value));
    // groups.size() is the index the new group will get from the push below. kind is passed as an
    // lvalue, so the map keeps its own copy and the text can still be moved into the group.
    auto [it, fresh] = group_of.try_emplace(kind, groups.size());
    if (fresh) groups.push_back({std::move(kind), {}});
    groups[it->second].values.push_back({std::move(r.attr_id), std::move(value)});
  }
  return groups;
}

Result<std::string> add_character_attribute(db::Connection& c, const std::string& character_id,
                                            const std::string& user_id, const std::string& kind,
                                            const std::string& value, bool en,
                                            const std::optional<std::string>& attr_id) {
  auto cipher = TRY(FieldCipher::for_user(user_id));
  return add_attribute(c, cipher, character_id, user_id, kind, value, en, attr_id);
}

Result<std::string> create_character(db::Connection& c, const std::string& user_id,
                                     const CharacterPropsPost& p, const std::string& book_id,
                                     bool en, const std::optional<std::string>& id) {
  auto cipher = TRY(FieldCipher::for_user(user_id));
  std::string character_id = TRY(helpers::id_or_new_uuid(id, en));
  int64_t now = helpers::now_unix();
  // Encryption comes before the savepoint, so a character field that cannot be encrypted fails
  // before anything is written.
  auto fields = TRY(encrypt_fields(cipher, p));
  // The character and its entries are stored together or not at all: a half-stored character
  // could not be created again under the same id.
  return db::in_savepoint(c, [&]() -> Result<std::string> {
    // The character goes in before its entries, which refer to it by character_id.
    TRY(CharacterRepository::insert_character(c, user_id, character_id, fields, book_id, en,
                                              p.series_character_id, now));
    for (size_t i = 0; i < kLists.size(); ++i) {
      // The entry's name is what gets stored as the value; the kind comes from the list it stands
      // in. Each entry gets a fresh id and takes its own time, not the character's now.
      for (const auto& entry : p.*kLists[i])
        TRY(add_attribute(c, cipher, character_id, user_id, kAttributeKinds[i], entry.name, en,
                          std::nullopt));
    }
    return character_id;
  });
}

Result<bool> update_character(db::Connection& c, const std::string& user_id,
                              const CharacterPropsPost& p, bool en) {
  auto cipher = TRY(FieldCipher::for_user(user_id));
  // Checked after the cipher, so a cipher that cannot be obtained is an error even for a form
  // without an id.
  if (!p.id) return false;
  int64_t now = helpers::now_unix();
  auto fields = TRY(encrypt_fields(cipher, p));
  return CharacterRepository::update_character(c, user_id, *p.id, fields, now, en,
                                               p.series_character_id);
}

}  // namespace pennox::domains::character::CharacterService
