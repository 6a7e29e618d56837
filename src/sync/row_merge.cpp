#include "sync/row_merge.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "helpers/crypto.h"

namespace pennox::sync {

namespace {

using nlohmann::json;

struct MergeKind {
  std::string_view array, id, time, name;
};

constexpr std::string_view kSnakeTime = "last_update";
constexpr std::string_view kCamelTime = "lastUpdate";

constexpr std::array<MergeKind, 11> kBookKinds{{
    {"characters", "character_id", kSnakeTime, "first_name"},
    {"characterAttributes", "attr_id", kSnakeTime, "attribute_name"},
    {"locations", "loc_id", kSnakeTime, "loc_name"},
    {"locationElements", "element_id", kSnakeTime, "element_name"},
    {"locationSubElements", "sub_element_id", kSnakeTime, "sub_elem_name"},
    {"worlds", "world_id", kSnakeTime, "name"},
    {"worldElements", "element_id", kSnakeTime, "name"},
    {"spells", "spell_id", kSnakeTime, "name"},
    {"spellTags", "tag_id", kSnakeTime, "name"},
    {"plotPoints", "plot_point_id", kSnakeTime, "title"},
    {"incidents", "incident_id", kSnakeTime, "title"},
}};

constexpr std::array<MergeKind, 10> kSeriesKinds{{
    {"seriesCharacters", "characterId", kCamelTime, "firstName"},
    {"seriesCharacterAttributes", "attrId", kCamelTime, "attributeName"},
    {"seriesWorlds", "worldId", kCamelTime, "name"},
    {"seriesWorldElements", "elementId", kCamelTime, "name"},
    {"seriesLocations", "locId", kCamelTime, "locName"},
    {"seriesLocationElements", "elementId", kCamelTime, "elementName"},
    {"seriesLocationSubElements", "subElementId", kCamelTime, "subElemName"},
    {"seriesSpells", "spellId", kCamelTime, "name"},
    {"seriesSpellTags", "tagId", kCamelTime, "name"},
}};

template <class Fn>
void each_kind(RowSide side, Fn&& fn) {
  if (side == RowSide::Book)
    for (const auto& k : kBookKinds) fn(k);
  else
    for (const auto& k : kSeriesKinds) fn(k);
}

// Whose the row is, not what the writer typed: never merged nor reported.
bool owner_key(std::string_view key) {
  return key == "user_id" || key == "userId" || key == "author_id" || key == "authorId";
}
// Derived from another field (a name's digest): merged with it, never reported on its own.
bool derived_key(std::string_view key) {
  return key.find("hash") != std::string_view::npos || key.find("Hash") != std::string_view::npos;
}

int64_t time_of(const json& row, std::string_view key) {
  auto it = row.find(key);
  if (it == row.end()) return 0;
  if (it->is_number_integer()) return it->get<int64_t>();
  if (it->is_number_float()) return static_cast<int64_t>(it->get<double>());
  return 0;
}

const json* id_of(const json& row, std::string_view key) {
  if (!row.is_object()) return nullptr;
  auto it = row.find(key);
  return it != row.end() && it->is_string() ? &*it : nullptr;
}

// An absent text and an empty one are the same to the writer (a form saves "" for a field the
// store held as NULL): never a change of its own.
bool blank(const json& v) { return v.is_null() || (v.is_string() && v.get_ref<const std::string&>().empty()); }
bool same_value(const json& a, const json& b) { return a == b || (blank(a) && blank(b)); }

// The two rows hold the same fields (their times and owners aside).
bool same_fields(const MergeKind& kind, const json& a, const json& b) {
  for (auto it = a.begin(); it != a.end(); ++it) {
    const std::string& key = it.key();
    if (key == kind.time || owner_key(key)) continue;
    auto other = b.find(key);
    if (!same_value(other == b.end() ? json() : *other, *it)) return false;
  }
  return true;
}

const json& field_or_null(const json& row, const std::string& key) {
  static const json kNull;
  auto it = row.find(key);
  return it == row.end() ? kNull : *it;
}

// What the service keeps of a row since the restore: the fields machines set, and the row's times
// (`copyTime`, as the copy held it before the first of those writes; `lastTime`, as the last of
// them left it). An older entry is the bare list of fields.
const json& fields_of(const json& since) {
  static const json kNone = json::array();
  if (since.is_array()) return since;
  if (since.is_object() && since.contains("fields")) return since["fields"];
  return kNone;
}
std::optional<int64_t> entry_time(const json& since, const char* key) {
  if (!since.is_object() || !since.contains(key) || !since[key].is_number_integer()) return std::nullopt;
  return since[key].get<int64_t>();
}

// Against a stale base: whether the stored row's values that no machine set since the restore are
// as new as the sender's base (`base_time`, the base's own time). The copy's time tells, unless
// the row was written since the last write that kept its entry (an online save, whose fields are
// not named: all of them count as set then), or has no entry (its stored time is the copy's own,
// or that save's).
bool stored_as_new_as_base(const json& since, int64_t st_time, std::optional<int64_t> base_time) {
  if (!base_time) return false;
  const auto copy = entry_time(since, "copyTime"), last = entry_time(since, "lastTime");
  if (copy && last && *last == st_time) return *copy >= *base_time;
  return st_time >= *base_time;
}

bool listed(const json& fields, const std::string& key) {
  if (!fields.is_array()) return false;
  for (const auto& f : fields)
    if (f.is_string() && f.get_ref<const std::string&>() == key) return true;
  return false;
}

// One received row meeting the stored one of its id and their base. `stored_wins_ties`: `in` is
// this side's row met the other way round (see merge_rows), and `st` the one received.
json merge_row(const MergeKind& kind, const json& in, const json& st, const json& base,
               BasesOf owner, const json& set_since, json& now_set,
               std::vector<FieldConflict>& conflicts, bool stored_wins_ties = false) {
  const int64_t in_time = time_of(in, kind.time), st_time = time_of(st, kind.time);
  // The later row wins a field both changed; on the same second the received one, as a whole
  // row of the same time is written today.
  const bool received_later = stored_wins_ties ? in_time > st_time : in_time >= st_time;
  // Only the sender's stale base needs the service's word; this side's own is read as it stands.
  const bool stale = owner == BasesOf::Incoming && base.contains(kStaleBaseKey);
  const std::optional<int64_t> base_time =
      base.contains(kind.time) ? std::optional<int64_t>(time_of(base, kind.time)) : std::nullopt;
  const bool stored_newer = stale && stored_as_new_as_base(set_since, st_time, base_time);
  json merged = in;
  std::vector<std::string> both;
  for (auto it = in.begin(); it != in.end(); ++it) {
    const std::string& key = it.key();
    if (key == kind.id || key == kind.time || owner_key(key)) continue;
    const json& mine = field_or_null(st, key);
    const json& theirs = it.value();
    if (same_value(mine, theirs)) continue;
    const json& was = field_or_null(base, key);
    if (stale) {
      // A stored value set since the restore, or as new as the sender's base, is met as with a
      // current base; an older one is the copy's and the sender's stands.
      const bool since = listed(fields_of(set_since), key) || stored_newer;
      if (!same_value(was, theirs) && since && !same_value(was, mine)) {
        if (!received_later) merged[key] = mine;
        if (!derived_key(key)) both.push_back(key);
      } else if (same_value(was, theirs) && since) {
        merged[key] = mine;  // another machine's since the restore
      }
      // Kept beside the row: only its own fields (those the stored row holds), never a name the
      // sender added.
      if (same_value(merged[key], theirs) && st.contains(key)) now_set.push_back(key);
      continue;
    }
    if (same_value(was, theirs)) {
      merged[key] = mine;  // changed here only
    } else if (!same_value(was, mine)) {
      if (!received_later) merged[key] = mine;
      if (!derived_key(key)) both.push_back(key);
    }
  }
  const std::string time(kind.time);
  if (same_fields(kind, merged, st)) {
    // The same row on both sides: the service keeps its time, and this side takes the service's.
    merged[time] = owner == BasesOf::Stored && same_fields(kind, merged, in) ? in_time : st_time;
  } else {
    const int64_t later = std::max(in_time, st_time);
    merged[time] = same_fields(kind, merged, in) ? later : later + 1;
  }
  const std::string name_key(kind.name);
  const json& name = field_or_null(merged, name_key);
  for (auto& key : both)
    conflicts.push_back({std::string(kind.array), id_of(in, kind.id)->get<std::string>(),
                         name.is_string() ? name.get<std::string>() : std::string(),
                         std::move(key)});
  return merged;
}

}  // namespace

MergedRows merge_rows(RowSide side, json incoming, const json& stored, const json& bases,
                      BasesOf owner, const json& set_since) {
  MergedRows out;
  if (!incoming.is_object() || !stored.is_object() || !bases.is_object() || bases.empty()) {
    out.rows = std::move(incoming);
    return out;
  }
  each_kind(side, [&](const MergeKind& kind) {
    auto in = incoming.find(kind.array);
    auto st = stored.find(kind.array);
    if (in == incoming.end() || !in->is_array() || st == stored.end() || !st->is_array()) return;
    std::unordered_map<std::string, const json*> here;
    for (const auto& row : *st)
      if (const json* id = id_of(row, kind.id)) here.emplace(id->get<std::string>(), &row);
    for (auto& row : *in) {
      const json* id = id_of(row, kind.id);
      if (!id) continue;
      auto base = bases.find(id->get<std::string>());
      auto mine = here.find(id->get<std::string>());
      if (base == bases.end() || !base->is_object() || mine == here.end()) continue;
      const std::string& key = id->get_ref<const std::string&>();
      auto since = set_since.find(key);
      json now_set = json::array();
      if (owner == BasesOf::Stored && base->contains(kStaleBaseKey) && since != set_since.end()) {
        // On the same second the service's value stands, as in any row received: this side's
        // row may be dated a second past the last value typed in it (a merge read back earlier).
        json merged = merge_row(kind, *mine->second, row, *base, BasesOf::Incoming, *since, now_set,
                                out.conflicts, true);
        // Dated as the later of the two, not past it: it goes to the service by its digest, and
        // a value set there after both still wins there.
        if (!same_fields(kind, merged, row)) {
          merged[std::string(kind.time)] =
              std::max(time_of(*mine->second, kind.time), time_of(row, kind.time));
          out.onward[std::string(kind.array)].push_back(*id);
        }
        row = std::move(merged);
        continue;
      }
      json merged = merge_row(kind, row, *mine->second, *base, owner,
                              since != set_since.end() ? *since : json(), now_set, out.conflicts);
      if (owner == BasesOf::Incoming && base->contains(kStaleBaseKey))
        out.set_since[key] = {{"fields", std::move(now_set)},
                              {"copyTime", time_of(*mine->second, kind.time)},
                              {"lastTime", time_of(merged, kind.time)}};
      if (!same_fields(kind, merged, row)) out.onward[std::string(kind.array)].push_back(*id);
      row = std::move(merged);
    }
  });
  out.rows = std::move(incoming);
  return out;
}

json merge_form(std::string_view kind, std::string_view id_key, std::string_view name_key,
                const json& incoming, const json& stored, const json& base,
                std::vector<FieldConflict>& conflicts) {
  if (!incoming.is_object() || !stored.is_object() || !base.is_object() || !id_of(incoming, id_key))
    return incoming;
  // A form has no time of its own: the write being made is the later one.
  constexpr std::string_view kNoTime = "\x01time";
  json now_set = json::array();
  json merged = merge_row({kind, id_key, kNoTime, name_key}, incoming, stored, base,
                          BasesOf::Incoming, json(), now_set, conflicts);
  merged.erase(std::string(kNoTime));
  return merged;
}

std::vector<std::string> changed_fields(const json& was, const json& row) {
  std::vector<std::string> out;
  if (!row.is_object()) return out;
  for (auto it = row.begin(); it != row.end(); ++it) {
    const std::string& key = it.key();
    if (key == kSnakeTime || key == kCamelTime || owner_key(key)) continue;
    if (!same_value(field_or_null(was, key), *it)) out.push_back(key);
  }
  return out;
}

bool merges_by_field(RowSide side, std::string_view array) {
  bool found = false;
  each_kind(side, [&](const MergeKind& kind) { found = found || kind.array == array; });
  return found;
}

std::string row_digest(const json& row) {
  json typed = json::object();
  if (row.is_object())
    for (auto it = row.begin(); it != row.end(); ++it) {
      const std::string& key = it.key();
      if (key == kSnakeTime || key == kCamelTime || owner_key(key) || derived_key(key) ||
          blank(*it))
        continue;
      typed[key] = *it;
    }
  // The object's own order is its keys' order: the same fields give the same text.
  return helpers::text_digest(typed.dump());
}

std::unordered_map<std::string, std::string> row_digests(RowSide side, const json& complete) {
  std::unordered_map<std::string, std::string> out;
  if (!complete.is_object()) return out;
  each_kind(side, [&](const MergeKind& kind) {
    auto rows = complete.find(kind.array);
    if (rows == complete.end() || !rows->is_array()) return;
    for (const auto& row : *rows)
      if (const json* id = id_of(row, kind.id)) out[id->get<std::string>()] = row_digest(row);
  });
  return out;
}

json conflicts_json(const std::vector<FieldConflict>& conflicts) {
  json out = json::array();
  for (const auto& c : conflicts)
    out.push_back({{"kind", c.kind}, {"id", c.id}, {"name", c.name}, {"field", c.field}});
  return out;
}

json receiving_answer(const MergedRows& merged) {
  if (merged.conflicts.empty() && merged.onward.empty()) return true;
  return {{"rowConflicts", conflicts_json(merged.conflicts)}, {"sendBack", merged.onward}};
}

json mergeable_rows(RowSide side, const json& complete) {
  json out = json::object();
  if (!complete.is_object()) return out;
  each_kind(side, [&](const MergeKind& kind) {
    auto rows = complete.find(kind.array);
    if (rows == complete.end() || !rows->is_array()) return;
    for (const auto& row : *rows)
      if (const json* id = id_of(row, kind.id)) out[id->get<std::string>()] = row;
  });
  return out;
}

}  // namespace pennox::sync
