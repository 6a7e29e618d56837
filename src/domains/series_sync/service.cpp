/*
 * Exchanges series with other stores: rows are encrypted in the database and clear in the
 * exchanged data. One path builds a light tree of ids, names and times; another reads a complete
 * series and decrypts it. Received series go the opposite way through one writer, which encrypts
 * them and stores parents before children, in one of two modes. The last path pushes a single
 * field from a book element to its series element and on to the linked book elements. Both writing
 * paths obtain the cipher before they open their savepoint.
 */
#include "domains/series_sync/service.h"

#include <array>
#include <charconv>

#include "domains/book/repo.h"
#include "domains/note/repo.h"
#include "domains/note_tag/repo.h"
#include "domains/series/repo.h"
#include "domains/series_character/repo.h"
#include "domains/series_location/repo.h"
#include "domains/series_spell/repo.h"
#include "domains/series_sync/repo.h"
#include "domains/series_world/repo.h"
#include "helpers/field_cipher.h"
#include "helpers/time_util.h"

namespace pennox::domains::series_sync::SeriesSyncService {

namespace {

namespace SR = series::SeriesRepository;
namespace SCR = series_character::SeriesCharacterRepository;
namespace SLR = series_location::SeriesLocationRepository;
namespace SWR = series_world::SeriesWorldRepository;
namespace SSR = series_spell::SeriesSpellRepository;
namespace SYR = SeriesSyncRepository;
using helpers::FieldCipher;
using OptText = std::optional<std::string>;

// Borrows the text inside t, which must stay alive and unchanged while the view is in use.
std::optional<std::string_view> view(const OptText& t) {
  return t ? std::optional<std::string_view>(*t) : std::nullopt;
}

// ---- the sync-state tree ----------------------------------------------------------------------

// A name as the tree shows it: "" when it does not decrypt.
std::string name_or_empty(const FieldCipher& k, std::string_view stored) {
  // The error is dropped instead of passed on with TRY, so one unreadable name leaves the rest of
  // the tree usable.
  auto clear = k.decrypt(stored);
  return clear ? std::move(*clear) : std::string();
}

// The rows whose parent is `parent`, in listing order, each made into an entry by `make`.
template <class Row, class Parent, class Make>
auto children_of(const std::vector<Row>& rows, Parent parent_of, const std::string& parent,
                 Make make) {
  // The entry type is whatever make returns. Every call scans all the rows, so the cost is rows
  // times parents. A row whose parent is not in the listing appears nowhere in the tree.
  std::vector<std::invoke_result_t<Make&, const Row&>> out;
  for (const auto& r : rows)
    if (parent_of(r) == parent) out.push_back(make(r));
  return out;
}

// ---- the complete series for upload -------------------------------------------------------------

// The stored age reads as a number, or null: an optional sign and digits, in the 64-bit range.
std::optional<int64_t> parse_age(std::string_view s) {
  // std::from_chars does not accept a leading plus, so it is removed first: "+42" is parsed as
  // "42".
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  // Ends "", "+" and "-" here, before s.front() is read again below.
  if (s.empty() || (s.size() == 1 && s.front() == '-')) return std::nullopt;
  // Checks each character after an optional minus, so "12a" and " 7" give null instead of a
  // partial number.
  for (size_t i = (s.front() == '-') ? 1 : 0; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
  int64_t v = 0;
  // The digits are known to be good by now; what can still fail is the range.
  // "9223372036854775808", one above the largest 64-bit value, reports an error and gives null.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Upload reading: a stored empty text is never decrypted (it reads as "" or, optional, null).
Status open_text(const FieldCipher& k, std::string& field) {
  // The view points into the field being replaced. That works because the call finishes before its
  // result is assigned.
  field = TRY(k.decrypt_or_empty(std::optional<std::string_view>(field)));
  return {};
}
Status open_opt(const FieldCipher& k, OptText& field) {
  field = TRY(k.decrypt_non_empty_optional(view(field)));
  return {};
}

// ---- writing received rows ----------------------------------------------------------------------

Status seal_text(const FieldCipher& k, std::string& field) {
  // No shortcut for empty text: a received "" goes through the cipher as well, unlike a
  // description left out when a spell is added locally.
  field = TRY(k.encrypt(field));
  return {};
}
Status seal_opt(const FieldCipher& k, OptText& field) {
  // Keeps the difference between an absent text and an empty one when the row is stored.
  field = TRY(k.encrypt_optional(view(field)));
  return {};
}

// Read in two places: apply, and the book links, which have no update path of their own.
enum class Mode { Save, Client };

// What the writing of one received series shares between its two modes: Save writes each row by
// its insert-or-update; Client updates a row the user already has and inserts the others, and
// stops (answering false) at a write that changed no row.
class SeriesWriter {
 public:
  SeriesWriter(db::Connection& c, const std::string& user_id, const FieldCipher& k, Mode mode,
               bool en)
      : c_(c), user_(user_id), k_(k), mode_(mode), en_(en) {}

  // Parents come before their children: series first, characters before attributes, worlds and
  // locations before their elements, elements before sub-elements. A child's parent from the same
  // data is thus already written. False can come out only in Client mode, since apply answers true
  // in Save mode; an error ends either mode at once.
  Result<bool> write(const sync::CompleteSeries& d) {
    // Taken by copy because sealing replaces the clear fields with ciphertext and the received
    // data is const. The other loops declared with a plain auto do the same.
    for (auto s : d.series) {
      TRY(seal_text(k_, s.name));
      TRY(seal_opt(k_, s.description));
      TRY(seal_opt(k_, s.cover_image));
      // The series update takes the digest as a parameter, so unlike the worlds and the tables
      // after them it needs no digest refresh.
      bool ok = TRY(apply(
          [&] { return SR::series_exists(c_, user_, s.series_id, en_); },
          [&] {
            return SR::update_series_for_sync(c_, user_, s.series_id, s.name, s.hashed_name,
                                              s.description, s.cover_image, s.last_update, en_);
          },
          [&] {
            return SR::upsert_series_for_sync(c_, s.series_id, user_, s.name, s.hashed_name,
                                              s.description, s.cover_image, s.last_update, en_);
          }));
      if (!ok) return false;
    }
    for (const auto& b : d.series_books) {
      // A link to a book this store does not hold for the user is skipped.
      if (!book::BookRepository::book_exists(c_, user_, b.book_id)) continue;
      // Both modes use the insert-or-update for links. No user is passed to it, which is why the
      // book was first looked up for this user. The mode only decides whether an unchanged row
      // ends the write.
      bool ok = TRY(SR::upsert_series_book_for_sync(c_, b.series_id, b.book_id, b.book_order,
                                                    b.last_update, en_));
      if (!ok && mode_ == Mode::Client) return false;
    }
    for (const auto& ch : d.series_characters) {
      // The sealed fields go into a separate struct, so ch can stay a const reference and its ids
      // and time are used as received.
      auto f = TRY(character_fields(ch));
      bool ok = TRY(apply(
          [&] { return SCR::series_character_exists(c_, user_, ch.character_id, en_); },
          [&] {
            return SCR::update_series_character_for_sync(c_, user_, ch.character_id, f,
                                                         ch.last_update, en_);
          },
          [&] {
            return SCR::upsert_series_character(c_, ch.character_id, ch.series_id, user_, f,
                                                ch.last_update, en_);
          }));
      if (!ok) return false;
    }
    for (auto a : d.series_character_attributes) {
      TRY(seal_text(k_, a.attribute_name));
      TRY(seal_text(k_, a.attribute_value));
      // The update takes no character id: an attribute already stored stays with its character,
      // and only the insert path places it.
      bool ok = TRY(apply(
          [&] { return SCR::series_character_attribute_exists(c_, user_, a.attr_id, en_); },
          [&] {
            return SCR::update_series_character_attribute_for_sync(
                c_, user_, a.attr_id, a.attribute_name, a.attribute_value, a.last_update, en_);
          },
          [&] {
            return SCR::upsert_series_character_attribute(c_, a.attr_id, a.character_id, user_,
                                                          a.attribute_name, a.attribute_value,
                                                          a.last_update, en_);
          }));
      if (!ok) return false;
    }
    for (auto w : d.series_worlds) {
      TRY(seal_text(k_, w.name));
      // The pointers aim at fields of the local copy w, so sealing through them leaves the
      // received data alone.
      for (auto* t : {&w.history, &w.politics, &w.economy, &w.religion, &w.languages})
        TRY(seal_opt(k_, *t));
      bool ok = TRY(apply(
          [&] { return SWR::world_exists(c_, user_, w.world_id, en_); },
          [&] {
            // The update statement takes no digest. renamed adds it afterwards, so the stored
            // digest follows the new name; the insert path passes w.hashed_name directly.
            return renamed(SWR::update_world_for_sync(c_, w.world_id, user_, w.name, w.history,
                                                      w.politics, w.economy, w.religion,
                                                      w.languages, w.last_update, en_),
                           SYR::DigestTable::World, w.world_id, w.hashed_name, kWorldUpdate);
          },
          [&] {
            return SWR::upsert_world_for_sync(c_, w.world_id, w.series_id, user_, w.name,
                                              w.hashed_name, w.history, w.politics, w.economy,
                                              w.religion, w.languages, w.last_update, en_);
          }));
      if (!ok) return false;
    }
    for (auto e : d.series_world_elements) {
      TRY(seal_text(k_, e.name));
      TRY(seal_opt(k_, e.description));
      // element_type and the parent world are given only to the insert, so an existing element
      // keeps both. original_name is handed over as the digest, which is why it was not sealed
      // with the name.
      bool ok = TRY(apply(
          [&] { return SWR::element_exists(c_, user_, e.element_id, en_); },
          [&] {
            return renamed(SWR::update_element_for_sync(c_, e.element_id, user_, e.name,
                                                        e.description, e.last_update, en_),
                           SYR::DigestTable::WorldElement, e.element_id, e.original_name,
                           kWorldElementUpdate);
          },
          [&] {
            return SWR::upsert_element_for_sync(c_, e.element_id, e.world_id, user_,
                                                e.element_type, e.name, e.original_name,
                                                e.description, e.last_update, en_);
          }));
      if (!ok) return false;
    }
    for (auto l : d.series_locations) {
      TRY(seal_text(k_, l.loc_name));
      // loc_original_name plays the digest's part here: it is stored as received, while loc_name
      // is encrypted.
      bool ok = TRY(apply(
          [&] { return SLR::location_exists(c_, user_, l.loc_id, en_); },
          [&] {
            return renamed(
                SLR::update_location_for_sync(c_, l.loc_id, user_, l.loc_name, l.last_update, en_),
                SYR::DigestTable::Location, l.loc_id, l.loc_original_name, kLocationUpdate);
          },
          [&] {
            return SLR::upsert_location_for_sync(c_, l.loc_id, l.series_id, user_, l.loc_name,
                                                 l.loc_original_name, l.last_update, en_);
          }));
      if (!ok) return false;
    }
    for (auto e : d.series_location_elements) {
      TRY(seal_text(k_, e.element_name));
      TRY(seal_opt(k_, e.element_description));
      // The parent location is passed only on insert; an update changes the name, description,
      // time and digest.
      bool ok = TRY(apply(
          [&] { return SLR::element_exists(c_, user_, e.element_id, en_); },
          [&] {
            return renamed(SLR::update_element_for_sync(c_, e.element_id, user_, e.element_name,
                                                        e.element_description, e.last_update, en_),
                           SYR::DigestTable::LocationElement, e.element_id, e.original_name,
                           kLocationElementUpdate);
          },
          [&] {
            return SLR::upsert_element_for_sync(c_, e.element_id, e.location_id, user_,
                                                e.element_name, e.original_name,
                                                e.element_description, e.last_update, en_);
          }));
      if (!ok) return false;
    }
    for (auto s : d.series_location_sub_elements) {
      TRY(seal_text(k_, s.sub_elem_name));
      TRY(seal_opt(k_, s.sub_elem_description));
      // Third level of the locations: these rows point to elements written by the loop just
      // before.
      bool ok = TRY(apply(
          [&] { return SLR::sub_element_exists(c_, user_, s.sub_element_id, en_); },
          [&] {
            return renamed(
                SLR::update_sub_element_for_sync(c_, s.sub_element_id, user_, s.sub_elem_name,
                                                 s.sub_elem_description, s.last_update, en_),
                SYR::DigestTable::LocationSubElement, s.sub_element_id, s.original_name,
                kSubElementUpdate);
          },
          [&] {
            return SLR::upsert_sub_element_for_sync(c_, s.sub_element_id, s.element_id, user_,
                                                    s.sub_elem_name, s.original_name,
                                                    s.sub_elem_description, s.last_update, en_);
          }));
      if (!ok) return false;
    }
    for (const auto& sp : d.series_spells) {
      // Filled by position, so the order must follow SeriesSpellValues. Most members are strings,
      // and two swapped ones would compile without complaint.
      series_spell::SeriesSpellValues v{sp.name,       sp.name_hash,  sp.description,
                                        sp.appearance, sp.tags,       sp.power_level,
                                        sp.components, sp.limitations, sp.notes,
                                        sp.last_update};
      // The tag list is sealed as one text, the way it is stored. name_hash is left out of the
      // list because it must stay comparable.
      for (auto* t : {&v.name, &v.description, &v.appearance, &v.tags}) TRY(seal_text(k_, *t));
      for (auto* t : {&v.power_level, &v.components, &v.limitations, &v.notes})
        TRY(seal_opt(k_, *t));
      bool ok = TRY(apply(
          [&] { return SSR::spell_exists(c_, user_, sp.spell_id, en_); },
          [&] {
            // The update ignores v.name_hash, so the digest is passed again to renamed; the insert
            // path takes it from v.
            return renamed(SSR::update_spell_for_sync(c_, sp.spell_id, user_, v, en_),
                           SYR::DigestTable::Spell, sp.spell_id, sp.name_hash, kSpellUpdate);
          },
          [&] { return SSR::upsert_spell(c_, sp.spell_id, sp.series_id, user_, v, en_); }));
      if (!ok) return false;
    }
    for (auto t : d.series_spell_tags) {
      TRY(seal_text(k_, t.name));
      // Only the name was sealed: the colour and the digest are stored as received.
      bool ok = TRY(apply(
          [&] { return SSR::tag_exists(c_, user_, t.tag_id, en_); },
          [&] {
            return renamed(SSR::update_tag_for_sync(c_, t.tag_id, user_, t.name, t.color,
                                                    t.last_update, en_),
                           SYR::DigestTable::SpellTag, t.tag_id, t.hashed_name, kTagUpdate);
          },
          [&] {
            return SSR::upsert_tag(c_, t.tag_id, t.series_id, user_, t.name, t.hashed_name,
                                   t.color, t.last_update, en_);
          }));
      if (!ok) return false;
    }
    // Reached in Save mode whenever no error occurred, and in Client mode when each counted write
    // changed a row. Data with no rows at all also answers true.
    return true;
  }

 private:
  // The update messages, also those of the digest refresh that completes an update.
  static constexpr Msg kWorldUpdate{"Impossible de mettre à jour le monde série pour sync.",
                                    "Unable to update series world for sync."};
  static constexpr Msg kWorldElementUpdate{
      "Impossible de mettre à jour l'élément de monde série pour sync.",
      "Unable to update series world element for sync."};
  static constexpr Msg kLocationUpdate{"Impossible de mettre à jour le lieu série pour sync.",
                                       "Unable to update series location for sync."};
  static constexpr Msg kLocationElementUpdate{
      "Impossible de mettre à jour l'élément de lieu série pour sync.",
      "Unable to update series location element for sync."};
  static constexpr Msg kSubElementUpdate{
      "Impossible de mettre à jour le sous-élément série pour sync.",
      "Unable to update series sub-element for sync."};
  static constexpr Msg kSpellUpdate{"Impossible de mettre à jour le sort série pour sync.",
                                    "Unable to update series spell for sync."};
  static constexpr Msg kTagUpdate{"Impossible de mettre à jour le tag série pour sync.",
                                  "Unable to update series tag for sync."};

  // Save: the insert-or-update, whatever it answers. Client: the existence question, then the
  // update or the insert; false when that write changed no row.
  template <class Exists, class Update, class Insert>
  Result<bool> apply(Exists&& exists, Update&& update, Insert&& insert) {
    // Neither exists nor update is called in this mode. TRY still passes an error on, but a false
    // from the insert is discarded.
    if (mode_ == Mode::Save) {
      TRY(insert());
      return true;
    }
    // Exactly one of the two writes runs, and its answer goes back unchanged. For example, a
    // stored world whose update changes no row gives false, and write stops there.
    bool stored = TRY(exists());
    return stored ? update() : insert();
  }

  // An update that renamed a row also takes the received digest, so duplicate-name checks keep
  // working after a rename made elsewhere.
  Result<bool> renamed(Result<bool> updated, SYR::DigestTable table, const std::string& id,
                       const std::string& digest, const Msg& failure) {
    // The update has already run when this is entered, as it is an argument. An error or a false
    // goes back as it is, so no digest is written for a row that was not updated.
    if (!updated || !*updated) return updated;
    TRY(SYR::set_name_digest(c_, table, user_, id, digest, failure, en_));
    return true;
  }

  // Seals a received character into the form the repository stores. First name and category are
  // required texts; the others may be absent.
  Result<series_character::SeriesCharacterFields> character_fields(
      const sync::SeriesCharactersTable& ch) {
    series_character::SeriesCharacterFields f;
    f.first_name = TRY(k_.encrypt(ch.first_name));
    f.category = TRY(k_.encrypt(ch.category));
    // The age is exchanged as a number but stored as encrypted text: 42 becomes "42" and is then
    // sealed. get_complete_series reverses this through parse_age.
    OptText age = ch.age ? OptText(std::to_string(*ch.age)) : std::nullopt;
    // Target on the left, source on the right; the age alone points to a local instead of a member
    // of ch. The array size must equal the number of pairs: spare places would hold null pointers,
    // which the loop dereferences.
    const std::array<std::pair<OptText*, const OptText*>, 17> opt{{
        {&f.last_name, &ch.last_name},     {&f.nickname, &ch.nickname},
        {&f.age, &age},                    {&f.gender, &ch.gender},
        {&f.species, &ch.species},         {&f.nationality, &ch.nationality},
        {&f.status, &ch.status},           {&f.title, &ch.title},
        {&f.image, &ch.image},             {&f.role, &ch.role},
        {&f.biography, &ch.biography},     {&f.history, &ch.history},
        {&f.speech_pattern, &ch.speech_pattern}, {&f.catchphrase, &ch.catchphrase},
        {&f.residence, &ch.residence},     {&f.notes, &ch.notes},
        {&f.color, &ch.color},
    }};
    for (auto [to, from] : opt) *to = TRY(k_.encrypt_optional(view(*from)));
    return f;
  }

  // The writer owns none of these three. The connection, the user id and the cipher must outlive
  // it, which holds for the temporary made in write_series.
  db::Connection& c_;
  const std::string& user_;
  const FieldCipher& k_;
  Mode mode_;
  bool en_;
};

Result<bool> write_series(db::Connection& c, const std::string& user_id,
                          const sync::CompleteSeries& data, Mode mode, bool en) {
  // Done before the savepoint, so a user without a usable cipher fails with nothing begun.
  auto cipher = TRY(FieldCipher::for_user(user_id));
  return db::in_savepoint(c, [&] { return SeriesWriter(c, user_id, cipher, mode, en).write(data); });
}

// ---- the field push -----------------------------------------------------------------------------

struct KindRule {
  std::string_view name;
  ElementKind kind;
  // Sized for the longest list, the character's 18 names. Shorter lists leave empty views at the
  // end: a spell fills 7 places and leaves 11 empty. A nineteenth column needs a larger array.
  std::array<std::string_view, 18> columns;  // the series-side whitelist
};

// The name is matched exactly against the payload's sync_type. A column missing from a list cannot
// be pushed: a spell's tags and a character's image are not listed.
constexpr std::array<KindRule, 4> kRules{{
    {"spell", ElementKind::Spell,
     {"name", "description", "appearance", "power_level", "components", "limitations", "notes"}},
    {"world", ElementKind::World,
     {"name", "history", "politics", "economy", "religion", "languages"}},
    {"location", ElementKind::Location, {"name", "loc_name"}},
    {"character", ElementKind::Character,
     {"first_name", "last_name", "nickname", "age", "gender", "species", "nationality", "status",
      "title", "category", "role", "biography", "history", "speech_pattern", "catchphrase",
      "residence", "notes", "color"}},
}};

constexpr Msg kFieldNotAllowed{"Champ non autorisé: ", "Field not allowed: "};

// The camelCase names of two-word columns; any other field is taken as it is.
std::string column_for_field(ElementKind kind, const std::string& field) {
  // Aliases belong to a kind. "powerLevel" becomes "power_level" for a spell, but for a world it
  // stays as written and is then refused by the whitelist.
  struct Alias { ElementKind kind; std::string_view field, column; };
  static constexpr std::array<Alias, 5> kAliases{{
      {ElementKind::Spell, "powerLevel", "power_level"},
      {ElementKind::Location, "locName", "loc_name"},
      {ElementKind::Character, "firstName", "first_name"},
      {ElementKind::Character, "lastName", "last_name"},
      {ElementKind::Character, "speechPattern", "speech_pattern"},
  }};
  for (const auto& a : kAliases)
    if (a.kind == kind && a.field == field) return std::string(a.column);
  return field;
}

// The whitelisted column as a constant of this file (never the caller's text), or none.
std::optional<std::string_view> allowed(const KindRule& rule, std::string_view column) {
  // The result views a string literal, so it stays valid after the column argument is gone. The
  // empty check matters because an empty field would otherwise equal the unused places at the end
  // of a list.
  for (auto c : rule.columns)
    if (!c.empty() && c == column) return c;
  return std::nullopt;
}

}  // namespace

Result<std::vector<sync::SyncedSeries>> get_synced_series(db::Connection& c,
                                                          const std::string& user_id, bool en) {
  auto k = TRY(FieldCipher::for_user(user_id));
  // Each listing is loaded once for all of the user's series and grouped in memory below, so the
  // number of reads does not grow with the number of series. An error in any of them fails the
  // whole call.
  auto series = TRY(SR::get_series_list_for_sync(c, user_id, en));
  auto books = TRY(SR::get_user_series_books_for_sync(c, user_id, en));
  auto characters = TRY(SCR::get_synced_series_characters(c, user_id, en));
  auto attributes = TRY(SCR::get_synced_series_character_attributes(c, user_id, en));
  auto worlds = TRY(SWR::get_synced_worlds(c, user_id, en));
  auto world_elements = TRY(SWR::get_synced_elements(c, user_id, en));
  auto locations = TRY(SLR::get_synced_locations(c, user_id, en));
  auto location_elements = TRY(SLR::get_synced_elements(c, user_id, en));
  auto sub_elements = TRY(SLR::get_synced_sub_elements(c, user_id, en));
  auto spells = TRY(SSR::get_synced_spells(c, user_id, en));
  auto spell_tags = TRY(SSR::get_synced_tags(c, user_id, en));
  auto notes = TRY(note::NoteRepository::get_synced_notes(c, user_id, en));
  auto note_tags = TRY(note_tag::NoteTagRepository::get_synced_tags(c, user_id, en));

  // Makes the entries that have no children: id, readable name and time.
  auto item = [&](const std::string& id, std::string_view name, int64_t t) {
    return sync::SyncedItem{id, name_or_empty(k, name), t};
  };
  std::vector<sync::SyncedSeries> out;
  out.reserve(series.size());
  for (const auto& s : series) {
    sync::SyncedSeries e;
    e.id = s.series_id;
    e.name = name_or_empty(k, s.name);
    // An absent, empty or undecryptable description leaves e.description at its default; as with
    // the names, the failure is not reported.
    if (s.description && !s.description->empty()) {
      auto d = k.decrypt(*s.description);
      if (d) e.description = std::move(*d);
    }
    e.last_update = s.last_update;
    // The "-> auto&" return type hands back a reference to the row's own id. A plain auto would
    // copy a string for every row compared.
    e.books = children_of(books, [](const auto& r) -> auto& { return r.series_id; }, s.series_id,
                          [](const auto& r) {
                            return sync::SyncedSeriesBook{r.book_id, r.book_order, r.last_update};
                          });
    // The attributes are grouped inside each character by the same helper, keyed on the
    // character's id instead of the series id.
    e.characters = children_of(
        characters, [](const auto& r) -> auto& { return r.series_id; }, s.series_id,
        [&](const auto& r) {
          return sync::SyncedCharacter{
              r.character_id, name_or_empty(k, r.first_name), r.last_update,
              children_of(attributes, [](const auto& a) -> auto& { return a.character_id; },
                          r.character_id, [&](const auto& a) {
                            return item(a.attr_id, a.attribute_name, a.last_update);
                          })};
        });
    // Worlds and their elements both name their parent parent_id: for a world it is the series,
    // for an element the world.
    e.worlds = children_of(
        worlds, [](const auto& r) -> auto& { return r.parent_id; }, s.series_id,
        [&](const auto& w) {
          return sync::SyncedWorld{
              w.id, name_or_empty(k, w.name), w.last_update,
              children_of(world_elements, [](const auto& r) -> auto& { return r.parent_id; }, w.id,
                          [&](const auto& r) { return item(r.id, r.name, r.last_update); })};
        });
    // Three levels are nested here: location, element, sub-element. Each level selects its rows by
    // the id of the entry being built around it.
    e.locations = children_of(
        locations, [](const auto& r) -> auto& { return r.series_id; }, s.series_id,
        [&](const auto& l) {
          return sync::SyncedLocation{
              l.id, name_or_empty(k, l.name), l.last_update,
              children_of(
                  location_elements, [](const auto& r) -> auto& { return r.location_id; }, l.id,
                  [&](const auto& el) {
                    return sync::SyncedLocationElement{
                        el.id, name_or_empty(k, el.name), el.last_update,
                        children_of(sub_elements,
                                    [](const auto& r) -> auto& { return r.element_id; }, el.id,
                                    [&](const auto& r) { return item(r.id, r.name, r.last_update); })};
                  })};
        });
    // Spell and tag summaries share one row type, so one pair of functions serves both lists.
    auto by_series = [](const auto& r) -> auto& { return r.series_id; };
    auto as_item = [&](const auto& r) { return item(r.id, r.name, r.last_update); };
    e.spells = children_of(spells, by_series, s.series_id, as_item);
    e.spell_tags = children_of(spell_tags, by_series, s.series_id, as_item);
    // Notes come from a listing that covers several kinds of owner, so the type is checked along
    // with the id. They enter the tree with id and time but no name.
    for (const auto& n : notes)
      if (n.owner_type == "series" && n.owner_id == s.series_id)
        e.notes.push_back({n.note_id, n.last_update});
    for (const auto& t : note_tags)
      if (t.owner_type == "series" && t.owner_id == s.series_id)
        e.note_tags.push_back({t.tag_id, t.last_update});
    out.push_back(std::move(e));
  }
  return out;
}

// Reads the stored rows first and decrypts them afterwards. Unlike the tree, a text that cannot be
// decrypted fails the whole call, so an upload does not go out with silently emptied fields.
Result<sync::CompleteSeries> get_complete_series(db::Connection& c, const std::string& user_id,
                                                 const std::string& series_id, bool en) {
  auto k = TRY(FieldCipher::for_user(user_id));
  sync::CompleteSeries out;
  out.series = TRY(SR::get_series_for_sync(c, user_id, series_id, en));
  out.series_books = TRY(SR::get_series_books_for_sync(c, series_id, en));
  // Kept aside because the repository's character row differs from the exchanged one; it is
  // converted below. The other rows go straight into out and are decrypted in place.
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

  for (auto& s : out.series) {
    TRY(open_text(k, s.name));
    TRY(open_opt(k, s.description));
    TRY(open_opt(k, s.cover_image));
  }
  out.series_characters.reserve(characters.size());
  for (auto& row : characters) {
    auto& f = row.fields;
    sync::SeriesCharactersTable ch;
    ch.character_id = std::move(row.character_id);
    ch.series_id = std::move(row.series_id);
    ch.user_id = std::move(row.user_id);
    ch.first_name = std::move(f.first_name);
    TRY(open_text(k, ch.first_name));
    // A category stored as NULL becomes "", which open_text leaves as "".
    ch.category = f.category.value_or("");
    TRY(open_text(k, ch.category));
    TRY(open_opt(k, f.age));
    // Decrypted text such as "42" becomes the number 42, while "about 40" becomes null and the
    // rest of the character is still sent.
    ch.age = f.age ? parse_age(*f.age) : std::nullopt;
    // Target on the left, source on the right. The age is missing because it changes type and was
    // handled above. As in character_fields, the size must match the number of pairs, or the loop
    // meets null pointers.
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
    for (auto [to, from] : opt) {
      // Decrypted inside the repository row first, then moved out, so ch receives clear text only.
      TRY(open_opt(k, *from));
      *to = std::move(*from);
    }
    ch.last_update = row.last_update;
    out.series_characters.push_back(std::move(ch));
  }
  for (auto& a : out.series_character_attributes) {
    TRY(open_text(k, a.attribute_name));
    TRY(open_text(k, a.attribute_value));
  }
  for (auto& w : out.series_worlds) {
    TRY(open_text(k, w.name));
    for (auto* t : {&w.history, &w.politics, &w.economy, &w.religion, &w.languages})
      TRY(open_opt(k, *t));
  }
  for (auto& e : out.series_world_elements) {
    TRY(open_text(k, e.name));
    TRY(open_opt(k, e.description));
  }
  // loc_original_name is not opened: it is a digest, sent as stored. The same goes for
  // original_name and the hashed names in the other tables.
  for (auto& l : out.series_locations) TRY(open_text(k, l.loc_name));
  for (auto& e : out.series_location_elements) {
    TRY(open_text(k, e.element_name));
    TRY(open_opt(k, e.element_description));
  }
  for (auto& s : out.series_location_sub_elements) {
    TRY(open_text(k, s.sub_elem_name));
    TRY(open_opt(k, s.sub_elem_description));
  }
  for (auto& sp : out.series_spells) {
    // The tag list leaves as the clear text of the whole list, the form in which the writer
    // receives and seals it.
    for (auto* t : {&sp.name, &sp.description, &sp.appearance, &sp.tags}) TRY(open_text(k, *t));
    for (auto* t : {&sp.power_level, &sp.components, &sp.limitations, &sp.notes})
      TRY(open_opt(k, *t));
  }
  for (auto& t : out.series_spell_tags) TRY(open_text(k, t.name));
  return out;
}

Result<bool> sync_save_series(db::Connection& c, const std::string& user_id,
                              const sync::CompleteSeries& data, bool en) {
  return write_series(c, user_id, data, Mode::Save, en);
}

Result<bool> sync_series_to_client(db::Connection& c, const std::string& user_id,
                                   const sync::CompleteSeries& data, bool en) {
  return write_series(c, user_id, data, Mode::Client, en);
}

// Pushes one field in order: find the rule, find the linked series element, encrypt, check the
// column, then write the series row and the linked book rows. An unknown type or an unlinked
// element is answered with a default result, not an error.
Result<SeriesSyncUploadResult> series_sync_upload(db::Connection& c, const std::string& user_id,
                                                  const sync::SeriesSyncUploadPayload& p, bool en) {
  const KindRule* rule = nullptr;
  for (const auto& r : kRules)
    if (r.name == p.sync_type) rule = &r;
  if (!rule) return SeriesSyncUploadResult{};
  // The lookup precedes the whitelist check, so a forbidden field on an unlinked element gets the
  // default result instead of the validation error.
  auto link = TRY(SYR::get_series_link(c, rule->kind, user_id, p.book_element_id, en));
  if (!link) return SeriesSyncUploadResult{};
  auto k = TRY(FieldCipher::for_user(user_id));
  // Encrypted once: the series row and the linked book rows receive the same ciphertext.
  std::string value = TRY(k.encrypt(p.value));
  // Aliases are resolved before the whitelist, which holds only column names.
  std::string column = column_for_field(rule->kind, p.field);
  auto series_column = allowed(*rule, column);
  if (!series_column)
    return fail(AppError::validation(kFieldNotAllowed.str(en) + column));
  // The location's name is loc_name on both sides.
  std::string_view book_column =
      rule->kind == ElementKind::Location ? std::string_view("loc_name") : *series_column;
  // Read once so that both sides carry the same update time.
  int64_t now = helpers::now_unix();
  // The series row and its linked book rows change together or not at all.
  return db::in_savepoint(c, [&]() -> Result<SeriesSyncUploadResult> {
    // A location accepts "name" and "loc_name", and both are written to loc_name. For the other
    // kinds the whitelisted constant is used on both sides.
    bool changed = TRY(SYR::update_series_field(c, rule->kind, user_id, *link,
                                                rule->kind == ElementKind::Location
                                                    ? std::string_view("loc_name")
                                                    : *series_column,
                                                value, now, en));
    // When the series row did not change, the book rows are left alone as well.
    if (!changed) return SeriesSyncUploadResult{};
    int64_t n = TRY(SYR::update_linked_field(c, rule->kind, user_id, *link, book_column, value,
                                             now, en));
    // n is the count answered for the linked book rows.
    return SeriesSyncUploadResult{true, n};
  });
}

}  // namespace pennox::domains::series_sync::SeriesSyncService
