#include "sync/tombstone/service.h"

#include <algorithm>
#include <array>
#include <limits>

#include "domains/book/service.h"
#include "sync/apply/received_texts.h"
#include "domains/chapter/repo.h"
#include "domains/chapter/service.h"
#include "domains/chapter_content/draft_repo.h"
#include "domains/character/repo.h"
#include "domains/incident/repo.h"
#include "domains/issue/repo.h"
#include "domains/location/repo.h"
#include "domains/note/repo.h"
#include "domains/note_tag/repo.h"
#include "domains/plotpoint/repo.h"
#include "domains/series/service.h"
#include "domains/series_character/service.h"
#include "domains/series_location/service.h"
#include "domains/series_spell/service.h"
#include "domains/series_world/service.h"
#include "domains/spell/service.h"
#include "domains/spell_tag/service.h"
#include "deletions/repo.h"
#include "exchange/gone_row_bases.h"
#include "domains/world/repo.h"
#include "sync/tombstone/untold.h"

namespace pennox::sync::tombstone::TombstoneService {

namespace {

// One received record as the actions see it. On the book side book_id is the received one or "".
struct Applied {
  db::Connection& c;
  const std::string& user;
  const std::string& table;
  const std::string& entity;
  const std::optional<std::string>& received_book;
  std::string book_id;
  int64_t deleted_at;
  std::optional<int64_t> seen_at;
  const std::optional<std::vector<std::string>>& seen_texts;
  // Those and the texts the service found the deleting machine's bases came after: what is judged.
  const std::vector<std::string>* judged_seen;
  bool en;
  std::vector<KeptCopy>& kept;
};

using Action = Result<bool> (*)(Applied&);

// A repository delete that records nothing itself, recorded here under the received table name.
template <class Fn>
Result<bool> recorded(Applied& a, std::optional<std::string> book_id, Fn&& remove) {
  deletions::Deletion d{a.table, a.entity, std::move(book_id), a.deleted_at};
  return deletions::delete_recorded(a.c, a.user, d, a.en, std::forward<Fn>(remove));
}
template <class Fn>
Result<bool> recorded_in_book(Applied& a, Fn&& remove) {
  return recorded(a, a.book_id, std::forward<Fn>(remove));
}
template <class Fn>
Result<bool> recorded_in_series(Applied& a, Fn&& remove) {
  return recorded(a, std::nullopt, std::forward<Fn>(remove));
}

// ---- both sides ----
// A note or chapter holding a text the deleting machine had not seen (for a record that does not
// tell, one written after the latest it held) is kept as a conflict copy first. A record that
// tells nothing at all (handed on by a service of a release before seen_at, which drops it) is
// taken as seen nothing: every text changed here since its last exchange is kept, since no other
// machine can have held it.
apply::Seen seen_by_deleter(const Applied& a) {
  if (!a.seen_at && !a.seen_texts) return {std::numeric_limits<int64_t>::min(), nullptr};
  const int64_t at = a.seen_at ? std::min(*a.seen_at, a.deleted_at) : a.deleted_at;
  return {at, a.judged_seen};
}
void told(Applied& a, std::vector<apply::ToldCopy> kept) {
  for (auto& k : kept) a.kept.push_back({std::move(k.kind), std::move(k.name), std::move(k.copy)});
}
// The record the domain delete writes names the texts this store held; the deleting machine's
// stay named too, so that a store this one hands it on to keeps no copy of a text the deleting
// machine held that this one lacks (a service put back to an older copy of its data).
Result<bool> naming_deleters_texts(Applied& a, Result<bool> done) {
  if (!done || !*done || !a.seen_texts) return done;
  TRY(deletions::TombstoneRepository::add_seen_texts(a.c, a.user, a.table, a.entity, *a.seen_texts, a.en));
  return done;
}
Result<bool> apply_notes(Applied& a) {
  told(a, TRY(apply::keep_rewritten_note(a.c, a.user, a.entity, seen_by_deleter(a), a.en)));
  return domains::note::NoteRepository::delete_note(a.c, a.user, a.entity, a.en);
}
Result<bool> apply_note_tags(Applied& a) {
  return domains::note_tag::NoteTagRepository::delete_tag(a.c, a.user, a.entity, a.en);
}

// ---- the book side ----
// The drafts of a chapter gone with its row: kept in the copy first, nothing shows them after.
Result<bool> without_drafts(Applied& a, const std::vector<std::string>& chapters, Result<bool> done) {
  if (!done || !*done) return done;
  for (const auto& id : chapters)
    TRY(domains::chapter_content::ChapterDraftRepository::delete_chapter_drafts(a.c, a.user, id, a.en));
  return done;
}
Result<bool> apply_zorv_books(Applied& a) {
  std::vector<std::string> chapters;
  for (const auto& ch : TRY(domains::chapter::ChapterRepository::get_chapters(a.c, a.user, a.entity, a.en)))
    chapters.push_back(ch.chapter_id);
  told(a, TRY(apply::keep_rewritten_book(a.c, a.user, a.entity, seen_by_deleter(a), a.en)));
  return without_drafts(
      a, chapters,
      naming_deleters_texts(a, domains::book::BookService::delete_book(a.c, a.user, a.entity, a.deleted_at, a.en)));
}
Result<bool> apply_book_issues(Applied& a) {
  return recorded_in_book(a, [&] { return domains::issue::IssueRepository::delete_issue(a.c, a.user, a.entity, a.en); });
}
Result<bool> apply_book_spells(Applied& a) {
  return domains::spell::SpellService::delete_spell(a.c, a.user, a.book_id, a.entity, a.deleted_at, a.en);
}
Result<bool> apply_book_chapters(Applied& a) {
  told(a, TRY(apply::keep_rewritten_chapter(a.c, a.user, a.entity, seen_by_deleter(a), a.en)));
  return without_drafts(
      a, {a.entity},
      naming_deleters_texts(
          a, domains::chapter::ChapterService::delete_chapter(a.c, a.user, a.book_id, a.entity, a.deleted_at, a.en)));
}
Result<bool> apply_book_location(Applied& a) {
  return recorded_in_book(a, [&] {
    return domains::location::LocationRepository::delete_section(a.c, a.user, a.entity, a.en);
  });
}
Result<bool> apply_book_incidents(Applied& a) {
  return recorded_in_book(a, [&] {
    return domains::incident::IncidentRepository::delete_incident(a.c, a.user, a.book_id, a.entity, a.en);
  });
}
Result<bool> apply_book_characters(Applied& a) {
  return domains::character::CharacterRepository::delete_character(a.c, a.user, a.book_id, a.entity,
                                                          a.deleted_at, a.en);
}
Result<bool> apply_book_spell_tags(Applied& a) {
  return domains::spell_tag::SpellTagService::delete_spell_tag(a.c, a.user, a.book_id, a.entity,
                                                      a.deleted_at, a.en);
}
Result<bool> apply_location_element(Applied& a) {
  return recorded_in_book(a, [&] {
    return domains::location::LocationRepository::delete_element(a.c, a.user, a.entity, a.en);
  });
}
Result<bool> apply_book_plot_points(Applied& a) {
  return domains::plotpoint::PlotPointRepository::delete_plot_point(a.c, a.user, a.book_id, a.entity,
                                                           a.deleted_at, a.en);
}
Result<bool> apply_book_chapter_infos(Applied& a) {
  return domains::chapter::ChapterService::delete_chapter_info(a.c, a.user, a.book_id, a.entity,
                                                      a.deleted_at, a.en);
}
Result<bool> apply_book_world_elements(Applied& a) {
  return recorded_in_book(a, [&] {
    return domains::world::WorldRepository::delete_element(a.c, a.user, a.entity, a.en);
  });
}
Result<bool> apply_location_sub_element(Applied& a) {
  return recorded_in_book(a, [&] {
    return domains::location::LocationRepository::delete_sub_element(a.c, a.user, a.entity, a.en);
  });
}
Result<bool> apply_book_characters_attributes(Applied& a) {
  return domains::character::CharacterRepository::delete_character_attribute(a.c, a.user, a.book_id,
                                                                    a.entity, a.deleted_at, a.en);
}

// ---- the series side ----
Result<bool> apply_zorv_series(Applied& a) {
  return domains::series::SeriesService::delete_series(a.c, a.user, a.entity, a.deleted_at, a.en);
}
// The series id comes in book_id. The entity is the book id, or, as this system's own deletes
// record it, "{seriesId}_{bookId}".
Result<bool> apply_series_books(Applied& a) {
  if (!a.received_book) return false;
  const std::string& series_id = *a.received_book;
  std::string prefix = series_id + "_";
  std::string book_id = a.entity.starts_with(prefix) ? a.entity.substr(prefix.size()) : a.entity;
  return domains::series::SeriesService::remove_book_from_series(a.c, a.user, series_id, book_id,
                                                        a.deleted_at, a.en);
}
Result<bool> apply_series_spells(Applied& a) {
  return domains::series_spell::SeriesSpellService::delete_series_spell(a.c, a.user, a.entity,
                                                               a.deleted_at, a.en);
}
Result<bool> apply_series_locations(Applied& a) {
  return domains::series_location::SeriesLocationService::delete_location(a.c, a.user, a.entity,
                                                                 a.deleted_at, a.en);
}
Result<bool> apply_series_characters(Applied& a) {
  return domains::series_character::SeriesCharacterService::delete_series_character(a.c, a.user, a.entity,
                                                                           a.deleted_at, a.en);
}
Result<bool> apply_series_spell_tags(Applied& a) {
  return domains::series_spell::SeriesSpellService::delete_series_spell_tag(a.c, a.user, a.entity,
                                                                   a.deleted_at, a.en);
}
Result<bool> apply_series_world_elements(Applied& a) {
  return domains::series_world::SeriesWorldService::delete_element(a.c, a.user, a.entity, a.deleted_at,
                                                          a.en);
}
Result<bool> apply_series_location_elements(Applied& a) {
  return domains::series_location::SeriesLocationService::delete_element(a.c, a.user, a.entity,
                                                                a.deleted_at, a.en);
}
Result<bool> apply_series_characters_attributes(Applied& a) {
  return domains::series_character::SeriesCharacterService::delete_series_character_attribute(
      a.c, a.user, a.entity, a.deleted_at, a.en);
}
Result<bool> apply_series_location_sub_elements(Applied& a) {
  return domains::series_location::SeriesLocationService::delete_sub_element(a.c, a.user, a.entity,
                                                                    a.deleted_at, a.en);
}

struct Route {
  std::string_view table;
  Action action;
};

constexpr std::array<Route, 16> kBookSide{{
    {"notes", apply_notes},
    {"note_tags", apply_note_tags},
    {"zorv_books", apply_zorv_books},
    {"book_issues", apply_book_issues},
    {"book_spells", apply_book_spells},
    {"book_chapters", apply_book_chapters},
    {"book_location", apply_book_location},
    {"book_incidents", apply_book_incidents},
    {"book_characters", apply_book_characters},
    {"book_spell_tags", apply_book_spell_tags},
    {"location_element", apply_location_element},
    {"book_plot_points", apply_book_plot_points},
    {"book_chapter_infos", apply_book_chapter_infos},
    {"book_world_elements", apply_book_world_elements},
    {"location_sub_element", apply_location_sub_element},
    {"book_characters_attributes", apply_book_characters_attributes},
}};

constexpr std::array<Route, 12> kSeriesSide{{
    {"notes", apply_notes},
    {"note_tags", apply_note_tags},
    {"zorv_series", apply_zorv_series},
    {"series_books", apply_series_books},
    {"series_spells", apply_series_spells},
    {"series_locations", apply_series_locations},
    {"series_characters", apply_series_characters},
    {"series_spell_tags", apply_series_spell_tags},
    {"series_world_elements", apply_series_world_elements},
    {"series_location_elements", apply_series_location_elements},
    {"series_characters_attributes", apply_series_characters_attributes},
    {"series_location_sub_elements", apply_series_location_sub_elements},
}};

Action route_of(Side side, std::string_view table) {
  auto find = [&](const auto& routes) -> Action {
    for (const auto& r : routes)
      if (r.table == table) return r.action;
    return nullptr;
  };
  return side == Side::Book ? find(kBookSide) : find(kSeriesSide);
}

// A row already gone elsewhere is no failure.
bool is_not_found(const AppError& e) {
  if (e.kind() == ErrorKind::NotFound) return true;
  const std::string& m = e.message();
  return e.kind() == ErrorKind::Internal &&
         (m.find("non trouvé") != std::string::npos || m.find("not found") != std::string::npos);
}

}  // namespace

bool accepts_table(Side side, std::string_view table) { return route_of(side, table) != nullptr; }

Result<AppliedDeletions> apply_tombstones(db::Connection& c, const std::string& user_id, Side side,
                                          const std::vector<deletions::TombstoneInput>& records,
                                          bool en) {
  const std::string* unknown = nullptr;
  AppliedDeletions out;
  // Each copy kept with the book its row was in: a chapter or note kept and then deleted with
  // its book later in the batch lives on only in the book's own copy, which is what is told.
  std::vector<std::pair<std::string, KeptCopy>> kept_in;
  std::vector<std::string> books_gone;
  // One commit for the batch; each record's own savepoint inside it undoes only that record, and
  // what was applied before a failure is committed all the same.
  auto batch = TRY(db::Savepoint::begin(c));
  for (const auto& r : records) {
    Action action = route_of(side, r.table_name);
    if (!action) {
      if (!unknown) unknown = &r.table_name;
      continue;
    }
    std::vector<KeptCopy> kept;
    std::vector<std::string> judged;
    if (r.seen_texts) {
      judged = *r.seen_texts;
      if (r.seen_before) judged.insert(judged.end(), r.seen_before->begin(), r.seen_before->end());
    }
    Applied a{c,          user_id,
              r.table_name, r.entity_id,
              r.book_id,  side == Side::Book ? r.book_id.value_or("") : std::string(),
              r.deleted_at, r.seen_at, r.seen_texts, r.seen_texts ? &judged : nullptr, en, kept};
    // The delete, what it strips and its record: one step, kept or undone together.
    auto done = db::in_savepoint(c, [&] { return action(a); });
    if (!done && !is_not_found(done.error())) {
      TRY(batch.commit());
      return fail(std::move(done.error()));
    }
    if (!done) continue;
    if (side == Side::Book && r.table_name == "zorv_books") books_gone.push_back(r.entity_id);
    for (auto& k : kept) kept_in.emplace_back(k.kind == "book" ? std::string() : r.book_id.value_or(""), std::move(k));
  }
  for (auto& [book, k] : kept_in)
    if (book.empty() || std::find(books_gone.begin(), books_gone.end(), book) == books_gone.end())
      out.kept_copies.push_back(std::move(k));
  // Told from the store, so a window gone before it drew the message tells it at the next.
  for (const auto& k : out.kept_copies) TRY(note_untold(c, user_id, k.kind, k.name, k.copy, en));
  // The bases of rows gone by a record whose delete records nothing itself.
  if (!records.empty()) TRY(exchange::forget_gone_row_bases(c, user_id, en));
  TRY(batch.commit());
  if (unknown) return fail(AppError::validation("Unknown tombstone table: " + *unknown));
  return out;
}

}  // namespace pennox::sync::tombstone::TombstoneService
