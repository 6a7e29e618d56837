// The sync-state tree: thirteen listings read once, assembled in memory per series.
#include "sync/series_sync/service.h"

#include "sync/row_bases.h"
#include "sync/row_merge_records.h"
#include "sync/book_sync/summary_digests.h"
#include "domains/note/repo.h"
#include "domains/note_tag/repo.h"
#include "sync/series_sync/service_parts.h"

namespace pennox::sync::series_sync::SeriesSyncService {

namespace {

using namespace parts;

// A name as the tree shows it: "" when it does not decrypt.
std::string name_or_empty(const FieldCipher& k, std::string_view stored) {
  auto clear = k.decrypt(stored);
  // A failed decryption is swallowed here, so one unreadable name does not fail the whole tree.
  // The entry then looks the same as one whose name is really empty.
  return clear ? std::move(*clear) : std::string();
}

// The rows whose parent is `parent`, in listing order, each made into an entry by `make`.
template <class Row, class Parent, class Make>
auto children_of(const std::vector<Row>& rows, Parent parent_of, const std::string& parent,
                 Make make) {
  // The entry type follows from what `make` returns. The whole listing is scanned for each parent:
  // with rows of parents A, B, A, asking for A yields the first and third. A parent without rows
  // gets an empty vector, and a row whose parent is never asked for appears nowhere.
  std::vector<std::invoke_result_t<Make&, const Row&>> out;
  for (const auto& r : rows)
    if (parent_of(r) == parent) out.push_back(make(r));
  return out;
}

}  // namespace

// Reads the user's listings first, then the digests of each series' mergeable rows, then builds
// one entry per series and marks the finished tree last. A listing that fails ends the call with
// its error, while a name or description that does not decrypt only leaves its field blank.
Result<std::vector<exchange::SyncedSeries>> get_synced_series(db::Connection& c,
                                                              const std::string& user_id, bool en) {
  auto k = TRY(FieldCipher::for_user(user_id));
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
  auto notes = TRY(domains::note::NoteRepository::get_synced_notes(c, user_id, en));
  auto note_tags = TRY(domains::note_tag::NoteTagRepository::get_synced_tags(c, user_id, en));

  // Used for the levels that need just an id, a clear name and a time.
  auto item = [&](const std::string& id, std::string_view name, int64_t t) {
    return exchange::SyncedItem{id, name_or_empty(k, name), t};
  };
  auto texts = TRY(sync::SummaryDigests::read(c, k, user_id, en));
  std::vector<exchange::SyncedSeries> out;
  out.reserve(series.size());
  // The digests of the rows that merge field by field; a series whose rows do not all read has
  // none (its rows go by their times).
  sync::RowDigests digests;
  for (const auto& s : series) {
    // Asked for without notes, since each note gets its digest from `texts` further down. This
    // reads and decrypts the series' rows in full, so its cost grows with the number of series; a
    // failed read is passed over instead of ending the call.
    if (auto rows = get_complete_series(c, user_id, s.series_id, en, false))
      digests.merge(sync::row_digests(sync::RowSide::Series,
                                      sync::mergeable_arrays(sync::RowSide::Series, *rows)));
  }
  for (const auto& s : series) {
    exchange::SyncedSeries e;
    e.id = s.series_id;
    e.name = name_or_empty(k, s.name);
    // An empty stored description is not ciphertext, so it is not handed to the cipher. One that
    // fails to decrypt leaves the field as constructed.
    if (s.description && !s.description->empty()) {
      auto d = k.decrypt(*s.description);
      if (d) e.description = std::move(*d);
    }
    e.last_update = s.last_update;
    e.books = children_of(
        books, [](const auto& r) -> auto& { return r.series_id; }, s.series_id,
        [](const auto& r) {
          return exchange::SyncedSeriesBook{r.book_id, r.book_order, r.last_update};
        });
    // The outer call picks the characters of this series; the inner one runs once per character
    // and picks its attributes.
    e.characters = children_of(
        characters, [](const auto& r) -> auto& { return r.series_id; }, s.series_id,
        [&](const auto& r) {
          return exchange::SyncedCharacter{
              r.character_id, name_or_empty(k, r.first_name), r.last_update,
              children_of(
                  attributes, [](const auto& a) -> auto& { return a.character_id; }, r.character_id,
                  [&](const auto& a) { return item(a.attr_id, a.attribute_name, a.last_update); })};
        });
    // `parent_id` is the series id in the worlds listing but the world id in the elements listing,
    // so the two look-alike lambdas match different levels.
    e.worlds = children_of(
        worlds, [](const auto& r) -> auto& { return r.parent_id; }, s.series_id,
        [&](const auto& w) {
          return exchange::SyncedWorld{
              w.id, name_or_empty(k, w.name), w.last_update,
              children_of(
                  world_elements, [](const auto& r) -> auto& { return r.parent_id; }, w.id,
                  [&](const auto& r) { return item(r.id, r.name, r.last_update); })};
        });
    // Three levels, each matched on the id above it: series_id, then location_id, then element_id.
    e.locations = children_of(
        locations, [](const auto& r) -> auto& { return r.series_id; }, s.series_id,
        [&](const auto& l) {
          return exchange::SyncedLocation{
              l.id, name_or_empty(k, l.name), l.last_update,
              children_of(
                  location_elements, [](const auto& r) -> auto& { return r.location_id; }, l.id,
                  [&](const auto& el) {
                    return exchange::SyncedLocationElement{
                        el.id, name_or_empty(k, el.name), el.last_update,
                        children_of(
                            sub_elements, [](const auto& r) -> auto& { return r.element_id; },
                            el.id,
                            [&](const auto& r) { return item(r.id, r.name, r.last_update); })};
                  })};
        });
    auto by_series = [](const auto& r) -> auto& { return r.series_id; };
    auto as_item = [&](const auto& r) { return item(r.id, r.name, r.last_update); };
    e.spells = children_of(spells, by_series, s.series_id, as_item);
    e.spell_tags = children_of(spell_tags, by_series, s.series_id, as_item);
    // The owner type is tested with the id, because the id alone does not say what kind of owner
    // the note has.
    for (const auto& n : notes)
      if (n.owner_type == "series" && n.owner_id == s.series_id) {
        // Unlike a name that does not decrypt, a digest that fails ends the whole call.
        std::string digest = TRY(texts.note(n));
        e.notes.push_back({n.note_id, n.last_update, name_or_empty(k, n.title), std::move(digest),
                           n.sync_base});
      }
    for (const auto& t : note_tags)
      if (t.owner_type == "series" && t.owner_id == s.series_id)
        e.note_tags.push_back({t.tag_id, t.last_update});
    out.push_back(std::move(e));
  }
  // Needs the complete tree and the digests of all series, so it must stay after both loops.
  TRY(sync::mark_rows(c, user_id, out, digests, en));
  // Reached only once everything before it has succeeded; an early return skips it.
  texts.keep();
  return out;
}

}  // namespace pennox::sync::series_sync::SeriesSyncService
