#include "service/support/sync_compare.h"

#include <algorithm>
#include <vector>

namespace pennox::test {

using nlohmann::json;

namespace {

bool later(const json& a, const json& b) {
  return a.contains("lastUpdate") && a["lastUpdate"].is_number() && b.contains("lastUpdate") &&
         b["lastUpdate"].is_number() && a["lastUpdate"].get<double>() > b["lastUpdate"].get<double>();
}

struct Level {
  const char* children;  // the key of this level's list in its parent
  const char* out;       // the comparison record's list
};

void everything(const json& x, const std::vector<Level>& levels, size_t i, json& out) {
  out[levels[i].out].push_back(x["id"]);
  if (i + 1 < levels.size())
    for (const auto& c : x.value(levels[i + 1].children, json::array()))
      everything(c, levels, i + 1, out);
}

void walk(const json& as, const json& bs, const std::vector<Level>& levels, size_t i, json& out) {
  if (!as.is_array()) return;
  for (const auto& a : as) {
    const json* b = find(bs, a["id"]);
    if (!b) {
      everything(a, levels, i, out);
      continue;
    }
    if (later(a, *b)) out[levels[i].out].push_back(a["id"]);
    if (i + 1 < levels.size())
      walk(a.value(levels[i + 1].children, json::array()),
           b->value(levels[i + 1].children, json::array()), levels, i + 1, out);
  }
}

bool nothing_listed(const json& record) {
  for (const auto& [k, v] : record.items())
    if ((v.is_array() && !v.empty()) || v == true) return false;
  return true;
}

}  // namespace

const json* find(const json& list, const json& id, const char* key) {
  if (!list.is_array()) return nullptr;
  for (const auto& x : list)
    if (x.value(key, json()) == id) return &x;
  return nullptr;
}

json compare_books(const json& a, const json& b) {
  json out = {{"id", a["id"]}};
  for (const char* k : {"chapters", "chapterContents", "chapterInfos", "characters",
                        "characterAttributes", "locations", "locationElements",
                        "locationSubElements", "worlds", "worldElements", "incidents",
                        "plotPoints", "issues", "actSummaries"})
    out[k] = json::array();
  for (const auto& ca : a["chapters"]) {
    const json* cb = find(b["chapters"], ca["id"]);
    if (!cb) {
      out["chapters"].push_back(ca["id"]);
      for (const auto& c : ca["contents"]) out["chapterContents"].push_back(c["id"]);
      if (ca["info"].is_object()) out["chapterInfos"].push_back(ca["info"]["id"]);
    } else {
      if (later(ca, *cb)) out["chapters"].push_back(ca["id"]);
      for (const auto& c : ca["contents"])
        if (const json* d = find((*cb)["contents"], c["id"]); !d || later(c, *d))
          out["chapterContents"].push_back(c["id"]);
      if (ca["info"].is_object() && (!(*cb)["info"].is_object() || later(ca["info"], (*cb)["info"])))
        out["chapterInfos"].push_back(ca["info"]["id"]);
    }
  }
  walk(a["characters"], b["characters"], {{"", "characters"}, {"attributes", "characterAttributes"}}, 0, out);
  walk(a["locations"], b["locations"],
       {{"", "locations"}, {"elements", "locationElements"}, {"subElements", "locationSubElements"}},
       0, out);
  walk(a["worlds"], b["worlds"], {{"", "worlds"}, {"elements", "worldElements"}}, 0, out);
  for (const char* k : {"incidents", "plotPoints", "issues", "actSummaries"})
    walk(a[k], b[k], {{"", k}}, 0, out);
  for (const char* k : {"guideLine", "aiGuideLine", "bookTools"}) {
    const json x = a.value(k, json()), y = b.value(k, json());
    out[k] = x.is_object() && (!y.is_object() || later(x, y));
  }
  for (const char* k : {"spells", "spellTags", "notes", "noteTags"}) {
    out[k] = json::array();
    walk(a[k], b[k], {{"", k}}, 0, out);
  }
  return nothing_listed(out) ? json() : out;
}

json compare_series(const json& a, const json& b) {
  json out = {{"id", a["id"]}, {"books", json::array()}};
  for (const char* k : {"characters", "characterAttributes", "worlds", "worldElements", "locations",
                        "locationElements", "locationSubElements", "spells", "spellTags"})
    out[k] = json::array();
  for (const auto& x : a["books"])
    if (const json* y = find(b["books"], x["bookId"], "bookId"); !y || later(x, *y))
      out["books"].push_back(x["bookId"]);
  walk(a["characters"], b["characters"], {{"", "characters"}, {"attributes", "characterAttributes"}}, 0, out);
  walk(a["worlds"], b["worlds"], {{"", "worlds"}, {"elements", "worldElements"}}, 0, out);
  walk(a["locations"], b["locations"],
       {{"", "locations"}, {"elements", "locationElements"}, {"subElements", "locationSubElements"}},
       0, out);
  for (const char* k : {"spells", "spellTags", "notes", "noteTags"}) {
    out[k] = json::array();
    walk(a[k], b[k], {{"", k}}, 0, out);
  }
  return nothing_listed(out) ? json() : out;
}

// A copy as comparable across stores: owners dropped (each store has its own user), rows sorted.
json comparable(json whole) {
  for (auto& [k, rows] : whole.items()) {
    if (!rows.is_array()) continue;
    for (auto& r : rows)
      for (const char* owner : {"author_id", "user_id", "userId"}) r.erase(owner);
    std::sort(rows.begin(), rows.end(), [](const json& x, const json& y) { return x.dump() < y.dump(); });
  }
  return whole;
}

}  // namespace pennox::test
