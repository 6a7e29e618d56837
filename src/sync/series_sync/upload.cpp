// The complete series for the server: every stored row of the series, decrypted.
#include "sync/series_sync/service.h"

#include <array>
#include <charconv>

#include "sync/apply/clear_records.h"
#include "domains/note/repo.h"
#include "domains/note_tag/repo.h"
#include "sync/series_sync/service_parts.h"

namespace pennox::sync::series_sync::SeriesSyncService {

namespace {

using namespace parts;

// The stored age reads as a number, or null: an optional sign and digits, in the 64-bit range.
std::optional<int64_t> parse_age(std::string_view s) {
  // std::from_chars accepts a minus sign but no plus, so a leading plus is dropped first: "+42" is
  // read as "42".
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  // Without digits there is no number: an empty text, a lone plus (empty by now) or a lone minus
  // gives null, not 0.
  if (s.empty() || (s.size() == 1 && s.front() == '-')) return std::nullopt;
  // Checked to the end, so "12 years" gives null rather than 12; the start index steps over a
  // minus sign.
  for (size_t i = (s.front() == '-') ? 1 : 0; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
  int64_t v = 0;
  // Digits alone do not bound the value: 9223372036854775808 is one past the largest int64_t, so
  // from_chars reports it out of range and the age becomes null.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Upload reading: a stored empty text is never decrypted (it reads as "" or, optional, null).
using helpers::convert_rows;
using helpers::open_optional;
using helpers::open_text;

}  // namespace

// All tables except the notes are read first, as stored; then the texts are decrypted in place,
// table by table. Any read or decryption that fails ends the call, so a caller gets the complete
// series or an error, never a partly decrypted one.
Result<exchange::CompleteSeries> get_complete_series(db::Connection& c, const std::string& user_id,
                                                 const std::string& series_id, bool en,
                                                 bool with_notes) {
  auto k = TRY(FieldCipher::for_user(user_id));
  exchange::CompleteSeries out;
  out.series = TRY(SR::get_series_for_sync(c, user_id, series_id, en));
  out.series_books = TRY(SR::get_series_books_for_sync(c, series_id, en));
  // Kept apart from `out`: the repository's character rows have another shape than the exchange's,
  // so they are rebuilt one by one below.
  auto characters = TRY(SCR::get_complete_series_characters_by_series(c, user_id, series_id, en));
  out.series_character_attributes =
      TRY(SCR::get_complete_series_character_attributes_by_series(c, user_id, series_id, en));
  out.series_worlds = TRY(SWR::get_worlds_by_series(c, user_id, series_id, en));
  out.series_world_elements = TRY(SWR::get_elements_by_series(c, user_id, series_id, en));
  out.series_locations = TRY(SLR::get_locations_by_series(c, user_id, series_id, en));
  out.series_location_elements = TRY(SLR::get_elements_by_series(c, user_id, series_id, en));
  out.series_location_sub_elements = TRY(SLR::get_sub_elements_by_series(c, user_id, series_id, en));
  out.series_spells = TRY(SSR::get_complete_spells_by_series(c, user_id, series_id, en));
  out.series_spell_tags = TRY(SSR::get_complete_tags_by_series(c, user_id, series_id, en));

  TRY(convert_rows(k, out.series, [](const FieldCipher& k, auto& s) -> Status {
    TRY(open_text(k, s.name));
    TRY(open_optional(k, s.description));
    return open_optional(k, s.cover_image);
  }));
  out.series_characters.reserve(characters.size());
  for (auto& row : characters) {
    auto& f = row.fields;
    exchange::SeriesCharactersTable ch;
    ch.character_id = std::move(row.character_id);
    ch.series_id = std::move(row.series_id);
    ch.user_id = std::move(row.user_id);
    ch.first_name = std::move(f.first_name);
    TRY(open_text(k, ch.first_name));
    // The exchange field is not optional, so a missing category becomes "", which open_text leaves
    // alone.
    ch.category = f.category.value_or("");
    TRY(open_text(k, ch.category));
    TRY(open_optional(k, f.age));
    // The age is stored as encrypted text, so it can be parsed only after the line above has
    // opened it. A text that is no number is sent as null and does not fail the upload.
    ch.age = f.age ? parse_age(*f.age) : std::nullopt;
    // Each pair is target, then source. The size must match the list: with fewer than 16 pairs the
    // rest would be null pointers, dereferenced in the loop below. A new optional text field needs
    // a pair here, or it is left out of the upload.
    const std::array<std::pair<OptText*, OptText*>, 16> opt{{
        {&ch.last_name, &f.last_name},     {&ch.nickname, &f.nickname},
        {&ch.gender, &f.gender},           {&ch.species, &f.species},
        {&ch.nationality, &f.nationality}, {&ch.status, &f.status},
        {&ch.title, &f.title},             {&ch.image, &f.image},
        {&ch.role, &f.role},               {&ch.biography, &f.biography},
        {&ch.history, &f.history},         {&ch.speech_pattern, &f.speech_pattern},
        {&ch.catchphrase, &f.catchphrase}, {&ch.residence, &f.residence},
        {&ch.notes, &f.notes},             {&ch.color, &f.color},
    }};
    // Each text is opened in the repository row and then moved, so the row's fields are spent
    // afterwards.
    for (auto [to, from] : opt) {
      TRY(open_optional(k, *from));
      *to = std::move(*from);
    }
    ch.last_update = row.last_update;
    out.series_characters.push_back(std::move(ch));
  }
  using R = const FieldCipher&;
  TRY(convert_rows(k, out.series_character_attributes, [](R k, auto& a) -> Status {
    TRY(open_text(k, a.attribute_name));
    return open_text(k, a.attribute_value);
  }));
  TRY(convert_rows(k, out.series_worlds, [](R k, auto& w) -> Status {
    TRY(open_text(k, w.name));
    // The list holds pointers so that the fields themselves are decrypted, not copies of them.
    for (auto* t : {&w.history, &w.politics, &w.economy, &w.religion, &w.languages})
      TRY(open_optional(k, *t));
    return {};
  }));
  TRY(convert_rows(k, out.series_world_elements, [](R k, auto& e) -> Status {
    TRY(open_text(k, e.name));
    return open_optional(k, e.description);
  }));
  TRY(convert_rows(k, out.series_locations, [](R k, auto& l) { return open_text(k, l.loc_name); }));
  TRY(convert_rows(k, out.series_location_elements, [](R k, auto& e) -> Status {
    TRY(open_text(k, e.element_name));
    return open_optional(k, e.element_description);
  }));
  TRY(convert_rows(k, out.series_location_sub_elements, [](R k, auto& s) -> Status {
    TRY(open_text(k, s.sub_elem_name));
    return open_optional(k, s.sub_elem_description);
  }));
  TRY(convert_rows(k, out.series_spells, [](R k, auto& sp) -> Status {
    // These four are plain strings and go through open_text; the four below are optional and may
    // stay null.
    for (auto* t : {&sp.name, &sp.description, &sp.appearance, &sp.tags}) TRY(open_text(k, *t));
    for (auto* t : {&sp.power_level, &sp.components, &sp.limitations, &sp.notes})
      TRY(open_optional(k, *t));
    return {};
  }));
  TRY(convert_rows(k, out.series_spell_tags, [](R k, auto& t) { return open_text(k, t.name); }));
  // The sync-state tree takes this exit when it reads rows for their digests, which saves reading
  // and decrypting the notes.
  if (!with_notes) return out;
  // Notes and their tags are found by owner type and id, and each row is handed over to be turned
  // into its clear form.
  for (auto& row : TRY(domains::note::NoteRepository::get_complete_notes_by_owner(c, user_id, "series",
                                                                         series_id, en)))
    out.notes.push_back(TRY(apply::clear_note(k, std::move(row))));
  for (auto& row : TRY(domains::note_tag::NoteTagRepository::get_complete_tags_by_owner(
           c, user_id, "series", series_id, en)))
    out.note_tags.push_back(TRY(apply::clear_note_tag(k, std::move(row))));
  return out;
}

}  // namespace pennox::sync::series_sync::SeriesSyncService
