#include "sync/row_bases.h"

#include <algorithm>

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
constexpr std::string_view kRowBaseTimes =
    "SELECT row_id, base_time FROM sync_row_bases WHERE user_id=?1 AND base_time IS NOT NULL";
constexpr std::string_view kVoidRowBases = "DELETE FROM sync_row_bases WHERE user_id=?1";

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

using BaseTimes = std::unordered_map<std::string, int64_t>;

Result<BaseTimes> base_times(db::Connection& c, const std::string& u, bool en) {
  auto rows = db::query_all(c, kRowBaseTimes, [](db::Row& r) {
    return std::pair{r.text(0), r.i64(1)};
  }, u);
  if (!rows) return fail(AppError::internal(kBaseReadFailed.str(en)));
  return BaseTimes(rows->begin(), rows->end());
}

template <class Row>
void mark(const BaseTimes& times, Row& r) {
  if (auto it = times.find(r.id); it != times.end()) r.changed = r.last_update != it->second;
}

template <class Row>
void mark_all(const BaseTimes& times, std::vector<Row>& rows) {
  for (auto& r : rows) mark(times, r);
}

void mark_rows(const BaseTimes& t, std::vector<SyncedCharacter>& characters,
               std::vector<SyncedWorld>& worlds, std::vector<SyncedLocation>& locations) {
  for (auto& ch : characters) {
    mark(t, ch);
    mark_all(t, ch.attributes);
  }
  for (auto& w : worlds) {
    mark(t, w);
    mark_all(t, w.elements);
  }
  for (auto& l : locations) {
    mark(t, l);
    for (auto& e : l.elements) {
      mark(t, e);
      mark_all(t, e.sub_elements);
    }
  }
}

}  // namespace

Result<bool> mark_changed_rows(db::Connection& c, const std::string& u,
                               std::vector<SyncedBook>& books, bool en) {
  const BaseTimes t = TRY(base_times(c, u, en));
  if (t.empty()) return true;
  for (auto& b : books) {
    mark_rows(t, b.characters, b.worlds, b.locations);
    for (auto* list : {&b.incidents, &b.plot_points, &b.issues, &b.spells, &b.spell_tags})
      mark_all(t, *list);
  }
  return true;
}

Result<bool> mark_changed_rows(db::Connection& c, const std::string& u,
                               std::vector<SyncedSeries>& series, bool en) {
  const BaseTimes t = TRY(base_times(c, u, en));
  if (t.empty()) return true;
  for (auto& s : series) {
    mark_rows(t, s.characters, s.worlds, s.locations);
    for (auto* list : {&s.spells, &s.spell_tags}) mark_all(t, *list);
  }
  return true;
}

Result<bool> record_row_bases(db::Connection& c, const std::string& u, const json& complete,
                              bool en) {
  const json rows = mergeable(complete);
  if (rows.empty()) return true;
  auto k = TRY(helpers::FieldCipher::for_user(u));
  auto snapshot = TRY(db::Savepoint::begin(c));
  int64_t latest = 0;
  for (const auto& [id, row] : rows.items()) {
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
    auto clear = k.decrypt(**sealed);
    if (!clear) continue;
    json base = json::parse(*clear, nullptr, false);
    if (base.is_object()) out[id] = std::move(base);
  }
  return out;
}

Result<bool> void_row_bases(db::Connection& c, const std::string& u, bool en) {
  if (!db::execute(c, kVoidRowBases, u)) return fail(AppError::internal(kBaseWriteFailed.str(en)));
  return true;
}

Result<MergedRows> merge_received_rows(db::Connection& c, const std::string& u, RowSide side,
                                       json received, const json& stored, bool en) {
  json bases = TRY(row_bases_of(c, u, received, en));
  return merge_rows(side, std::move(received), stored, bases);
}

}  // namespace pennox::sync
