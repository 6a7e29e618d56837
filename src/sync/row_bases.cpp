#include "sync/row_bases.h"

#include <algorithm>

#include "exchange/text_bases.h"
#include "helpers/field_cipher.h"
#include "helpers/messages.h"
#include "helpers/time_util.h"

namespace pennox::sync {

namespace {

using nlohmann::json;

constexpr Msg kBaseWriteFailed{"Impossible d'enregistrer l'état synchronisé d'un élément.",
                               "Unable to record an element as synchronised."};
constexpr Msg kBaseReadFailed{"Impossible de lire l'état synchronisé d'un élément.",
                              "Unable to read an element's synchronised state."};

constexpr std::string_view kSetRowBase =
    "INSERT INTO sync_row_bases (user_id, row_id, base, base_time) VALUES (?1, ?2, ?3, ?4) "
    "ON CONFLICT(user_id, row_id) DO UPDATE SET base=excluded.base, base_time=excluded.base_time";
constexpr std::string_view kRowBase = "SELECT base FROM sync_row_bases WHERE user_id=?1 AND row_id=?2";
constexpr std::string_view kAllRowBases =
    "SELECT row_id, base, base_time FROM sync_row_bases WHERE user_id=?1";
// A base of an earlier data generation: kept, marked stale ("~" before the sealed row).
constexpr std::string_view kStaleRowBases =
    "UPDATE sync_row_bases SET base='~' || base WHERE user_id=?1 AND substr(base, 1, 1) <> '~'";
// Every table of a row that merges field by field, with its key.
constexpr std::string_view kForgetGoneRowBases =
    "DELETE FROM sync_row_bases WHERE user_id=?1"
    " AND NOT EXISTS (SELECT 1 FROM book_characters WHERE character_id=sync_row_bases.row_id)"
    " AND NOT EXISTS (SELECT 1 FROM book_characters_attributes WHERE attr_id=sync_row_bases.row_id)"
    " AND NOT EXISTS (SELECT 1 FROM book_location WHERE loc_id=sync_row_bases.row_id)"
    " AND NOT EXISTS (SELECT 1 FROM location_element WHERE element_id=sync_row_bases.row_id)"
    " AND NOT EXISTS (SELECT 1 FROM location_sub_element WHERE sub_element_id=sync_row_bases.row_id)"
    " AND NOT EXISTS (SELECT 1 FROM book_world WHERE world_id=sync_row_bases.row_id)"
    " AND NOT EXISTS (SELECT 1 FROM book_world_elements WHERE element_id=sync_row_bases.row_id)"
    " AND NOT EXISTS (SELECT 1 FROM book_spells WHERE spell_id=sync_row_bases.row_id)"
    " AND NOT EXISTS (SELECT 1 FROM book_spell_tags WHERE tag_id=sync_row_bases.row_id)"
    " AND NOT EXISTS (SELECT 1 FROM book_plot_points WHERE plot_point_id=sync_row_bases.row_id)"
    " AND NOT EXISTS (SELECT 1 FROM book_incidents WHERE incident_id=sync_row_bases.row_id)"
    " AND NOT EXISTS (SELECT 1 FROM series_characters WHERE character_id=sync_row_bases.row_id)"
    " AND NOT EXISTS (SELECT 1 FROM series_characters_attributes WHERE attr_id=sync_row_bases.row_id)"
    " AND NOT EXISTS (SELECT 1 FROM series_worlds WHERE world_id=sync_row_bases.row_id)"
    " AND NOT EXISTS (SELECT 1 FROM series_world_elements WHERE element_id=sync_row_bases.row_id)"
    " AND NOT EXISTS (SELECT 1 FROM series_locations WHERE loc_id=sync_row_bases.row_id)"
    " AND NOT EXISTS (SELECT 1 FROM series_location_elements WHERE element_id=sync_row_bases.row_id)"
    " AND NOT EXISTS (SELECT 1 FROM series_location_sub_elements"
    " WHERE sub_element_id=sync_row_bases.row_id)"
    " AND NOT EXISTS (SELECT 1 FROM series_spells WHERE spell_id=sync_row_bases.row_id)"
    " AND NOT EXISTS (SELECT 1 FROM series_spell_tags WHERE tag_id=sync_row_bases.row_id)";

// Both sides' rows: the two kinds' arrays never share a name.
json mergeable(const json& complete) {
  json rows = mergeable_rows(RowSide::Book, complete);
  rows.update(mergeable_rows(RowSide::Series, complete));
  return rows;
}

// A row's time in its exchange form, if it has one.
std::optional<int64_t> time_of(const json& row) {
  for (const char* key : {"last_update", "lastUpdate"})
    if (auto t = row.find(key); t != row.end() && t->is_number_integer()) return t->get<int64_t>();
  return std::nullopt;
}

// What a summary shows of a row's base: its digest and time.
struct BaseMark {
  std::optional<std::string> digest;
  std::optional<int64_t> time;
};
using BaseMarks = std::unordered_map<std::string, BaseMark>;

// A stored base's row, and whether it is stale; none when it no longer reads (no base then).
std::optional<json> open_base(const helpers::FieldCipher& k, std::string sealed, bool& stale) {
  stale = sealed.starts_with(exchange::kStaleMark);
  if (stale) sealed.erase(0, exchange::kStaleMark.size());
  auto clear = k.decrypt(sealed);
  if (!clear) return std::nullopt;
  json base = json::parse(*clear, nullptr, false);
  if (!base.is_object()) return std::nullopt;
  return base;
}

// Every base of the user's, by row id. A base that no longer reads is no base; a stale one never
// equals a row's digest, so the row goes to the service with it.
Result<BaseMarks> base_marks(db::Connection& c, const std::string& u, bool en) {
  struct Stored {
    std::string id, sealed;
    std::optional<int64_t> time;
  };
  auto rows = db::query_all(c, kAllRowBases, [](db::Row& r) {
    return Stored{r.text(0), r.text(1), r.opt_i64(2)};
  }, u);
  if (!rows) return fail(AppError::internal(kBaseReadFailed.str(en)));
  BaseMarks out;
  if (rows->empty()) return out;
  auto k = TRY(helpers::FieldCipher::for_user(u));
  for (auto& row : *rows) {
    bool stale = false;
    auto base = open_base(k, std::move(row.sealed), stale);
    if (!base) continue;
    std::string digest = row_digest(*base);
    if (stale) digest.insert(0, exchange::kStaleMark);
    out.emplace(std::move(row.id), BaseMark{std::move(digest), row.time});
  }
  return out;
}

struct Marks {
  const RowDigests& digests;
  const BaseMarks& bases;

