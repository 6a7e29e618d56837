/*
 * Decrypts the enciphered text fields of book, chapter, note and tag records with a field cipher,
 * so that the records can go out readable. The `clear` overloads are chosen by record type and
 * open the fields in place, while the functions for chapter contents, notes and note tags take a
 * stored row by rvalue, move its values into a new record and open them there. Ids, hashes,
 * versions and times are carried over as stored. The first field that fails ends the work with its
 * error, which can leave a record passed to `clear` partly opened, so after a failure it is
 * neither fit to send nor to open again.
 */
#include "sync/apply/clear_records.h"

#include <nlohmann/json.hpp>

#include "domains/book/service.h"

namespace pennox::sync::apply {

namespace {

using Opt = std::optional<std::string>;

using helpers::open_optional;
using helpers::open_text;

// The comma fold runs left to right and goes on opening fields only while `st` holds success. If
// the second of three fields fails, the third is left untouched and the second one's error is
// returned.
template <class... F>
Status opts(const FieldCipher& k, F&... f) {
  Status st;
  ((st = st ? open_optional(k, f) : st), ...);
  return st;
}

}  // namespace

// The cover goes through the book service rather than the text helpers, and what that returns
// replaces the stored value. It comes last, so a title or summary that fails leaves the cover as
// it was.
Status clear(const FieldCipher& k, exchange::ZorvBooksTable& r) {
  TRY(open_text(k, r.title));
  TRY(opts(k, r.sub_title, r.summary));
  r.cover_image = TRY(domains::book::BookService::open_cover(k, r.cover_image));
  return {};
}

Status clear(const FieldCipher& k, exchange::BookActSummariesTable& r, bool empty_is_absent) {
  TRY(open_optional(k, r.summary));
  // Emptiness is tested on the opened text, so this has to follow the decryption. A summary that
  // opens to "" becomes absent when the flag is set and stays "" when it is not.
  if (empty_is_absent && r.summary && r.summary->empty()) r.summary.reset();
  return {};
}

Status clear(const FieldCipher& k, exchange::BookAIGuideLineTable& r) {
  return opts(k, r.global_resume, r.themes, r.tone, r.atmosphere, r.current_resume);
}

Status clear(const FieldCipher& k, exchange::BookChaptersTable& r) {
  return open_text(k, r.title);
}

Status clear(const FieldCipher& k, exchange::BookChapterInfosTable& r) {
  return opts(k, r.summary, r.goal);
}

// The first name and category are opened as plain strings, the rest as optional ones, the colour
// among them.
Status clear(const FieldCipher& k, exchange::BookCharactersTable& r) {
  TRY(open_text(k, r.first_name));
  TRY(open_text(k, r.category));
  return opts(k, r.last_name, r.nickname, r.age, r.gender, r.species, r.nationality, r.status,
              r.title, r.image, r.role, r.biography, r.history, r.speech_pattern, r.catchphrase,
              r.residence, r.notes, r.color);
}

Status clear(const FieldCipher& k, exchange::BookCharactersAttributesTable& r) {
  TRY(open_text(k, r.attribute_name));
  return open_text(k, r.attribute_value);
}

Status clear(const FieldCipher& k, exchange::BookGuideLineTable& r) {
  return opts(k, r.tone, r.atmosphere, r.writing_style, r.themes, r.symbolism, r.motifs,
              r.narrative_voice, r.pacing, r.intended_audience, r.key_messages);
}

Status clear(const FieldCipher& k, exchange::BookIncidentsTable& r) {
  TRY(open_text(k, r.title));
  return open_optional(k, r.summary);
}

Status clear(const FieldCipher& k, exchange::BookIssuesTable& r) {
  return open_text(k, r.name);
}

Status clear(const FieldCipher& k, exchange::BookLocationTable& r) {
  return open_text(k, r.loc_name);
}

Status clear(const FieldCipher& k, exchange::BookPlotPointsTable& r) {
  TRY(open_text(k, r.title));
  return open_optional(k, r.summary);
}

Status clear(const FieldCipher& k, exchange::BookWorldTable& r) {
  TRY(open_text(k, r.name));
  return opts(k, r.history, r.politics, r.economy, r.religion, r.languages);
}

Status clear(const FieldCipher& k, exchange::BookWorldElementsTable& r) {
  TRY(open_text(k, r.name));
  return open_optional(k, r.description);
}

Status clear(const FieldCipher& k, exchange::LocationElementTable& r) {
  TRY(open_text(k, r.element_name));
  return open_optional(k, r.element_description);
}

Status clear(const FieldCipher& k, exchange::LocationSubElementTable& r) {
  TRY(open_text(k, r.sub_elem_name));
  return open_optional(k, r.sub_elem_description);
}

Status clear(const FieldCipher& k, exchange::BookSpellsTable& r) {
  TRY(open_text(k, r.name));
  return opts(k, r.description, r.appearance, r.tags, r.power_level, r.components,
              r.limitations, r.notes);
}

Status clear(const FieldCipher& k, exchange::BookSpellTagsTable& r) {
  return open_text(k, r.name);
}

Result<exchange::BookChapterContentTable> clear_content(
    const FieldCipher& k, domains::chapter_content::ChapterContentRow&& row) {
  // The values are matched to the record's fields by position, so their order must follow the
  // struct's. The content's place starts as null and is filled below only if the text qualifies.
  exchange::BookChapterContentTable out{std::move(row.content_id),
                                        std::move(row.chapter_id),
                                        std::move(row.author_id),
                                        row.version,
                                        std::nullopt,
                                        row.words_count,
                                        row.time_on_it,
                                        row.last_update};
  // A failed decryption still ends the call with an error; only text that was opened and then
  // refused as JSON turns into null.
  Opt text = TRY(k.decrypt_non_empty_optional(row.content));
  // A text that is not one JSON document is sent as null, never as an error; one that is goes
  // out as it is stored, without being built and written again.
  if (text && nlohmann::json::accept(*text)) out.content = rec::JsonText{std::move(*text)};
  return out;
}

namespace {

// The stored owner as the record's two ids: only "book" and "series", byte for byte, name one.
void owner_ids(const std::string& type, std::string& id, Opt& book_id, Opt& series_id) {
  // With any other type, such as "Book", both ids stay as they were and `id` is not moved from.
  if (type == "book") book_id = std::move(id);
  else if (type == "series") series_id = std::move(id);
}

}  // namespace

Result<exchange::NoteTable> clear_note(const FieldCipher& k, domains::note::CompleteNoteRow&& row) {
  exchange::NoteTable out;
  out.note_id = std::move(row.note_id);
  owner_ids(row.owner_type, row.owner_id, out.book_id, out.series_id);
  out.user_id = std::move(row.user_id);
  out.title = std::move(row.title);
  // Opened after the move, in the new record, so the row's own title is already given up if this
  // fails.
  TRY(open_text(k, out.title));
  out.title_hash = std::move(row.title_hash);
  out.content = std::move(row.content);
  out.tags = std::move(row.tags);
  TRY(opts(k, out.content, out.tags));
  out.last_update = row.last_update;
  return out;
}

Result<exchange::NoteTagTable> clear_note_tag(const FieldCipher& k,
                                              domains::note_tag::CompleteNoteTagRow&& row) {
  exchange::NoteTagTable out;
  out.tag_id = std::move(row.tag_id);
  owner_ids(row.owner_type, row.owner_id, out.book_id, out.series_id);
  out.user_id = std::move(row.user_id);
  out.name = std::move(row.name);
  TRY(open_text(k, out.name));
  out.name_hash = std::move(row.name_hash);
  // Unlike a character's colour, a tag's is passed on as stored, without the cipher.
  out.color = std::move(row.color);
  out.last_update = row.last_update;
  return out;
}

}  // namespace pennox::sync::apply
