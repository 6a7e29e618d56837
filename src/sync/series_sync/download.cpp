// A received series written to the store: whole (saved) or row by row against what is stored.
#include "sync/series_sync/service.h"
#include "helpers/record_ids.h"

#include <array>

#include "domains/book/repo.h"
#include "sync/apply/received_notes.h"
#include "sync/series_sync/repo.h"
#include "sync/series_sync/service_parts.h"

namespace pennox::sync::series_sync::SeriesSyncService {

namespace {

using namespace parts;
namespace SYR = SeriesSyncRepository;

using helpers::seal_optional;
using helpers::seal_text;

// Decides two things in the writer: whether a write that changed no row ends the run, and whether
// received notes replace the stored ones or update them.
enum class Mode { Save, Client };

// What the writing of one received series shares between its two modes: Save writes each row by
// its insert-or-update; Client updates a row the user already has and inserts the others, and
// stops (answering false) at a write that changed no row.
class SeriesWriter {
 public:
  // The connection, user id and cipher are kept as references, so they must outlive the writer.
  // The bases are copied, which lets a caller pass a temporary.
  SeriesWriter(db::Connection& c, const std::string& user_id, const FieldCipher& k, Mode mode,
               const apply::TextBases& bases, bool en)
      : c_(c), user_(user_id), k_(k), mode_(mode), bases_(bases), en_(en) {}