  template <class Row>
  void operator()(Row& r) const {
    if (auto d = digests.find(r.id); d != digests.end()) r.digest = d->second;
    auto b = bases.find(r.id);
    if (b == bases.end()) return;
    r.base = b->second.digest;
    if (b->second.time) r.changed = r.last_update != *b->second.time;
  }
  template <class Row>
  void all(std::vector<Row>& rows) const {
    for (auto& r : rows) (*this)(r);
  }
  void rows(std::vector<exchange::SyncedCharacter>& characters,
            std::vector<exchange::SyncedWorld>& worlds,
            std::vector<exchange::SyncedLocation>& locations) const {
    for (auto& ch : characters) {
      (*this)(ch);
      all(ch.attributes);
    }
    for (auto& w : worlds) {
      (*this)(w);
      all(w.elements);
    }
    for (auto& l : locations) {
      (*this)(l);
      for (auto& e : l.elements) {
        (*this)(e);
        all(e.sub_elements);
      }
    }
  }
};

}  // namespace

Result<bool> mark_rows(db::Connection& c, const std::string& u,
                       std::vector<exchange::SyncedBook>& books, const RowDigests& digests,
                       bool en) {
  const BaseMarks bases = TRY(base_marks(c, u, en));
  const Marks mark{digests, bases};
  for (auto& b : books) {
    mark.rows(b.characters, b.worlds, b.locations);
    for (auto* list : {&b.incidents, &b.plot_points, &b.issues, &b.spells, &b.spell_tags})
      mark.all(*list);
  }
  return true;
}

Result<bool> mark_rows(db::Connection& c, const std::string& u,
                       std::vector<exchange::SyncedSeries>& series, const RowDigests& digests,
                       bool en) {
  const BaseMarks bases = TRY(base_marks(c, u, en));
  const Marks mark{digests, bases};
  for (auto& s : series) {
    mark.rows(s.characters, s.worlds, s.locations);
    for (auto* list : {&s.spells, &s.spell_tags}) mark.all(*list);
  }
  return true;
}

Result<bool> record_row_bases(db::Connection& c, const std::string& u, const json& complete,
                              bool en, const std::unordered_set<std::string>* only) {
  const json rows = mergeable(complete);
  if (rows.empty()) return true;
  auto k = TRY(helpers::FieldCipher::for_user(u));
  auto snapshot = TRY(db::Savepoint::begin(c));
  int64_t latest = 0;
  for (const auto& [id, row] : rows.items()) {
    if (only && !only->contains(id)) continue;
    auto sealed = TRY(k.encrypt(row.dump()));
    const auto time = time_of(row);
    if (!db::execute(c, kSetRowBase, u, id, sealed, time))
      return fail(AppError::internal(kBaseWriteFailed.str(en)));
    if (time) latest = std::max(latest, *time);
  }
  TRY(snapshot.commit());
  // Times are whole seconds: an edit made here within the second of these rows must not read as
  // the very row exchanged.
  helpers::stamp_after(latest);
  return true;
}

Result<json> row_bases_of(db::Connection& c, const std::string& u, const json& complete, bool en) {
  json out = json::object();
  const json rows = mergeable(complete);
  if (rows.empty()) return out;
  auto k = TRY(helpers::FieldCipher::for_user(u));
  for (const auto& [id, row] : rows.items()) {
    auto sealed = db::query_optional(c, kRowBase, db::text_column, u, id);
    if (!sealed) return fail(AppError::internal(kBaseReadFailed.str(en)));
    if (!*sealed) continue;
    // A base that no longer reads is no base: the row goes by its time.
    bool stale = false;
    auto base = open_base(k, std::move(**sealed), stale);
    if (!base) continue;
    if (stale) (*base)[std::string(kStaleBaseKey)] = true;
    out[id] = std::move(*base);
  }
  return out;
}

Result<bool> exchange::forget_gone_row_bases(db::Connection& c, const std::string& u, bool en) {
  if (!db::execute(c, kForgetGoneRowBases, u))
    return fail(AppError::internal(kBaseWriteFailed.str(en)));
  return true;
}

Result<bool> mark_row_bases_stale(db::Connection& c, const std::string& u, bool en) {
  if (!db::execute(c, kStaleRowBases, u)) return fail(AppError::internal(kBaseWriteFailed.str(en)));
  return true;
}

Result<MergedRows> merge_received_rows(db::Connection& c, const std::string& u, RowSide side,
                                       json received, const json& stored, bool en) {
  json bases = TRY(row_bases_of(c, u, received, en));
  return merge_rows(side, std::move(received), stored, bases, BasesOf::Stored);
}

}  // namespace pennox::sync
