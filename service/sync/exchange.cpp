/*
 * Turns deletion records into the form the applier reads, and cuts whole books or series down to
 * the rows worth writing or answering. The row functions are driven by two tables, one for books
 * and one for series, whose entries name an array, its id key and its time key. Received rows have
 * their times limited first and are compared with the stored rows after that, so a clock running
 * far ahead counts only as the present. No state is kept between calls, and malformed input is
 * passed through or dropped without an error.
 */
#include "service/sync/exchange.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <string_view>
#include <limits>
#include <unordered_map>
#include <utility>

#include "deletions/seen_texts.h"
#include "helpers/record_ids.h"

namespace pennox::service::sync_exchange {

namespace {

using nlohmann::json;

// The name a local series delete may record for a series; the applier knows it as "zorv_series".
constexpr std::string_view kOldSeriesName = "book_series";
constexpr std::string_view kSeriesName = "zorv_series";
constexpr std::string_view kSeriesBooks = "series_books";
constexpr std::string_view kBooks = "zorv_books";
// A seen base: a slot (a chapter's id and a version, or a note's id) and a digest; a generation.
constexpr size_t kMaxSeenBase = 192;
constexpr size_t kMaxGeneration = 96;

bool accepted(Side side, std::string_view name) {
  return sync::tombstone::TombstoneService::accepts_table(side, name);
}

// A missing key and a value of another type give the same empty result, and so does an `o` that is
// no object, since find() then returns end().
std::optional<std::string> text(const json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Whole seconds; a fraction (a time in milliseconds divided by 1000) is cut off.
std::optional<int64_t> seconds(const json& v) {
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    // Rounds downwards: 1700000000.9 gives 1700000000, and -0.5 gives -1.
    return static_cast<int64_t>(std::floor(d));
  }
  return std::nullopt;
}

// A series-book link as the local delete records it, "{seriesId}_{bookId}", split in two.
// Identifiers hold no "_", so the first one separates them.
std::optional<std::pair<std::string, std::string>> split_link(const std::string& entity) {
  auto at = entity.find('_');
  // Both halves must be non-empty: "s1_b1" splits into s1 and b1, while "_b1", "s1_" and "s1" are
  // no links.
  if (at == std::string::npos || at == 0 || at + 1 == entity.size()) return std::nullopt;
  return std::pair{entity.substr(0, at), entity.substr(at + 1)};
}

// One record in the applier's form, or nothing when it cannot be read or this side does not
// take it.
std::optional<json> applier_form(Side side, const json& r) {
  if (!r.is_object()) return std::nullopt;
  auto table = text(r, "table_name");
  auto entity = text(r, "entity_id");
  // A record with no deleted_at counts as deleted at 0; one whose deleted_at is there but is no
  // number is dropped by the next check.
  auto deleted_at = r.contains("deleted_at") ? seconds(r["deleted_at"]) : std::optional<int64_t>(0);
  if (!table || !entity || entity->empty() || !deleted_at) return std::nullopt;
  std::optional<std::string> book = text(r, "book_id");
  // Renamed before the check below, because the applier is asked about its own name for the table.
  if (side == Side::Series && *table == kOldSeriesName) *table = kSeriesName;
  if (!accepted(side, *table)) return std::nullopt;
  if (*table == kSeriesBooks) {
    // The applier reads the series from book_id and the book from entity_id.
    if (auto link = split_link(*entity)) {
      // With entity_id "s1_b1" and no book_id, the record ends as book_id "s1" and entity_id "b1".
      // The entity is shortened only when its first half equals book_id, so a record that names
      // another series keeps its entity whole.
      if (!book || book->empty()) book = link->first;
      if (*book == link->first) *entity = link->second;
    }
    // Reached with no series when entity_id was already a bare book id and book_id was missing:
    // the link cannot be told, so the record is dropped.
    if (!book || book->empty()) return std::nullopt;
  }
  // A book's own record names the book in entity_id, so filling book_id here spares it the lookup
  // through the summaries in with_book_ids.
  if (side == Side::Book && *table == kBooks && (!book || book->empty())) book = *entity;
  // Built as a new object, so a key that is not copied below does not reach the applier.
  json out = {{"table_name", *table}, {"entity_id", *entity}, {"deleted_at", *deleted_at}};
  out["book_id"] = book ? json(*book) : json(nullptr);
  // The latest text the deleting machine held of the row: a text written after it is kept.
  if (r.contains("seen_at"))
    if (auto seen = seconds(r["seen_at"])) out["seen_at"] = *seen;
  // And what it held of each of them: only entries of their form, as many as a book can hold.
  if (auto seen = r.find("seen_texts"); seen != r.end() && seen->is_array()) {
    // An array whose entries all fall away still yields an empty array, which keeps the record
    // distinct from one that has no seen_texts at all.
    json texts = json::array();
    for (const auto& t : *seen) {
      // The limit counts kept entries, so malformed ones use up no room.
      if (texts.size() == deletions::kMaxSeenTexts) break;
      if (t.is_string() && helpers::digest_of_form("seenTexts", t.get_ref<const std::string&>())) texts.push_back(t);
    }
    out["seen_texts"] = std::move(texts);
  }
  // And what it last exchanged of them, in which generation: only well-formed, bounded.
  if (auto bases = r.find("seen_bases"); bases != r.end() && bases->is_object()) {
    auto generation = text(*bases, "generation");
    auto list = bases->find("texts");
    // The texts mean something only within their generation, so without a usable one the whole of
    // seen_bases is left out.
    if (generation && !generation->empty() && generation->size() <= kMaxGeneration && list != bases->end() &&
        list->is_array()) {
      json texts = json::array();
      for (const auto& t : *list) {
        if (texts.size() == deletions::kMaxSeenTexts) break;
        // An entry longer than 192 bytes is skipped whole, never shortened, since a cut digest
        // would match nothing.
        if (t.is_string() && t.get_ref<const std::string&>().size() <= kMaxSeenBase) texts.push_back(t);
      }
      out["seen_bases"] = {{"generation", *generation}, {"texts", std::move(texts)}};
    }
  }
  return out;
}

json each_in_applier_form(Side side, const json& records) {
  json out = json::array();
  if (!records.is_array()) return out;
  for (const auto& r : records)
    if (auto a = applier_form(side, r)) out.push_back(std::move(*a));
  return out;
}

// One array of rows in a complete book or series. In both tables the first entry must be the
// record's own row, because guard treats the first kind as the root.
struct Kind {
  std::string_view array, id;
  // Book records and notes keep snake_case keys; series records are camelCase.
  std::string_view time = "last_update";
};

// The key of each row kind within one book or one series, and where its time stands.
constexpr std::array<Kind, 22> kBookKinds{{{"zorvBooks", "book_id"},
                                           {"actSummaries", "act_sum_id"},
                                           {"aiGuideLine", "book_id"},
                                           {"chapters", "chapter_id"},
                                           {"chapterContents", "content_id"},
                                           {"chapterInfos", "chapter_info_id"},
                                           {"characters", "character_id"},
                                           {"characterAttributes", "attr_id"},
                                           {"guideLine", "book_id"},
                                           {"incidents", "incident_id"},
                                           {"issues", "issue_id"},
                                           {"locations", "loc_id"},
                                           {"plotPoints", "plot_point_id"},
                                           {"worlds", "world_id"},
                                           {"worldElements", "element_id"},
                                           {"locationElements", "element_id"},
                                           {"locationSubElements", "sub_element_id"},
                                           {"bookTools", "book_id"},
                                           {"spells", "spell_id"},
                                           {"spellTags", "tag_id"},
                                           {"notes", "note_id"},
                                           {"noteTags", "tag_id"}}};
constexpr std::string_view kCamelTime = "lastUpdate";
// The two note kinds give no time key and so fall back to last_update: notes stay in snake_case
// inside a series too.
constexpr std::array<Kind, 13> kSeriesKinds{{{"series", "seriesId", kCamelTime},
                                             {"seriesBooks", "bookId", kCamelTime},
                                             {"seriesCharacters", "characterId", kCamelTime},
                                             {"seriesCharacterAttributes", "attrId", kCamelTime},
                                             {"seriesWorlds", "worldId", kCamelTime},
                                             {"seriesWorldElements", "elementId", kCamelTime},
                                             {"seriesLocations", "locId", kCamelTime},
                                             {"seriesLocationElements", "elementId", kCamelTime},
                                             {"seriesLocationSubElements", "subElementId", kCamelTime},
                                             {"seriesSpells", "spellId", kCamelTime},
                                             {"seriesSpellTags", "tagId", kCamelTime},
                                             {"notes", "note_id"},
                                             {"noteTags", "tag_id"}}};

// Empty when the time is missing or is no number; guard and clamp each decide what that means for
// the row.
std::optional<int64_t> row_time(const Kind& kind, const json& row) {
  auto it = row.find(kind.time);
  if (it == row.end()) return std::nullopt;
  return seconds(*it);
}

// For each kind, indexes the stored rows by id and drops a received row whose stored copy has a
// later time. With a stored time of 200, a received 150 is dropped and a received 200 is kept, so
// a tie goes to the sender. Rows without an id, or with one the store does not hold, pass through.
template <class Kinds>
json guard(const Kinds& kinds, json incoming, const json& stored, bool texts_by_base) {
  if (!incoming.is_object() || !stored.is_object()) return incoming;
  bool root = true;
  for (const Kind& k : kinds) {
    if (texts_by_base && (k.array == "chapterContents" || k.array == "notes")) continue;
    auto in = incoming.find(k.array);
    auto st = stored.find(k.array);
    // The flag is spent on the first kind before the checks below can skip it; otherwise a missing
    // root array would hand the root's role to the next kind.
    bool is_root = std::exchange(root, false);
    if (in == incoming.end() || !in->is_array() || st == stored.end() || !st->is_array()) continue;
    const std::string key(k.id);
    std::unordered_map<std::string, const json*> by_id;
    for (const auto& row : *st) {
      auto id = row.is_object() ? text(row, key.c_str()) : std::nullopt;
      // A stored row without a time is not indexed, so it never holds back a received one. The
      // comparison below relies on this when it dereferences the stored row's time.
      if (id && row_time(k, row)) by_id[*id] = &row;
    }
    json kept = json::array();
    for (auto& row : *in) {
      auto id = row.is_object() ? text(row, key.c_str()) : std::nullopt;
      auto found = id ? by_id.find(*id) : by_id.end();
      // A received row without a time counts as older than any stored one.
      if (found != by_id.end() && *row_time(k, *found->second) >
                                      row_time(k, row).value_or(
                                          std::numeric_limits<int64_t>::min())) {
        // The book's or series' own row must be there for the write: the stored one, unchanged.
        if (is_root) kept.push_back(*found->second);
        continue;
      }
      kept.push_back(std::move(row));
    }
    *in = std::move(kept);
  }
  return incoming;
}

// Rewrites only times past `limit`; rows without a readable time stay as they are. With now 1000
// and limit 1300, a time of 1200 stays and 1301 becomes 1000, not 1300.
template <class Kinds>
json clamp(const Kinds& kinds, json incoming, int64_t limit, int64_t now) {
  if (!incoming.is_object()) return incoming;
  for (const Kind& k : kinds) {
    auto in = incoming.find(k.array);
    if (in == incoming.end() || !in->is_array()) continue;
    const std::string key(k.time);
    for (auto& row : *in)
      if (row.is_object())
        if (auto t = row_time(k, row); t && *t > limit) row[key] = now;
  }
  return incoming;
}

// Comparison-record list → the complete series' array and its key.
struct Listed {
  std::string_view list, array, id;
};
// The "series" array has no entry here, which is why listed_series_rows leaves the series' own row
// in place.
constexpr std::array<Listed, 12> kSeriesListed{{
    {"books", "seriesBooks", "bookId"},
    {"characters", "seriesCharacters", "characterId"},
    {"characterAttributes", "seriesCharacterAttributes", "attrId"},
    {"worlds", "seriesWorlds", "worldId"},
    {"worldElements", "seriesWorldElements", "elementId"},
    {"locations", "seriesLocations", "locId"},
    {"locationElements", "seriesLocationElements", "elementId"},
    {"locationSubElements", "seriesLocationSubElements", "subElementId"},
    {"spells", "seriesSpells", "spellId"},
    {"spellTags", "seriesSpellTags", "tagId"},
    {"notes", "notes", "note_id"},
    {"noteTags", "noteTags", "tag_id"},
}};

// Every row id of one book summary, at any depth (chapters with their contents and info,
// characters with their attributes, locations with elements and sub-elements, ...).
void collect_ids(const json& v, const std::string& book, std::unordered_map<std::string, std::string>& out) {
  if (v.is_object()) {
    // emplace keeps the first owner, so an id met again under another book does not change hands.
    if (auto id = text(v, "id")) out.emplace(*id, book);
    for (const auto& [k, child] : v.items())
      if (child.is_array() || child.is_object()) collect_ids(child, book, out);
  } else if (v.is_array()) {
    for (const auto& child : v) collect_ids(child, book, out);
  }
}

}  // namespace

// Null, a value that is no string and an empty string all count as lacking.
bool lacks_book_id(const json& record) {
  auto book = text(record, "book_id");
  return !book || book->empty();
}

// Walks each summary once to map row ids to their book, then fills the records from that map. A
// summary with id "b1" holding a chapter with id "c1" gives a record on "c1" the book_id "b1". A
// book_id already there is not replaced, and a record whose row no summary holds stays without
// one.
json with_book_ids(json records, const json& books) {
  if (!records.is_array() || !books.is_array()) return records;
  std::unordered_map<std::string, std::string> owner;
  for (const auto& b : books)
    if (auto id = b.is_object() ? text(b, "id") : std::nullopt)
      for (const auto& [k, child] : b.items())
        if (child.is_array() || child.is_object()) collect_ids(child, *id, owner);
  for (auto& r : records) {
    if (!r.is_object() || !lacks_book_id(r)) continue;
    auto entity = text(r, "entity_id");
    if (!entity) continue;
    if (auto it = owner.find(*entity); it != owner.end()) r["book_id"] = it->second;
  }
  return records;
}

// The margin is 86400 seconds: 100000 gives 13600, while 50000 would fall below zero and gives 0,
// as a negative time does.
int64_t records_since(int64_t client_time) {
  if (client_time <= 0) return 0;
  return client_time > kRecordMargin ? client_time - kRecordMargin : 0;
}

json applier_records(Side side, const json& records) { return each_in_applier_form(side, records); }

json without_future_times(Side side, json incoming, int64_t limit, int64_t now) {
  return side == Side::Book ? clamp(kBookKinds, std::move(incoming), limit, now)
                            : clamp(kSeriesKinds, std::move(incoming), limit, now);
}

// Elements that are no objects, or whose deleted_at cannot be read, stay in the list unchanged.
json records_without_future_times(json records, int64_t limit, int64_t now) {
  if (!records.is_array()) return records;
  for (auto& r : records)
    if (r.is_object() && r.contains("deleted_at"))
      if (auto t = seconds(r["deleted_at"]); t && *t > limit) r["deleted_at"] = now;
  return records;
}

json not_older_rows(Side side, json incoming, const json& stored, bool texts_by_base) {
  return side == Side::Book ? guard(kBookKinds, std::move(incoming), stored, texts_by_base)
                            : guard(kSeriesKinds, std::move(incoming), stored, texts_by_base);
}

// Lists, kind by kind, the ids of the received rows. A book "b1" sent with only chapter "c1" gives
// id "b1", chapters ["c1"], false for the three kinds with one row per book, and empty arrays for
// the others.
json book_rows_to_meet(const json& incoming, bool texts_by_base) {
  json out = json::object();
  const json* root = nullptr;
  for (const Kind& k : kBookKinds) {
    auto in = incoming.is_object() ? incoming.find(k.array) : incoming.end();
    const bool rows = in != incoming.end() && in->is_array() && !in->empty();
    if (k.array == "zorvBooks") {
      // Points into `incoming`, which outlives the loop; the book's own row is passed on as "id"
      // after it, not as a list.
      root = rows ? &*in : nullptr;
      continue;
    }
    // The guidelines and the tool switches are one row per book, named by the book.
    if (k.array == "guideLine" || k.array == "aiGuideLine" || k.array == "bookTools") {
      out[std::string(k.array)] = rows;
      continue;
    }
    json ids = json::array();
    // Kinds met by their bases still get their key, with an empty array, so the record has the
    // same shape either way.
    const bool by_base = texts_by_base && (k.array == "chapterContents" || k.array == "notes");
    if (rows && !by_base) {
      const std::string key(k.id);
      for (const auto& row : *in)
        if (auto id = row.is_object() ? text(row, key.c_str()) : std::nullopt) ids.push_back(std::move(*id));
    }
    out[std::string(k.array)] = std::move(ids);
  }
  std::optional<std::string> id;
  if (root && root->front().is_object()) id = text(root->front(), "book_id");
  // Empty when the book's own row is missing or unreadable; client_to_server has already refused
  // such a body before it calls this.
  out["id"] = id ? *id : std::string();
  return out;
}

// An array whose list is missing from `listed`, or is no array there, comes out empty, not whole.
// A `listed` that is no object therefore leaves just the series' own row among these kinds.
json listed_series_rows(json complete, const json& listed) {
  if (!complete.is_object()) return complete;
  for (const Listed& l : kSeriesListed) {
    auto arr = complete.find(l.array);
    if (arr == complete.end() || !arr->is_array()) continue;
    std::set<std::string> ids;
    if (listed.is_object())
      if (auto names = listed.find(l.list); names != listed.end() && names->is_array())
        for (const auto& id : *names)
          if (id.is_string()) ids.insert(id.get<std::string>());
    json kept = json::array();
    for (auto& row : *arr) {
      auto id = row.is_object() ? text(row, std::string(l.id).c_str()) : std::nullopt;
      // A row without a string id can match no listed name, so it is dropped too.
      if (id && ids.contains(*id)) kept.push_back(std::move(row));
    }
    *arr = std::move(kept);
  }
  return complete;
}

}  // namespace pennox::service::sync_exchange
