/*
 * Compares two book summaries by time alone and lists the ids of what the first holds and the
 * second lacks or holds with an older lastUpdate. The call has a direction: swapping the arguments
 * gives the other way. The walks name no local side, so digests and bases play no part.
 */
#include "service/support/sync_compare.h"

namespace pennox::test {

using nlohmann::json;

using sync_driver::later;
using sync_driver::nothing_listed;
using sync_driver::walk;

json compare_books(const json& a, const json& b) {
  json out = {{"id", a["id"]}};
  for (const char* k : {"chapters", "chapterContents", "chapterInfos", "characters",
                        "characterAttributes", "locations", "locationElements",
                        "locationSubElements", "worlds", "worldElements", "incidents",
                        "plotPoints", "issues", "actSummaries"})
    out[k] = json::array();
  for (const auto& ca : a["chapters"]) {
    // Chapters are handled by hand because their info is a single object, not a list that walk()
    // could follow.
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
    // A section missing from `a` is never listed; one missing from `b` is listed whatever its
    // time.
    out[k] = x.is_object() && (!y.is_object() || later(x, y));
  }
  for (const char* k : {"spells", "spellTags", "notes", "noteTags"}) {
    out[k] = json::array();
    walk(a[k], b[k], {{"", k}}, 0, out);
  }
  // Null, not an empty record, says that there is nothing to send.
  return nothing_listed(out) ? json() : out;
}

}  // namespace pennox::test
