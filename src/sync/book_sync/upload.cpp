// The two reading services that send rows to the writing service: the whole book, and the rows
// the front end's comparison named. Both read, then decrypt, the rows other than the chapter
// versions; the versions are then read, decrypted and written into the answer one at a time.
// Nothing partial is returned.
#include <algorithm>
#include <functional>
#include <string_view>

#include "sync/apply/clear_records.h"
#include "sync/book_sync/service.h"
#include "sync/book_sync/service_parts.h"
#include "exchange/text_bases.h"

namespace pennox::sync::book_sync::BookService {

namespace {

using namespace parts;
using helpers::FieldCipher;

// The overload of apply::clear is picked by the row type, so a new table needs one there before
// its list can be passed here. Rows are converted in their own vector, and the first parameter of
// the lambda hides the outer key of the same name.
template <class T>
Status clear_all(const FieldCipher& k, std::vector<T>& rows) {
  return helpers::convert_rows(k, rows, [](const FieldCipher& k, T& r) { return apply::clear(k, r); });
}

// This overload is chosen only when the flag is given; a call without it goes to the template
// above. The whole-book service passes true and the service for named rows passes false, so the
// same stored summary may be cleared differently by the two.
Status clear_all(const FieldCipher& k, std::vector<exchange::BookActSummariesTable>& rows,
                 bool empty_is_absent) {
  return helpers::convert_rows(
      k, rows, [&](const FieldCipher& k, auto& r) { return apply::clear(k, r, empty_is_absent); });
}

// Cuts a listing down to its first row, for tables of which the answer carries a single row. An
// empty listing stays empty.
template <class T>
void keep_first(std::vector<T>& rows) {
  if (rows.size() > 1) rows.resize(1);
}

// Appends the first row of each look-up, in the order of the ids; ids without a row are skipped.
template <class T, class Lookup>
Status append_each(const std::vector<std::string>& ids, std::vector<T>& out, Lookup&& lookup) {
  // An id listed twice appends its row twice, as nothing here removes duplicates. A failed look-up
  // ends the loop at once and leaves the rows found so far in `out`, so callers must give up the
  // whole answer on failure.
  for (const auto& id : ids) {
    auto rows = TRY(lookup(id));
    // Look-ups come in two shapes, an optional row or a vector of rows, and the shape is settled
    // at compile time by whether has_value() exists. Of a vector only the first row is used.
    if constexpr (requires { rows.has_value(); }) {
      if (rows) out.push_back(std::move(*rows));
    } else if (!rows.empty()) {
      out.push_back(std::move(rows.front()));
    }
  }
  return {};
}

// Stored chapter versions handed over one at a time.
using ContentSink = std::function<Status(domains::chapter_content::ChapterContentRow&&)>;

// Room for a whole book's text: its stored texts (`text_bytes`, as stored: more than their clear
// form) and about a kilobyte for every other row. Room never written costs no memory.
size_t answer_bytes(const exchange::CompleteBook& b, int64_t text_bytes) {
  // A negative count would turn into a huge size_t, so it is raised to zero first. With 50,000
  // bytes of text and 12 other rows the sum is 4096 + 50,000 + 12 * 1024 = 66,384.
  size_t bytes = 4096 + static_cast<size_t>(std::max<int64_t>(text_bytes, 0));
  std::apply(
      [&](const auto&... f) {
        ([&] {
          // The fold visits each member named by fields(), and the requires test leaves out those
          // without front(). The total is only a reservation: too low a figure costs a
          // reallocation while writing, not a cut text.
          if constexpr (requires { (b.*f.member).front(); }) bytes += (b.*f.member).size() * 1024;
        }(), ...);
      },
      exchange::CompleteBook::fields());
  return bytes;
}

// A text sent to the service as a row changed here goes with what it held before (its earlier
// bases, the texts typed over here; exchange/text_bases.h): the service may hold one of them.
template <class Row>
Status add_lineage(db::Connection& c, const std::string& u, exchange::TextKind kind,
                   const std::string& id, Row& row, bool en) {
  // Both lists on the row are replaced by what the look-up returns, not added to. `kind` and `id`
  // must name the same text as `row`, since nothing here compares them.
  auto held = TRY(exchange::lineage(c, u, kind, id, en));
  row.earlier_bases = std::move(held.earlier_bases);
  row.typed_over = std::move(held.typed_over);
  return {};
}

// The JSON text of `book` (its chapter versions left out) with, in the versions' place, those
// that `each_content` hands over, decrypted as they come (and given `amend`): the text of a
// CompleteBook holding them, byte for byte, without ever holding a long novel's versions whole
// beside it.
using ContentAmend = std::function<Status(exchange::BookChapterContentTable&)>;
// `each_content` is given a sink and must call it once for each stored version, in the order
// wanted in the array. That sink refers to locals of this call, so it must not be kept after
// `each_content` returns.
template <class EachContent>
Status write_book(std::string& o, const exchange::CompleteBook& book, const FieldCipher& key,
                  EachContent&& each_content, const ContentAmend& amend = {}) {
  // The field callback can only answer true or false, so the outcome of the versions is carried
  // out through this variable. Callers must check the returned Status before using `o`, which
  // already holds text when a version fails.
  Status written;
  rec::write_with(o, book, [&](std::string& o, std::string_view field) {
    // Answering false leaves the field to the ordinary writer, and true says that it has been
    // written here. The name must match the JSON name of the versions' field, or the empty list in
    // `book` would be written in its place.
    if (field != "chapterContents") return false;
    o.push_back('[');
    bool first = true;
    written = each_content([&](domains::chapter_content::ChapterContentRow&& row) -> Status {
      // Each row is decrypted and amended before its comma is written, so a failure in either step
      // adds nothing to the text. Three rows give [r1,r2,r3], one gives [r1] and none gives [].
      auto clear = TRY(apply::clear_content(key, std::move(row)));
      // `amend` sees the row in clear and just before it is written, the last moment at which its
      // fields can still reach the text. An empty function tests false and is skipped.
      if (amend) TRY(amend(clear));
      if (!first) o.push_back(',');
      first = false;
      rec::Codec<exchange::BookChapterContentTable>::write(o, clear);
      return {};
    });
    // The bracket is closed even after a failure, so the text can look complete when versions are
    // missing; only `written` tells the two cases apart.
    o.push_back(']');
    return true;
  });
  return written;
}

}  // namespace

Result<rec::JsonTextOf<exchange::CompleteBook>> upload_book_to_server(db::Connection& c,
                                                                      const std::string& u,
                                                                      const std::string& b,
                                                                      bool en) {
  // The key is fetched before any query, so a user without a usable key costs no reading.
  auto key = TRY(FieldCipher::for_user(u));
  exchange::CompleteBook out;
  // Every listing but the chapter versions is read before the first decryption, in this order;
  // the versions are read, decrypted and written one at a time, as the text is written.
  out.zorv_books = TRY(BookRepository::get_full_book(c, u, b, en));
  out.act_summaries = TRY(ActRepository::get_book_act_summaries(c, u, b, en));
  out.ai_guide_line = TRY(GuidelineRepository::get_complete_ai_guideline(c, u, b, en));
  out.chapters = TRY(ChapterRepository::get_book_chapters(c, u, b, en));
  out.characters = TRY(CharacterRepository::get_complete_characters_by_book(c, u, b, en));
  out.guide_line = TRY(GuidelineRepository::get_complete_guideline(c, u, b, en));
  out.incidents = TRY(IncidentRepository::get_book_incidents(c, u, b, en));
  out.issues = TRY(IssueRepository::get_book_issues(c, u, b, en));
  out.locations = TRY(LocationRepository::get_sections_by_book(c, u, b, en));
  out.plot_points = TRY(PlotPointRepository::get_book_plot_points(c, u, b, en));
  out.worlds = TRY(WorldRepository::get_worlds_by_book(c, u, b, en));
  auto tools = TRY(BookRepository::get_book_tools(c, u, b, en));
  out.spells = TRY(SpellRepository::get_complete_spells_by_book(c, u, b, en));
  out.spell_tags = TRY(SpellTagRepository::get_complete_tags_by_book(c, u, b, en));
  // Notes and their tags are read into locals because apply::clear_note and apply::clear_note_tag
  // take the stored row and return the exchange row, where the other lists are converted in place.
  auto notes = TRY(NoteRepository::get_complete_notes_by_owner(c, u, "book", b, en));
  auto note_tags = TRY(NoteTagRepository::get_complete_tags_by_owner(c, u, "book", b, en));
  out.chapter_infos = TRY(ChapterRepository::get_book_chapter_infos(c, u, b, en));
  out.character_attributes =
      TRY(CharacterRepository::get_complete_character_attributes_by_book(c, u, b, en));
  out.world_elements = TRY(WorldRepository::get_elements_by_book(c, u, b, en));
  out.location_elements = TRY(LocationRepository::get_elements_by_book(c, u, b, en));
  out.location_sub_elements = TRY(LocationRepository::get_sub_elements_by_book(c, u, b, en));

  TRY(clear_all(key, out.zorv_books));
  TRY(clear_all(key, out.act_summaries, true));
  TRY(clear_all(key, out.ai_guide_line));
  TRY(clear_all(key, out.chapters));
  TRY(clear_all(key, out.chapter_infos));
  TRY(clear_all(key, out.characters));
  TRY(clear_all(key, out.character_attributes));
  TRY(clear_all(key, out.guide_line));
  TRY(clear_all(key, out.incidents));
  TRY(clear_all(key, out.issues));
  TRY(clear_all(key, out.locations));
  TRY(clear_all(key, out.plot_points));
  TRY(clear_all(key, out.worlds));
  TRY(clear_all(key, out.world_elements));
  TRY(clear_all(key, out.location_elements));
  TRY(clear_all(key, out.location_sub_elements));
  // The tools row does not pass through clear_all; it is moved into the answer as read. A book
  // without one leaves the list empty.
  if (tools) out.book_tools.push_back(std::move(*tools));
  TRY(clear_all(key, out.spells));
  TRY(clear_all(key, out.spell_tags));
  out.notes.reserve(notes.size());
  for (auto& row : notes) out.notes.push_back(TRY(apply::clear_note(key, std::move(row))));
  out.note_tags.reserve(note_tags.size());
  for (auto& row : note_tags) out.note_tags.push_back(TRY(apply::clear_note_tag(key, std::move(row))));

  rec::JsonTextOf<exchange::CompleteBook> text;
  // The reservation is made once the other lists are filled, because their row counts are part of
  // the sum. Making it before the versions are written spares repeated copying of a text that
  // grows with each of them.
  text.text.reserve(answer_bytes(out, TRY(ContentRepository::book_contents_bytes(c, u, b, en))));
  TRY(write_book(text.text, out, key, [&](const ContentSink& sink) {
    return ContentRepository::for_each_book_content(c, u, b, en, sink);
  }));
  return text;
}

// Returns the rows as stored, still encrypted, for the lists that clear_mergeable_book_rows
// decrypts. The two functions name the same lists, and one added here must be added there too, or
// its rows would stay encrypted.
Result<exchange::CompleteBook> stored_mergeable_book_rows(db::Connection& c, const std::string& u,
                                                      const std::string& b, bool en) {
  exchange::CompleteBook out;
  out.characters = TRY(CharacterRepository::get_complete_characters_by_book(c, u, b, en));
  out.character_attributes =
      TRY(CharacterRepository::get_complete_character_attributes_by_book(c, u, b, en));
  out.incidents = TRY(IncidentRepository::get_book_incidents(c, u, b, en));
  out.locations = TRY(LocationRepository::get_sections_by_book(c, u, b, en));
  out.location_elements = TRY(LocationRepository::get_elements_by_book(c, u, b, en));
  out.location_sub_elements = TRY(LocationRepository::get_sub_elements_by_book(c, u, b, en));
  out.plot_points = TRY(PlotPointRepository::get_book_plot_points(c, u, b, en));
  out.worlds = TRY(WorldRepository::get_worlds_by_book(c, u, b, en));
  out.world_elements = TRY(WorldRepository::get_elements_by_book(c, u, b, en));
  out.spells = TRY(SpellRepository::get_complete_spells_by_book(c, u, b, en));
  out.spell_tags = TRY(SpellTagRepository::get_complete_tags_by_book(c, u, b, en));
  return out;
}

// Decrypts in place, list after list. A failure partway leaves the earlier lists in clear and the
// later ones as stored, so `rows` must then be dropped and not passed in again.
Status clear_mergeable_book_rows(const FieldCipher& key, exchange::CompleteBook& rows) {
  TRY(clear_all(key, rows.characters));
  TRY(clear_all(key, rows.character_attributes));
  TRY(clear_all(key, rows.incidents));
  TRY(clear_all(key, rows.locations));
  TRY(clear_all(key, rows.location_elements));
  TRY(clear_all(key, rows.location_sub_elements));
  TRY(clear_all(key, rows.plot_points));
  TRY(clear_all(key, rows.worlds));
  TRY(clear_all(key, rows.world_elements));
  TRY(clear_all(key, rows.spells));
  TRY(clear_all(key, rows.spell_tags));
  return {};
}

Result<rec::JsonTextOf<exchange::CompleteBook>> listed_book_to_server(
    db::Connection& c, const std::string& u, const exchange::BookSyncCompare& d, bool en) {
  // The comparison is copied with its versions removed, so that sync_book_to_server handles every
  // other kind and does not load the chapter texts into memory. They are added below, one at a
  // time.
  exchange::BookSyncCompare others = d;
  others.chapter_contents.clear();
  const exchange::CompleteBook rows = TRY(sync_book_to_server(c, u, others, en));
  int64_t text_bytes = 0;
  // A first pass over the ids only adds up sizes for the reservation; the texts themselves are
  // read in the second pass, inside write_book.
  for (const auto& id : d.chapter_contents)
    text_bytes += TRY(ContentRepository::content_bytes(c, id, en));
  auto key = TRY(FieldCipher::for_user(u));
  rec::JsonTextOf<exchange::CompleteBook> text;
  text.text.reserve(answer_bytes(rows, text_bytes));
  TRY(write_book(text.text, rows, key, [&](const ContentSink& sink) -> Status {
    for (const auto& id : d.chapter_contents) {
      auto stored = TRY(ContentRepository::get_complete_content(c, id, en));
      // An id whose version is no longer stored is passed over without an error, as append_each
      // does for the other kinds.
      if (!stored.empty()) TRY(sink(std::move(stored.front())));
    }
    return {};
  }, [&](exchange::BookChapterContentTable& row) {
    // The id is taken from the row itself because the amend step is given only the decrypted row,
    // not the id that the loop above is on.
    return add_lineage(c, u, exchange::TextKind::ChapterVersion, row.content_id, row, en);
  }));
  return text;
}

Result<exchange::CompleteBook> sync_book_to_server(db::Connection& c, const std::string& u,
                                               const exchange::BookSyncCompare& d, bool en) {
  auto key = TRY(FieldCipher::for_user(u));
  exchange::CompleteBook out;
  // These adapters turn repository functions into the one-argument look-ups append_each expects,
  // by_user adding the user id. `fn` is captured by copy because the returned lambda outlives the
  // adapter's own parameter; the rest is captured by reference and lives as long as this call.
  auto by_id = [&](auto fn) { return [&, fn](const std::string& id) { return fn(c, id, en); }; };
  auto by_user = [&](auto fn) {
    return [&, fn](const std::string& id) { return fn(c, u, id, en); };
  };

  TRY(append_each(d.act_summaries, out.act_summaries, by_id(ActRepository::get_complete_act_summary)));
  // Each kind is decrypted straight after it is read, so a failure stops before the later kinds
  // are queried.
  TRY(clear_all(key, out.act_summaries, false));
  TRY(append_each(d.chapters, out.chapters, by_id(ChapterRepository::get_complete_chapter)));
  TRY(clear_all(key, out.chapters));
  TRY(append_each(d.plot_points, out.plot_points,
                  by_id(PlotPointRepository::get_complete_plot_point)));
  TRY(clear_all(key, out.plot_points));
  TRY(append_each(d.incidents, out.incidents, by_id(IncidentRepository::get_complete_incident)));
  TRY(clear_all(key, out.incidents));
  for (const auto& id : d.chapter_contents) {
    auto rows = TRY(ContentRepository::get_complete_content(c, id, en));
    if (rows.empty()) continue;
    out.chapter_contents.push_back(TRY(apply::clear_content(key, std::move(rows.front()))));
    // back() is the row pushed on the line before, so the lineage has to be added before another
    // row is appended.
    TRY(add_lineage(c, u, exchange::TextKind::ChapterVersion, id, out.chapter_contents.back(), en));
  }
  TRY(append_each(d.chapter_infos, out.chapter_infos,
                  by_id(ChapterRepository::get_complete_chapter_info)));
  TRY(clear_all(key, out.chapter_infos));
  TRY(append_each(d.characters, out.characters, by_id(CharacterRepository::get_complete_character)));
  TRY(clear_all(key, out.characters));
  TRY(append_each(d.character_attributes, out.character_attributes,
                  by_id(CharacterRepository::get_complete_character_attribute)));
  TRY(clear_all(key, out.character_attributes));
  TRY(append_each(d.locations, out.locations, by_id(LocationRepository::get_section_by_id)));
  TRY(clear_all(key, out.locations));
  TRY(append_each(d.location_elements, out.location_elements,
                  by_id(LocationRepository::get_element_by_id)));
  TRY(clear_all(key, out.location_elements));
  TRY(append_each(d.location_sub_elements, out.location_sub_elements,
                  by_id(LocationRepository::get_sub_element_by_id)));
  TRY(clear_all(key, out.location_sub_elements));
  TRY(append_each(d.worlds, out.worlds, by_id(WorldRepository::get_world_by_id)));
  TRY(clear_all(key, out.worlds));
  TRY(append_each(d.world_elements, out.world_elements, by_id(WorldRepository::get_element_by_id)));
  TRY(clear_all(key, out.world_elements));
  TRY(append_each(d.issues, out.issues, by_id(IssueRepository::get_complete_issue)));
  TRY(clear_all(key, out.issues));
  // Guidelines are asked for by a flag and not by ids: the look-up goes by the book's id, and the
  // listing is cut to one row before decryption.
  if (d.guide_line) {
    out.guide_line = TRY(GuidelineRepository::get_complete_guideline(c, u, d.id, en));
    keep_first(out.guide_line);
    TRY(clear_all(key, out.guide_line));
  }
  if (d.ai_guide_line) {
    out.ai_guide_line = TRY(GuidelineRepository::get_complete_ai_guideline(c, u, d.id, en));
    keep_first(out.ai_guide_line);
    TRY(clear_all(key, out.ai_guide_line));
  }
  TRY(append_each(d.spell_tags, out.spell_tags, by_user(SpellTagRepository::get_complete_tag)));
  TRY(clear_all(key, out.spell_tags));
  TRY(append_each(d.spells, out.spells, by_user(SpellRepository::get_complete_spell)));
  TRY(clear_all(key, out.spells));
  for (const auto& id : d.note_tags) {
    auto row = TRY(NoteTagRepository::get_complete_tag(c, u, id, en));
    if (row) out.note_tags.push_back(TRY(apply::clear_note_tag(key, std::move(*row))));
  }
  for (const auto& id : d.notes) {
    auto row = TRY(NoteRepository::get_complete_note(c, u, id, en));
    // The lineage belongs to a note that was found, so a missing one skips both steps.
    if (!row) continue;
    out.notes.push_back(TRY(apply::clear_note(key, std::move(*row))));
    TRY(add_lineage(c, u, exchange::TextKind::Note, id, out.notes.back(), en));
  }
  // The book's own row and its tools are read whatever the comparison names, so even an empty
  // comparison can yield them.
  out.zorv_books = TRY(BookRepository::get_complete_book(c, d.id, en));
  keep_first(out.zorv_books);
  TRY(clear_all(key, out.zorv_books));
  auto tools = TRY(BookRepository::get_book_tools(c, u, d.id, en));
  if (tools) out.book_tools.push_back(std::move(*tools));
  return out;
}

}  // namespace pennox::sync::book_sync::BookService
