/*
 * Writes the received tags and then the notes into the store, encrypting their texts on the way. A
 * tag, or a note that has no base to compare, is updated or inserted here, depending on the mode
 * and on whether its id is stored. In UpdateStored mode with bases, each note goes to
 * write_received_note instead, which may keep a conflict copy. No savepoint is opened here, so
 * rows written before a failure stay until the caller rolls back.
 */
#include "sync/apply/received_notes.h"

#include "domains/note/repo.h"
#include "domains/note_tag/repo.h"
#include "exchange/text_digest.h"
#include "exchange/text_repo.h"

namespace pennox::sync::apply {

namespace {

namespace NoteRepository = domains::note::NoteRepository;
namespace NoteTagRepository = domains::note_tag::NoteTagRepository;

// Serves tag and note rows alike. A row with series id "s1" and book id "b1" gives {"series",
// "s1"}.
template <class Row>
NoteOwner owner_of(const Row& r, const NoteOwner& fallback) {
  if (r.series_id) return {"series", *r.series_id};
  if (r.book_id) return {"book", *r.book_id};
  return fallback;
}

// The view borrows the row's string, so it must not outlive the row.
std::optional<std::string_view> view(const std::optional<std::string>& t) {
  return t ? std::optional<std::string_view>(*t) : std::nullopt;
}

}  // namespace

Result<bool> write_received_notes(db::Connection& c, const helpers::FieldCipher& k,
                                  const std::string& u,
                                  const std::vector<exchange::NoteTagTable>& tags,
                                  const std::vector<exchange::NoteTable>& notes,
                                  const NoteOwner& fallback, NoteWrite mode, bool en,
                                  const TextBases& bases) {
  for (const auto& r : tags) {
    auto name = TRY(k.encrypt(r.name));
    bool stored = false;
    // Replace skips this lookup: `stored` stays false and the row goes to the insert.
    if (mode == NoteWrite::UpdateStored) stored = TRY(NoteTagRepository::tag_exists(c, u, r.tag_id, en));
    bool written = false;
    if (stored) {
      written = TRY(NoteTagRepository::update_tag(c, u, r.tag_id, name, r.name_hash, r.color,
                                                  r.last_update, en));
    } else {
      auto owner = owner_of(r, fallback);
      written = TRY(NoteTagRepository::insert_tag_for_sync(c, r.tag_id, owner.type, owner.id, u,
                                                           name, r.name_hash, r.color,
                                                           r.last_update, en));
    }
    if (!written) return false;
  }
  for (const auto& r : notes) {
    // With bases, only Replace gets past this block; write_received_note does its own encryption,
    // lookup and base recording.
    if (bases.from != TextBases::From::None) {
      auto owner = owner_of(r, fallback);
      if (mode == NoteWrite::UpdateStored) {
        if (!TRY(write_received_note(c, k, u, r, owner.type, owner.id, bases, en))) return false;
        continue;
      }
    }
    auto title = TRY(k.encrypt(r.title));
    auto content = TRY(k.encrypt_optional(view(r.content)));
    auto tag_ids = TRY(k.encrypt_optional(view(r.tags)));
    bool stored = false;
    // Reached in UpdateStored mode only when there are no bases.
    if (mode == NoteWrite::UpdateStored) stored = TRY(NoteRepository::note_exists(c, u, r.note_id, en));
    bool written = false;
    auto owner = owner_of(r, fallback);
    if (stored) {
      written = TRY(exchange::TextRepository::update_received_note(
          c, u, r.note_id, owner.type, owner.id, title, r.title_hash, content, tag_ids,
          r.last_update, en));
    } else {
      // The base recorded after this insert is a digest of the clear title and content, not of the
      // encrypted values stored.
      written = TRY(NoteRepository::insert_note_for_sync(c, r.note_id, owner.type, owner.id, u,
                                                         title, r.title_hash, content, tag_ids,
                                                         r.last_update, en));
      // A downloaded note is as the service holds it.
      if (written && bases.from == TextBases::From::Stored)
        TRY(exchange::record_base(c, u, exchange::TextKind::Note, r.note_id,
                                  exchange::note_digest(r.title, r.content), en));
    }
    if (!written) return false;
  }
  return true;
}

}  // namespace pennox::sync::apply