  // Rows go parents first: the series, its book links, characters before their attributes, worlds
  // before their elements, locations before elements before sub-elements, and notes last. A false
  // returned on the way leaves the later lists unwritten, so a new list belongs after the rows its
  // ids point to.
  Result<bool> write(const exchange::CompleteSeries& d) {
    // The loop takes a copy because sealing changes the texts in place and the received data is
    // const. The same holds for the other loops written with a plain auto.
    for (auto s : d.series) {
      TRY(seal_text(k_, s.name));
      TRY(seal_optional(k_, s.description));
      TRY(seal_optional(k_, s.cover_image));
      // The series update is handed hashed_name itself, so unlike the worlds, locations and spells
      // below it needs no separate digest write through renamed.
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
    // Nothing in a link is sealed, so no copy is made. The link goes through the same
    // insert-or-update in both modes, without the existence question that apply asks for other
    // rows.
    for (const auto& b : d.series_books) {
      // A link to a book this store does not hold for the user is skipped.
      if (!domains::book::BookRepository::book_exists(c_, user_, b.book_id)) continue;
      bool ok = TRY(SR::upsert_series_book_for_sync(c_, b.series_id, b.book_id, b.book_order,
                                                    b.last_update, en_));
      // In Save mode an unchanged link is passed over, which matches how apply ignores the
      // insert's answer in that mode.
      if (!ok && mode_ == Mode::Client) return false;
    }
    for (const auto& ch : d.series_characters) {
      // The texts are sealed into a separate set of fields, leaving ch as received; its ids and
      // last_update are then passed on in clear.
      auto f = TRY(character_fields(ch));
      bool ok = TRY(apply(
          [&] { return SCR::series_character_exists(c_, user_, ch.character_id, en_); },
          [&] {
            // The update finds the character by its id and user and is not given series_id; only
            // the insert passes the series it belongs to.
            return SCR::update_series_character_for_sync(c_, user_, ch.character_id, f,
                                                         ch.last_update, en_);
          },
          [&] {
            return SCR::upsert_series_character(c_, ch.character_id, ch.series_id, user_, f,
                                                ch.last_update, en_);
          }));
      if (!ok) return false;
    }
    // Both the name and the value of an attribute are sealed as required texts. There is no digest
    // among the values passed, so the update stands alone without renamed.
    for (auto a : d.series_character_attributes) {
      TRY(seal_text(k_, a.attribute_name));
      TRY(seal_text(k_, a.attribute_value));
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
      // The pointers refer to members of the loop's copy w, so each optional text is sealed where
      // the calls below will read it.
      for (auto* t : {&w.history, &w.politics, &w.economy, &w.religion, &w.languages})
        TRY(seal_optional(k_, *t));
      bool ok = TRY(apply(
          [&] { return SWR::world_exists(c_, user_, w.world_id, en_); },
          [&] {
            // The update receives the sealed name but not hashed_name, so renamed writes the
            // digest in a second statement. The insert below takes both at once and needs no such
            // step.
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
      TRY(seal_optional(k_, e.description));
      bool ok = TRY(apply(
          [&] { return SWR::element_exists(c_, user_, e.element_id, en_); },
          [&] {
            // Only the name, the description and the time are handed to the update; element_type
            // and world_id go to the insert alone. The digest of an element is called
            // original_name here, and renamed stores it after the update.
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
      bool ok = TRY(apply(
          [&] { return SLR::location_exists(c_, user_, l.loc_id, en_); },
          [&] {
            // The location's digest travels as loc_original_name. It is passed on as received,
            // whereas loc_name has been sealed just before.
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
      TRY(seal_optional(k_, e.element_description));
      bool ok = TRY(apply(
          [&] { return SLR::element_exists(c_, user_, e.element_id, en_); },
          [&] {
            // Ids are resolved per table, so the DigestTable value must name the same table as the
            // update: LocationElement here, not WorldElement, although both use element_id and
            // original_name.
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
      TRY(seal_optional(k_, s.sub_elem_description));
      bool ok = TRY(apply(
          [&] { return SLR::sub_element_exists(c_, user_, s.sub_element_id, en_); },
          [&] {
            // Third level of the location tree: the insert names its parent through element_id,
            // which is why the location elements are written in the loop before this one.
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
      // The values are filled in by position, so their order must follow the members of
      // SeriesSpellValues. Since v holds its own copies to seal, sp can stay a const reference.
      domains::series_spell::SeriesSpellValues v{sp.name,       sp.name_hash,  sp.description,
                                        sp.appearance, sp.tags,       sp.power_level,
                                        sp.components, sp.limitations, sp.notes,
                                        sp.last_update};
      // These four texts are required and the four in the next loop are optional, hence the two
      // sealing calls. The name_hash and last_update members are left out of both and are stored
      // as received.
      for (auto* t : {&v.name, &v.description, &v.appearance, &v.tags}) TRY(seal_text(k_, *t));
      for (auto* t : {&v.power_level, &v.components, &v.limitations, &v.notes})
        TRY(seal_optional(k_, *t));
      bool ok = TRY(apply(
          [&] { return SSR::spell_exists(c_, user_, sp.spell_id, en_); },
          [&] {
            // Although v also carries name_hash, the digest still goes through renamed, because
            // the sync update leaves the stored digest as it was.
            return renamed(SSR::update_spell_for_sync(c_, sp.spell_id, user_, v, en_),
                           SYR::DigestTable::Spell, sp.spell_id, sp.name_hash, kSpellUpdate);
          },
          [&] { return SSR::upsert_spell(c_, sp.spell_id, sp.series_id, user_, v, en_); }));
      if (!ok) return false;
    }
    // Only the tag's name is sealed; color is passed as received to both the update and the
    // insert.
    for (auto t : d.series_spell_tags) {
      TRY(seal_text(k_, t.name));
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
    // A note or tag that names no owner is the series'.
    const std::string owner = d.series.empty() ? std::string() : d.series.front().series_id;
    // Reached only when no earlier list ended the run, and its result is the answer of the whole
    // write. With no series row the owner is an empty string, and a payload that holds only notes
    // and note tags comes straight here.
    return apply::write_received_notes(
        c_, k_, user_, d.note_tags, d.notes, {"series", owner},
        mode_ == Mode::Save ? apply::NoteWrite::Replace : apply::NoteWrite::UpdateStored,
        en_, bases_);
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
    // The insert's boolean is dropped, so only an error can stop a Save here. For example, a row
    // whose insert-or-update answers false still gives true, and the next row is written.
    if (mode_ == Mode::Save) {
      TRY(insert());
      return true;
    }
    bool stored = TRY(exists());
    // Exactly one of the two writes runs, and its answer is returned unchanged. A stored row whose
    // update touches 0 rows gives false, and the calling loop then returns false as well.
    return stored ? update() : insert();
  }

  // An update that renamed a row also takes the received digest, so duplicate-name checks keep
  // working after a rename made elsewhere.
  Result<bool> renamed(Result<bool> updated, SYR::DigestTable table, const std::string& id,
                       const std::string& digest, const Msg& failure) {
    // An error or a false is handed back untouched, so the digest is written only after the update
    // has changed a row. The error test must come first, since *updated can be read only when
    // there is a value.
    if (!updated || !*updated) return updated;
    // A failure here reports the message of the update it completes. The digest is written even
    // when the name is the same as before, because no comparison with the stored name is made.
    TRY(SYR::set_name_digest(c_, table, user_, id, digest, failure, en_));
    return true;
  }

  // Builds the sealed form of a character for both the update and the insert. The first name and
  // category are required; the remaining texts may be absent.
  Result<domains::series_character::SeriesCharacterFields> character_fields(
      const exchange::SeriesCharactersTable& ch) {
    domains::series_character::SeriesCharacterFields f;
    f.first_name = TRY(k_.encrypt(ch.first_name));
    f.category = TRY(k_.encrypt(ch.category));
    // The cipher works on text, so a numeric age is first turned into digits: 42 becomes "42" and
    // is then sealed, while a missing age stays absent. The local must live until the loop below
    // has read it through its pointer.
    OptText age = ch.age ? OptText(std::to_string(*ch.age)) : std::nullopt;
    // Each pair gives the target and the source of one field. The size must equal the number of
    // pairs: a larger one would leave null pointers at the end, which the loop would dereference.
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
    // The first field that fails to encrypt ends the method with its error, so a partly filled f
    // is never returned.
    for (auto [to, from] : opt) *to = TRY(k_.encrypt_optional(view(*from)));
    return f;
  }

  db::Connection& c_;
  const std::string& user_;
  const FieldCipher& k_;
  Mode mode_;
  // What the series' notes are measured against, as a book's are.
  apply::TextBases bases_;
  bool en_;
};

// Shared by both entry points below. The id check and the making of the cipher come before the
// savepoint, so a failure in either ends the call before a row is written.
Result<bool> write_series(db::Connection& c, const std::string& user_id,
                          const exchange::CompleteSeries& data, Mode mode,
                          const apply::TextBases& bases, bool en) {
  TRY(helpers::check_received_ids(data, en));
  auto cipher = TRY(FieldCipher::for_user(user_id));
  // The whole series is written inside one savepoint. The writer is a temporary within the lambda,
  // so its references to cipher and user_id stay valid for as long as it exists.
  return db::in_savepoint(
      c, [&] { return SeriesWriter(c, user_id, cipher, mode, bases, en).write(data); });
}

}  // namespace

Result<bool> sync_save_series(db::Connection& c, const std::string& user_id,
                              const exchange::CompleteSeries& data, bool en) {
  // A downloaded note is as the service holds it.
  return write_series(c, user_id, data, Mode::Save, {apply::TextBases::From::Stored}, en);
}

// The caller chooses the bases, since rows by time, rows merged on this side and rows sent by a
// machine differ only in what their notes are compared with.
Result<bool> sync_series_to_client(db::Connection& c, const std::string& user_id,
                                   const exchange::CompleteSeries& data, bool en,
                                   const apply::TextBases& bases) {
  return write_series(c, user_id, data, Mode::Client, bases, en);
}

}  // namespace pennox::sync::series_sync::SeriesSyncService
