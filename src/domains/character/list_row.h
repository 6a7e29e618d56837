// One character of a list as stored and as answered, shared by book and series characters: the
// row's texts borrowed from the statement, and their decryption into a reused answer record.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite/sqlite.h"
#include "domains/character/kinds.h"
#include "helpers/field_cipher.h"

namespace pennox::domains::character {

// Borrowed from the statement while it is read. The columns that synchronisation or an earlier
// schema may leave NULL read as empty text or absent; first_name and category are NOT NULL.
struct CharacterRowView {
  std::string_view character_id, first_name, last_name;
  std::optional<std::string_view> nickname, age, gender, species, nationality, status;
  std::string_view title, category, image, role, biography, history;
  std::optional<std::string_view> speech_pattern, catchphrase, residence, notes, color,
      series_character_id;  // book characters only
};

// Columns 0 to 19 in the order both lists select them: character_id, first_name, last_name,
// nickname, age, gender, species, nationality, status, title, category, image, role, biography,
// history, speech_pattern, catchphrase, residence, notes, color.
inline CharacterRowView read_character_row(db::Row& r) {
  return CharacterRowView{.character_id = r.text_view(0),
                          .first_name = r.text_view(1),
                          .last_name = r.text_view_or_empty(2),
                          .nickname = r.opt_text_view(3),
                          .age = r.opt_text_view(4),
                          .gender = r.opt_text_view(5),
                          .species = r.opt_text_view(6),
                          .nationality = r.opt_text_view(7),
                          .status = r.opt_text_view(8),
                          .title = r.text_view_or_empty(9),
                          .category = r.text_view(10),
                          .image = r.text_view_or_empty(11),
                          .role = r.text_view_or_empty(12),
                          .biography = r.text_view_or_empty(13),
                          .history = r.text_view_or_empty(14),
                          .speech_pattern = r.opt_text_view(15),
                          .catchphrase = r.opt_text_view(16),
                          .residence = r.opt_text_view(17),
                          .notes = r.opt_text_view(18),
                          .color = r.opt_text_view(19),
                          .series_character_id = std::nullopt};
}

// The list's read rules into `p`, whose buffers are reused from row to row: empty or NULL texts
// read as empty, an empty status as "alive", the age as a number (an empty one as no age).
template <class Props>
Status decrypt_character_row(const helpers::FieldCipher& k, const CharacterRowView& r, Props& p) {
  p.id.assign(r.character_id);
  TRY(k.decrypt_or_empty_into(r.first_name, p.name));
  TRY(k.decrypt_or_empty_into(r.last_name, p.last_name));
  TRY(k.decrypt_or_empty_into(r.nickname, p.nickname));
  p.age.reset();
  if (auto age = TRY(k.decrypt_non_empty_optional(r.age)); age && !age->empty())
    p.age = age_from_text(*age);
  TRY(k.decrypt_or_empty_into(r.gender, p.gender));
  TRY(k.decrypt_or_empty_into(r.species, p.species));
  TRY(k.decrypt_or_empty_into(r.nationality, p.nationality));
  p.status = TRY(k.decrypt_non_empty_optional(r.status)).value_or("alive");
  TRY(k.decrypt_or_empty_into(r.title, p.title));
  TRY(k.decrypt_or_empty_into(r.category, p.category));
  TRY(k.decrypt_or_empty_into(r.image, p.image));
  TRY(k.decrypt_or_empty_into(r.role, p.role));
  TRY(k.decrypt_or_empty_into(r.biography, p.biography));
  TRY(k.decrypt_or_empty_into(r.history, p.history));
  TRY(k.decrypt_or_empty_into(r.speech_pattern, p.speech_pattern));
  TRY(k.decrypt_or_empty_into(r.catchphrase, p.catchphrase));
  TRY(k.decrypt_or_empty_into(r.residence, p.residence));
  TRY(k.decrypt_or_empty_into(r.notes, p.notes));
  TRY(k.decrypt_or_empty_into(r.color, p.color));
  return {};
}

}  // namespace pennox::domains::character
