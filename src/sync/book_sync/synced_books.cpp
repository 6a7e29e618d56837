// The sync-state tree of every book of the user. Children are grouped by their parent id once
// (in listing order), so building the tree is linear in the rows; a row whose parent is not in
// the tree is simply never reached.
#include <mutex>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "domains/act/repo.h"
#include "domains/book/repo.h"
#include "sync/book_sync/service.h"
#include "sync/row_bases.h"
#include "sync/row_merge_records.h"
#include "sync/book_sync/summary_digests.h"
#include "domains/chapter/repo.h"
#include "domains/chapter_content/repo.h"
#include "domains/character/repo.h"
#include "domains/guideline/repo.h"
#include "domains/incident/repo.h"
#include "domains/issue/repo.h"
#include "domains/location/repo.h"
#include "domains/note/repo.h"
#include "domains/note_tag/repo.h"
#include "domains/plotpoint/repo.h"
#include "domains/spell/repo.h"
#include "domains/spell_tag/repo.h"
#include "domains/world/repo.h"
#include "helpers/field_cipher.h"

namespace pennox::sync::book_sync::BookService {

namespace {

using helpers::FieldCipher;

// The rows of a listing by parent id, each list in listing order. The rows must outlive it.
template <class Row>
class ByParent {
 public:
  template <class ParentOf>
  ByParent(const std::vector<Row>& rows, ParentOf&& parent_of) {
    for (const Row& r : rows)
      if (const std::string* p = parent_of(r)) groups_[*p].push_back(&r);
  }
  const std::vector<const Row*>& of(const std::string& parent) const {
    auto it = groups_.find(parent);
    return it == groups_.end() ? kNone : it->second;
  }

 private:
  static inline const std::vector<const Row*> kNone{};
  std::unordered_map<std::string_view, std::vector<const Row*>> groups_;
};

template <class Row, class Member>
ByParent<Row> group(const std::vector<Row>& rows, Member Row::*parent) {
  return ByParent<Row>(rows, [parent](const Row& r) -> const std::string* { return &(r.*parent); });
}

// A name that cannot be decrypted reads as "" and is no failure.
std::string name_of(const FieldCipher& k, const std::string& stored) {
  auto r = k.decrypt(stored);
  return r ? std::move(*r) : std::string();
}

template <class Row>
std::vector<exchange::SyncedItem> items(const FieldCipher& k, const std::vector<const Row*>& rows,
                                    std::string Row::*id, std::string Row::*name) {
  std::vector<exchange::SyncedItem> out;
  out.reserve(rows.size());
  for (const Row* r : rows) out.push_back({r->*id, name_of(k, r->*name), r->last_update});
  return out;
}

template <class Row>
std::vector<exchange::SyncedRef> refs(const std::vector<const Row*>& rows, std::string Row::*id) {
  std::vector<exchange::SyncedRef> out;
  out.reserve(rows.size());
  for (const Row* r : rows) out.push_back({r->*id, r->last_update});
  return out;
}

// The digests of each book's rows that merge field by field, kept for as long as those rows stay
// as stored: every write stores new encrypted texts (a fresh nonce each time), so the same stored
// texts are the same fields. A summary asked again and again (each refresh of each machine, and
// the service's for each author) decrypts and digests only the books whose rows were written
// since. Shared by the stores of the process (the service's authors), keyed by user and book.
class BookRowDigests {
 public:
  // The digests of `book`'s rows as `stored` holds them (encrypted); nullopt when a row does not
  // read (its rows then go by their times).
  std::optional<sync::RowDigests> of(const FieldCipher& key, const std::string& user,
                                     const std::string& book, exchange::CompleteBook stored) {
    std::string text;
    rec::Codec<exchange::CompleteBook>::write(text, stored);
    const std::string slot = user + '\0' + book;
    const Stamp stamp{std::hash<std::string_view>{}(text), text.size()};
    {
      std::lock_guard lock(mutex_);
      if (auto it = kept_.find(slot); it != kept_.end() && it->second.stamp == stamp)
        return it->second.digests;
    }
    if (!clear_mergeable_book_rows(key, stored)) return std::nullopt;
    auto digests = sync::row_digests(sync::RowSide::Book,
                                     sync::mergeable_arrays(sync::RowSide::Book, stored));
    std::lock_guard lock(mutex_);
    // A bound on what is kept: past it, start again (the next summaries digest afresh).
    if (kept_.size() >= kMaxBooks) kept_.clear();
    kept_[slot] = Kept{stamp, digests};
    return digests;
  }

