/*
 * Keeps series characters and their attributes encrypted at rest: a form's texts are encrypted
 * under the user's key on the way to the repository, and rows are decrypted on the way back. Both
 * list functions run through one visitor, which differs from them only in what it does with the
 * decrypted record. The add and the update share one field encryption, and both ways of adding an
 * attribute share one insert. Deletions are wrapped by the deletions module, which gets a record
 * of what goes and a callback that removes it.
 */
#include "domains/series_character/service.h"

#include <array>
#include <functional>
#include <optional>
#include <utility>

#include "domains/character/kinds.h"
#include "domains/series_character/repo.h"
#include "deletions/repo.h"
#include "helpers/field_cipher.h"
#include "helpers/ids.h"
#include "helpers/messages.h"
#include "helpers/time_util.h"

namespace pennox::domains::series_character::SeriesCharacterService {

namespace {

using character::kAttributeKinds;
using helpers::FieldCipher;

// Each message holds its French text first and its English text second; internal() picks one by
// the en flag.
constexpr Msg kIdRequired{"ID du personnage requis.", "Character ID required."};
constexpr Msg kNotFound{"Personnage non trouvé.", "Character not found."};

// These names go into the deletion records, so they must stay the real names of the tables the
// rows are deleted from.
constexpr std::string_view kCharactersTable = "series_characters";
constexpr std::string_view kAttributesTable = "series_characters_attributes";

// A table of pointers to the form's list members, in the order of kAttributeKinds. The add relies
// on index i meaning the same kind in both, which the assertion below checks at compile time, so a
// list added or moved on one side alone does not build.
constexpr auto kLists = character::attribute_lists<SeriesCharacterPropsPost>();
static_assert(character::attribute_lists_match_kinds<SeriesCharacterPropsPost>());

AppError internal(const Msg& m, bool en) {
  return AppError::internal(m.str(en));
}

// The add and the update store the same values: the first name and the category always
// encrypted (the empty ones too: their columns refuse NULL), the other texts encrypted unless
// empty or absent, which are stored as NULL, and the age as its encrypted decimal text. Fields
// are encrypted in the order of the list's columns.
Result<SeriesCharacterFields> encrypt_fields(const FieldCipher& k,
                                             const SeriesCharacterPropsPost& p) {
  // For texts that are plain strings in the form, where empty is the only way to say there is no
  // value.
  auto text = [&](const std::string& v) { return k.encrypt_non_empty_optional(v); };
  auto opt = [&](const std::optional<std::string>& v) -> Result<std::optional<std::string>> {
    // An absent text skips the cipher altogether; one that is present but empty is left to
    // encrypt_non_empty_optional, as in the lambda above.
    if (!v) return std::optional<std::string>();
    return k.encrypt_non_empty_optional(*v);
  };
  SeriesCharacterFields f;
  f.first_name = TRY(k.encrypt(p.name));
  f.last_name = TRY(text(p.last_name));
  f.nickname = TRY(text(p.nickname));
  // Without an age the field keeps the value it has in a fresh SeriesCharacterFields. An age of 42
  // is encrypted as the text "42", not as a number.
  if (p.age) f.age = TRY(k.encrypt(character::age_text(*p.age)));
  f.gender = TRY(text(p.gender));
  f.species = TRY(text(p.species));
  f.nationality = TRY(text(p.nationality));
  f.status = TRY(text(p.status));
  f.title = TRY(text(p.title));
  f.category = TRY(k.encrypt(p.category));
  f.image = TRY(text(p.image));
  f.role = TRY(text(p.role));
  f.biography = TRY(opt(p.biography));
  f.history = TRY(opt(p.history));
  f.speech_pattern = TRY(opt(p.speech_pattern));
  f.catchphrase = TRY(opt(p.catchphrase));
  f.residence = TRY(opt(p.residence));
  f.notes = TRY(opt(p.notes));
  f.color = TRY(opt(p.color));
  return f;
}

// NULL or empty columns read as their default without decrypting: no age, "alive" for the status,
// the empty text for the others.
Result<std::string> add_attribute(db::Connection& c, const FieldCipher& k,
                                  const std::string& character_id, const std::string& user_id,
                                  std::string_view kind, std::string_view value, bool en) {
  // Each attribute gets its own id and reads the clock itself, so in a long add its time can be a
  // little later than the character's.
  std::string id = helpers::new_uuid();
  int64_t now = helpers::now_unix();
  // The kind is encrypted like the value, so the table does not show in clear which list an entry
  // came from. Both are ready before the insert, and a failure on either writes no row.
  std::string enc_kind = TRY(k.encrypt(kind));
  std::string enc_value = TRY(k.encrypt(value));
  return SeriesCharacterRepository::insert_series_character_attribute(c, id, character_id, user_id,
                                                                      enc_kind, enc_value, now, en);
}

// book_id is left out because these rows belong to a series and not to a book. The table name is
// copied into a string the record owns.
deletions::Deletion deletion_of(std::string_view table, const std::string& id, int64_t deleted_at) {
  return deletions::Deletion{.table_name = std::string(table),
                             .entity_id = id,
                             .book_id = std::nullopt,
                             .deleted_at = deleted_at};
}

}  // namespace

Status visit_series_character_list(db::Connection& c, const std::string& user_id,
                                   const std::string& series_id, bool en,
                                   const std::function<void(const SeriesCharacterProps&)>& visit) {
  // The key is read at the first row, so an empty series needs none. Every row is read before a
  // key or decryption failure decides the answer, as when all rows are read first.
  std::optional<FieldCipher> cipher;
  // The row callback returns nothing and so cannot stop the walk or hand back an error; the first
  // failure is parked here and returned after the walk.
  std::optional<AppError> undecryptable;
  SeriesCharacterProps p;
  // If the repository itself fails, TRY returns that error at once, and it wins over a failure
  // parked in undecryptable.
  TRY(SeriesCharacterRepository::visit_series_characters(
      c, user_id, series_id, en, [&](const character::CharacterRowView& r) {
        // Once a failure is parked the remaining rows are only walked past. With five rows and a
        // bad third one, two are visited and the call still ends in an error.
        if (undecryptable) return;
        if (!cipher) {
          auto k = FieldCipher::for_user(user_id);
          if (!k) {
            undecryptable = std::move(k.error());
            return;
          }
          cipher.emplace(std::move(*k));
        }
        // The visitor runs only after the whole row was decrypted, so it does not see a record
        // that mixes the fields of two rows.
        if (auto done = character::decrypt_character_row(*cipher, r, p)) visit(p);
        else undecryptable = std::move(done.error());
      }));
  if (undecryptable) return fail(std::move(*undecryptable));
  return {};
}

Result<std::vector<SeriesCharacterProps>> get_series_character_list(db::Connection& c,
                                                                    const std::string& user_id,
                                                                    const std::string& series_id,
                                                                    bool en) {
  std::vector<SeriesCharacterProps> out;
  // push_back copies the record, as it must: the visitor's record is overwritten by the next row.
  // On a failure TRY returns the error and the part already collected is dropped.
  TRY(visit_series_character_list(c, user_id, series_id, en,
                                  [&](const SeriesCharacterProps& p) { out.push_back(p); }));
  return out;
}

Result<rec::StreamedList<SeriesCharacterProps>> write_series_character_list(
    db::Connection& c, const std::string& user_id, const std::string& series_id, bool en) {
  rec::StreamedList<SeriesCharacterProps> out;
  // Each record is added to the stream while it is still current, so no copy of it has to outlive
  // the callback.
  TRY(visit_series_character_list(c, user_id, series_id, en,
                                  [&](const SeriesCharacterProps& p) { out.add(p); }));
  return out;
}

Result<std::string> add_series_character(db::Connection& c, const std::string& user_id,
                                         const SeriesCharacterPropsPost& p,
                                         const std::string& series_id, bool en) {
  // The key is read and the character's own texts are encrypted before the savepoint opens, so a
  // failure here has no stored row to undo.
  auto cipher = TRY(FieldCipher::for_user(user_id));
  std::string character_id = helpers::new_uuid();
  int64_t now = helpers::now_unix();
  auto fields = TRY(encrypt_fields(cipher, p));
  // The character and its attributes are stored together or not at all: a failure answers no id,
  // so a half-stored character would be left behind unknown to the caller.
  return db::in_savepoint(c, [&]() -> Result<std::string> {
    // The character goes in before its attributes, which carry its id.
    TRY(SeriesCharacterRepository::insert_series_character(c, user_id, character_id, fields,
                                                           series_id, now, en));
    // List i is stored under kAttributeKinds[i], one row per entry: three entries in the first
    // list give three rows of the first kind, and an empty list gives none.
    for (size_t i = 0; i < kLists.size(); ++i) {
      for (const auto& entry : p.*kLists[i])
        TRY(add_attribute(c, cipher, character_id, user_id, kAttributeKinds[i], entry.name, en));
    }
    return character_id;
  });
}

Result<bool> update_series_character(db::Connection& c, const std::string& user_id,
                                     const SeriesCharacterPropsPost& p, bool en) {
  // Only an absent id is refused here; an empty string goes on to the existence check like any
  // other id.
  if (!p.id) return fail(internal(kIdRequired, en));
  if (!TRY(SeriesCharacterRepository::series_character_exists(c, user_id, *p.id, en)))
    return fail(internal(kNotFound, en));
  auto cipher = TRY(FieldCipher::for_user(user_id));
  int64_t now = helpers::now_unix();
  // The whole set of fields is rebuilt from the form, so a text left out of it replaces the stored
  // one with NULL instead of keeping it. Callers must send the full character.
  auto fields = TRY(encrypt_fields(cipher, p));
  return SeriesCharacterRepository::update_series_character(c, user_id, *p.id, fields, now, en);
}

Result<bool> delete_series_character(db::Connection& c, const std::string& user_id,
                                     const std::string& character_id, int64_t deleted_at, bool en) {
  // An unknown character is an error here, whereas deleting an unknown attribute just answers
  // false.
  if (!TRY(SeriesCharacterRepository::series_character_exists(c, user_id, character_id, en)))
    return fail(internal(kNotFound, en));
  // Only the character is recorded; its attributes go with it on every side.
  return deletions::delete_recorded(
      c, user_id, deletion_of(kCharactersTable, character_id, deleted_at), en, [&] {
        return SeriesCharacterRepository::delete_series_character(c, user_id, character_id, en);
      });
}

Result<SeriesCharacterAttributeList> get_series_character_attributes(
    db::Connection& c, const std::string& user_id, const std::string& character_id, bool en) {
  // The key is read before the rows, so unlike the character list this needs it even when the
  // character has no attribute.
  auto cipher = TRY(FieldCipher::for_user(user_id));
  auto rows =
      TRY(SeriesCharacterRepository::get_series_character_attributes(c, character_id, user_id, en));
  SeriesCharacterAttributeList out;
  out.attributes.reserve(rows.size());
  for (auto& r : rows) {
    // One value that cannot be decrypted fails the whole call; no partial list is answered.
    std::string value = TRY(cipher.decrypt(r.attribute_value));
    out.attributes.push_back({std::move(r.attr_id), std::move(value)});
  }
  return out;
}

Result<std::string> add_series_character_attribute(db::Connection& c,
                                                   const std::string& character_id,
                                                   const std::string& user_id,
                                                   const std::string& kind,
                                                   const std::string& value, bool en) {
  auto cipher = TRY(FieldCipher::for_user(user_id));
  return add_attribute(c, cipher, character_id, user_id, kind, value, en);
}

Result<bool> delete_series_character_attribute(db::Connection& c, const std::string& user_id,
                                               const std::string& attr_id, int64_t deleted_at,
                                               bool en) {
  // No existence check comes first: the answer rests on whether the delete inside the callback
  // found a row.
  return deletions::delete_recorded(
      c, user_id, deletion_of(kAttributesTable, attr_id, deleted_at), en, [&] {
        return SeriesCharacterRepository::delete_series_character_attribute(c, user_id, attr_id,
                                                                            en);
      });
}

}  // namespace pennox::domains::series_character::SeriesCharacterService