 private:
  static constexpr size_t kMaxBooks = 200'000;
  struct Stamp {
    size_t hash = 0, size = 0;
    bool operator==(const Stamp&) const = default;
  };
  struct Kept {
    Stamp stamp;
    sync::RowDigests digests;
  };
  std::mutex mutex_;
  std::unordered_map<std::string, Kept> kept_;
};

BookRowDigests& book_row_digests() {
  static BookRowDigests cache;
  return cache;
}

// Notes and note tags are a book's when their owner type is exactly "book".
template <class Row>
const std::string* book_owner(const Row& r) {
  return r.owner_type == "book" ? &r.owner_id : nullptr;
}

}  // namespace

Result<std::vector<exchange::SyncedBook>> get_synced_books(db::Connection& c, const std::string& u,
                                                       bool en) {
  auto key = TRY(FieldCipher::for_user(u));
  // One read transaction for every query below: one snapshot, and one lock instead of one per
  // statement.
  auto snapshot = TRY(db::Savepoint::begin(c));
  auto books = TRY(domains::book::BookRepository::get_synced_books(c, u, en));
  auto chapters = TRY(domains::chapter::ChapterRepository::get_synced_chapters(c, u, en));
  auto contents = TRY(domains::chapter_content::ChapterContentRepository::get_synced_contents(c, u, en));
  auto infos = TRY(domains::chapter::ChapterRepository::get_synced_chapter_infos(c, u, en));
  auto characters = TRY(domains::character::CharacterRepository::get_synced_characters(c, u, en));
  auto attributes = TRY(domains::character::CharacterRepository::get_synced_character_attributes(c, u, en));
  auto sections = TRY(domains::location::LocationRepository::get_synced_sections(c, u, en));
  auto elements = TRY(domains::location::LocationRepository::get_synced_elements(c, u, en));
  auto sub_elements = TRY(domains::location::LocationRepository::get_synced_sub_elements(c, u, en));
  auto worlds = TRY(domains::world::WorldRepository::get_synced_worlds(c, u, en));
  auto world_elements = TRY(domains::world::WorldRepository::get_synced_elements(c, u, en));
  auto incidents = TRY(domains::incident::IncidentRepository::get_synced_incidents(c, u, en));
  auto plot_points = TRY(domains::plotpoint::PlotPointRepository::get_synced_plot_points(c, u, en));
  auto issues = TRY(domains::issue::IssueRepository::get_synced_issues(c, u, en));
  auto acts = TRY(domains::act::ActRepository::get_synced_act_summaries(c, u, en));
  auto guidelines = TRY(domains::guideline::GuidelineRepository::get_synced_guidelines(c, u, en));
  auto ai_guidelines = TRY(domains::guideline::GuidelineRepository::get_synced_ai_guidelines(c, u, en));
  auto spells = TRY(domains::spell::SpellRepository::get_synced_spells(c, u, en));
  auto spell_tags = TRY(domains::spell_tag::SpellTagRepository::get_synced_tags(c, u, en));
  auto notes = TRY(domains::note::NoteRepository::get_synced_notes(c, u, en));
  auto note_tags = TRY(domains::note_tag::NoteTagRepository::get_synced_tags(c, u, en));

  using domains::chapter::SyncedChapterInfoRow;
  using domains::location::LocationSyncSummaryRow;
  using domains::world::WorldSyncSummaryRow;
  auto chapters_of = group(chapters, &domains::chapter::SyncedChapterRow::book_id);
  auto contents_of = group(contents, &domains::chapter_content::SyncedContentRow::chapter_id);
  // A link without a chapter belongs to no chapter.
  ByParent<SyncedChapterInfoRow> infos_of(infos, [](const SyncedChapterInfoRow& r) {
    return r.chapter_id ? &*r.chapter_id : nullptr;
  });
  auto characters_of = group(characters, &domains::character::SyncedCharacterRow::book_id);
  auto attributes_of = group(attributes, &domains::character::SyncedCharacterAttributeRow::character_id);
  auto sections_of = group(sections, &LocationSyncSummaryRow::parent_id);
  auto elements_of = group(elements, &LocationSyncSummaryRow::parent_id);
  auto sub_elements_of = group(sub_elements, &LocationSyncSummaryRow::parent_id);
  auto worlds_of = group(worlds, &WorldSyncSummaryRow::parent_id);
  auto world_elements_of = group(world_elements, &WorldSyncSummaryRow::parent_id);
  auto incidents_of = group(incidents, &domains::incident::SyncedIncidentRow::book_id);
  auto plot_points_of = group(plot_points, &domains::plotpoint::SyncedPlotPointRow::book_id);
  auto issues_of = group(issues, &domains::issue::SyncedIssueRow::book_id);
  auto acts_of = group(acts, &domains::act::SyncedActSummary::book_id);
  auto spells_of = group(spells, &domains::spell::SyncedSpellRow::book_id);
  auto spell_tags_of = group(spell_tags, &domains::spell_tag::SyncedSpellTagRow::book_id);
  ByParent<domains::note::SyncedNoteRow> notes_of(notes, book_owner<domains::note::SyncedNoteRow>);
  ByParent<domains::note_tag::SyncedNoteTagRow> note_tags_of(note_tags,
                                                    book_owner<domains::note_tag::SyncedNoteTagRow>);
  // The first guideline row of each book.
  auto first_guidelines = [](const std::vector<domains::guideline::SyncedGuidelineRow>& rows) {
    std::unordered_map<std::string_view, int64_t> first;
    for (const auto& [book_id, last_update] : rows) first.try_emplace(book_id, last_update);
    return first;
  };
  auto guideline_of = first_guidelines(guidelines);
  auto ai_guideline_of = first_guidelines(ai_guidelines);
  auto guideline_for = [](const auto& first, const std::string& book_id) {
    auto it = first.find(book_id);
    std::optional<exchange::SyncedGuideline> g;
    if (it != first.end()) g = exchange::SyncedGuideline{it->second};
    return g;
  };

  auto texts = TRY(sync::SummaryDigests::read(c, key, u, en));
  std::vector<exchange::SyncedBook> out;
  out.reserve(books.size());
  // The digests of the rows that merge field by field; a book whose rows do not all read has none
  // (its rows go by their times).
  sync::RowDigests digests;
  for (const auto& b : books) {
    auto stored = stored_mergeable_book_rows(c, u, b.book_id, en);
    if (!stored) continue;
    if (auto of_book = book_row_digests().of(key, u, b.book_id, std::move(*stored)))
      digests.merge(*of_book);
  }
  for (const auto& b : books) {
    exchange::SyncedBook s;
    s.id = b.book_id;
    s.title = name_of(key, b.title);
    if (b.sub_title && !b.sub_title->empty()) {
      auto sub = key.decrypt(*b.sub_title);
      if (sub) s.sub_title = std::move(*sub);
    }
    s.last_update = b.last_update;
    for (const auto* ch : chapters_of.of(b.book_id)) {
      exchange::SyncedChapter sc{ch->chapter_id, name_of(key, ch->title), ch->last_update, {},
                             std::nullopt};
      for (const auto* v : contents_of.of(ch->chapter_id)) {
        std::string digest = TRY(texts.version(*v));
        sc.contents.push_back({v->content_id, v->last_update, v->version, std::move(digest),
                               v->sync_base});
      }
      // The latest link (the greatest id among equals): every side picks the same one whatever
      // order it stored the links in, so a chapter linked on two machines does not differ for ever.
      const SyncedChapterInfoRow* latest = nullptr;
      for (const auto* l : infos_of.of(ch->chapter_id))
        if (!latest || std::tie(l->last_update, l->chapter_info_id) >
                           std::tie(latest->last_update, latest->chapter_info_id))
          latest = l;
      if (latest) sc.info = exchange::SyncedRef{latest->chapter_info_id, latest->last_update};
      s.chapters.push_back(std::move(sc));
    }
    for (const auto* ch : characters_of.of(b.book_id))
      s.characters.push_back({ch->character_id, name_of(key, ch->first_name), ch->last_update,
                              items(key, attributes_of.of(ch->character_id),
                                    &domains::character::SyncedCharacterAttributeRow::attr_id,
                                    &domains::character::SyncedCharacterAttributeRow::attribute_name)});
    for (const auto* loc : sections_of.of(b.book_id)) {
      exchange::SyncedLocation sl{loc->id, name_of(key, loc->name), loc->last_update, {}};
      for (const auto* el : elements_of.of(loc->id))
        sl.elements.push_back({el->id, name_of(key, el->name), el->last_update,
                               items(key, sub_elements_of.of(el->id), &LocationSyncSummaryRow::id,
                                     &LocationSyncSummaryRow::name)});
      s.locations.push_back(std::move(sl));
    }
    for (const auto* w : worlds_of.of(b.book_id))
      s.worlds.push_back({w->id, name_of(key, w->name), w->last_update,
                          items(key, world_elements_of.of(w->id), &WorldSyncSummaryRow::id,
                                &WorldSyncSummaryRow::name)});
    s.incidents = items(key, incidents_of.of(b.book_id), &domains::incident::SyncedIncidentRow::incident_id,
                        &domains::incident::SyncedIncidentRow::title);
    s.plot_points =
        items(key, plot_points_of.of(b.book_id), &domains::plotpoint::SyncedPlotPointRow::plot_point_id,
              &domains::plotpoint::SyncedPlotPointRow::title);
    s.issues = items(key, issues_of.of(b.book_id), &domains::issue::SyncedIssueRow::issue_id,
                     &domains::issue::SyncedIssueRow::name);
    s.act_summaries = refs(acts_of.of(b.book_id), &domains::act::SyncedActSummary::act_sum_id);
    s.guide_line = guideline_for(guideline_of, b.book_id);
    s.ai_guide_line = guideline_for(ai_guideline_of, b.book_id);
    // An absent row, or one that cannot be read, is null for this book alone.
    auto tools = domains::book::BookRepository::get_synced_book_tools(c, u, b.book_id, en);
    if (tools && *tools) {
      const auto& t = **tools;
      s.book_tools = exchange::SyncedBookTools{t.last_update,   t.characters == 1, t.worlds == 1,
                                           t.locations == 1, t.spells == 1,     t.notes == 1};
    }
    s.spells = items(key, spells_of.of(b.book_id), &domains::spell::SyncedSpellRow::spell_id,
                     &domains::spell::SyncedSpellRow::name);
    s.spell_tags = items(key, spell_tags_of.of(b.book_id), &domains::spell_tag::SyncedSpellTagRow::tag_id,
                         &domains::spell_tag::SyncedSpellTagRow::name);
    for (const auto* n : notes_of.of(b.book_id)) {
      std::string digest = TRY(texts.note(*n));
      s.notes.push_back({n->note_id, n->last_update, name_of(key, n->title), std::move(digest),
                         n->sync_base});
    }
    s.note_tags = refs(note_tags_of.of(b.book_id), &domains::note_tag::SyncedNoteTagRow::tag_id);
    out.push_back(std::move(s));
  }
  TRY(sync::mark_rows(c, u, out, digests, en));
  TRY(snapshot.commit());
  texts.keep();
  return out;
}

}  // namespace pennox::sync::book_sync::BookService
