/*
 * Plays a client machine that keeps its own store in step with a running service. The compare
 * functions list what one summary should give the other, so a refresh calls them twice with the
 * sides swapped. They decide by digest and by base, the digest last exchanged, and fall back on
 * lastUpdate where those are missing. Machine::exchange runs a refresh in a fixed order:
 * deletions, agreement already reached, transfers both ways, and last the cursors. The online
 * methods send one edit to the service and then mirror it in the store.
 */
#include "service/support/sync_machine.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <tuple>

#include "service/support/author_store.h"

namespace pennox::test::sync_driver {

namespace {
// A row without a numeric time is never later than another, nor is another later than it.
bool is_time(const json& x) { return x.contains("lastUpdate") && x["lastUpdate"].is_number(); }

// Each level pairs the key that holds the child rows with the key their ids are listed under. The
// first has no child key, since the caller passes those rows itself.
const std::vector<Level> kCharacterLevels{{"", "characters"}, {"attributes", "characterAttributes"}};
const std::vector<Level> kWorldLevels{{"", "worlds"}, {"elements", "worldElements"}};
const std::vector<Level> kLocationLevels{
    {"", "locations"}, {"elements", "locationElements"}, {"subElements", "locationSubElements"}};
}  // namespace

// Strictly later, so rows with equal times are listed in neither direction by this test alone.
bool later(const json& a, const json& b) {
  return is_time(a) && is_time(b) && a["lastUpdate"].get<double>() > b["lastUpdate"].get<double>();
}

// Lists a row and all rows below it. A location with one element that has one sub-element adds an
// id to "locations", "locationElements" and "locationSubElements".
void everything(const json& x, const std::vector<Level>& levels, size_t i, json& out) {
  out[levels[i].out].push_back(x["id"]);
  if (i + 1 < levels.size())
    for (const auto& c : x.value(levels[i + 1].children, json::array())) everything(c, levels, i + 1, out);
}

// Whether row x must go to the side that holds y. Without `a_is_local` time alone decides; true
// means that x is this machine's row, false that y is.
bool row_listed(const json& x, const json& y, std::optional<bool> a_is_local) {
  if (!a_is_local) return later(x, y);
  const json& local = *a_is_local ? x : y;
  const json none;
  // Reads a key that may be missing, as operator[] on a const json may not. It returns a
  // reference, so `none` has to outlive its use.
  auto at = [&](const json& row, const char* key) -> const json& {
    return row.contains(key) ? row[key] : none;
  };
  const bool digests = at(x, "digest").is_string() && at(y, "digest").is_string();
  if (digests) {
    // Alike in content: nothing goes up, but a differing time brings the service's row down, even
    // when its time is the earlier one.
    if (x["digest"] == y["digest"]) return !*a_is_local && is_time(x) && is_time(y) && x["lastUpdate"] != y["lastUpdate"];
    // With local digest "d2" and base "d1" the row changed here, so it is listed going up and not
    // coming down. With both "d1" it changed at the service, and the reverse holds. One direction
    // lists it, whatever the clocks say.
    if (at(local, "base").is_string()) return (local["digest"] != local["base"]) == *a_is_local;
  }
  if (later(x, y)) return true;
  if (!is_time(x) || !is_time(y) || x["lastUpdate"] != y["lastUpdate"]) return false;
  // At equal times a local row goes up if it is marked as changed. In the other direction, below,
  // rows that both have digests but no local base come down from the service.
  if (*a_is_local) return at(x, "changed") == true;
  return digests && !at(local, "base").is_string();
}

// Visits the rows of `as` only; rows found just in `bs` turn up when the caller swaps the sides. A
// row missing from `bs` is listed with everything below it.
void walk(const json& as, const json& bs, const std::vector<Level>& levels, size_t i, json& out,
          std::optional<bool> a_is_local) {
  if (!as.is_array()) return;
  for (const auto& a : as) {
    const json* b = find(bs, a["id"]);
    if (!b) {
      everything(a, levels, i, out);
      continue;
    }
    if (row_listed(a, *b, a_is_local)) out[levels[i].out].push_back(a["id"]);
    // Children are compared whether or not their parent was listed, so a changed attribute is
    // found under an unchanged character.
    if (i + 1 < levels.size())
      walk(a.value(levels[i + 1].children, json::array()),
           b->value(levels[i + 1].children, json::array()), levels, i + 1, out, a_is_local);
  }
}

// Lists rows whose digests match on both sides while the local base does not say so yet. `as` must
// be the local side, as the base is read from its rows.
void agreed_rows(const json& as, const json& bs, const std::vector<Level>& levels, size_t i,
                 json& out) {
  if (!as.is_array()) return;
  for (const auto& a : as) {
    const json* b = find(bs, a["id"]);
    if (!b) continue;
    if (a.value("digest", json()).is_string() && a["digest"] == (*b).value("digest", json()) &&
        a.value("base", json()) != a["digest"])
      out[levels[i].out].push_back(a["id"]);
    if (i + 1 < levels.size())
      agreed_rows(a.value(levels[i + 1].children, json::array()),
                  b->value(levels[i + 1].children, json::array()), levels, i + 1, out);
  }
}

// The "id" string does not count: a record is empty when all its arrays are empty and none of its
// flags is true.
bool nothing_listed(const json& record) {
  for (const auto& [k, v] : record.items())
    if ((v.is_array() && !v.empty()) || v == true) return false;
  return true;
}

namespace {

// Later, or the greater id at the same time.
bool later_or_greater(const json& a, const json& b) {
  if (!is_time(a) || !is_time(b)) return false;
  // (5, "b") is greater than (5, "a"), so two rows with different ids and the same time are
  // settled the same way from both sides.
  return std::tuple(a["lastUpdate"].get<double>(), a["id"].get<std::string>()) >
         std::tuple(b["lastUpdate"].get<double>(), b["id"].get<std::string>());
}

// A text without a base counts as changed. So does one whose base is marked stale with "~", since
// it no longer equals the digest.
bool changed_here(const json& local) {
  return !local.contains("base") || !local["base"].is_string() || local["base"] != local["digest"];
}

// A text goes by what changed since the last exchange: changed here, to the service; changed
// only there, here; equal texts only to settle their id. Against a service that states no digest
// of it, a text changed here (with a base) still goes whatever the clocks, one not changed here
// comes when the service's is later.
bool text_listed(const json& x, const json& y, bool a_is_local) {
  if (!x.value("digest", json()).is_string() || !y.value("digest", json()).is_string()) {
    const json& local = a_is_local ? x : y;
    if (!local.value("digest", json()).is_string() || !local.value("base", json()).is_string()) return later(x, y);
    // This reads as: going up, changed here; coming down, not changed here and later at the
    // service.
    return a_is_local ? changed_here(x) : !changed_here(y) && later(x, y);
  }
  // Equal texts under two ids: the later row wins, or the greater id at equal times, so both sides
  // end with the same id.
  if (x["digest"] == y["digest"]) return x["id"] != y["id"] && later_or_greater(x, y);
  // Local digest "d2" with base "d1" is listed going up and not coming down; with base "d2" it is
  // the reverse. A text changed on both sides goes up.
  return changed_here(a_is_local ? x : y) == a_is_local;
}

// Texts of a chapter are matched by version, not by id, because the two sides may hold the same
// version under different ids.
const json* same_version(const json& list, const json& x) {
  for (const auto& y : list)
    if (y["version"] == x["version"]) return &y;
  return nullptr;
}

// The texts of a machine's summary that both sides now hold alike.
json agreed(const json& local, const json& server) {
  // The texts of `local` must carry "digest" and "base" keys, null where there is none. Those
  // whose base already equals the digest are left out, as there is nothing new to record.
  json out = {{"contents", json::array()}, {"notes", json::array()}};
  for (const auto& c : local.value("chapters", json::array()))
    if (const json* s = find(server["chapters"], c["id"]))
      for (const auto& v : c["contents"])
        if (const json* w = find((*s)["contents"], v["id"]); w && (*w)["digest"] == v["digest"] && v["base"] != v["digest"])
          out["contents"].push_back({{"id", v["id"]}, {"digest", v["digest"]}});
  for (const auto& n : local["notes"])
    if (const json* m = find(server["notes"], n["id"]); m && (*m)["digest"] == n["digest"] && n["base"] != n["digest"])
      out["notes"].push_back({{"id", n["id"]}, {"digest", n["digest"]}});
  return out;
}

// The listed texts as this machine's summary holds them: their digests, and their bases.
json listed_texts(const json& local, const json& listed, bool bases) {
  // Two shapes from one walk: with `bases` a map from id to base, else lists of id and digest
  // under "contents" and "notes".
  json out = bases ? json::object() : json{{"contents", json::array()}, {"notes", json::array()}};
  auto add = [&](const json& x, const char* list) {
    // A text never exchanged is still named, with a null base.
    if (bases) out[x["id"].get<std::string>()] = x.value("base", json());
    else out[list].push_back({{"id", x["id"]}, {"digest", x["digest"]}});
  };
  for (const auto& c : local.value("chapters", json::array()))
    for (const auto& v : c["contents"])
      if (listed.contains("chapterContents") &&
          std::find(listed["chapterContents"].begin(), listed["chapterContents"].end(), v["id"]) !=
              listed["chapterContents"].end())
        add(v, "contents");
  for (const auto& n : local["notes"])
    if (std::find(listed["notes"].begin(), listed["notes"].end(), n["id"]) != listed["notes"].end())
      add(n, "notes");
  return out;
}

}  // namespace

json text_conflicts(const json& local, const json& server) {
  // Neither text is the one last exchanged (a stale base still names it).
  auto both = [](const json& x, const json* y) {
    // No conflict without a counterpart, without both digests, or when the texts are equal.
    if (!y || !x.value("digest", json()).is_string() || !(*y).value("digest", json()).is_string() ||
        x["digest"] == (*y)["digest"])
      return false;
    json base = x.value("base", json());
    // "~d1" is compared as "d1": the stale mark does not change which text was last exchanged.
    if (base.is_string() && base.get<std::string>().starts_with("~")) base = base.get<std::string>().substr(1);
    // With base "d0", "d1" here and "d2" there conflict, but "d1" here and "d0" there do not, as
    // only one side moved. Without a base any two different texts conflict.
    return !base.is_string() || (x["digest"] != base && (*y)["digest"] != base);
  };
  json out = json::array();
  // Kept in variables because find() returns pointers into them.
  const json server_chapters = server.value("chapters", json::array()), server_notes = server.value("notes", json::array());
  for (const auto& c : local.value("chapters", json::array())) {
    const json* other = find(server_chapters, c["id"]);
    bool any = false;
    // One entry per chapter, however many of its versions conflict.
    for (const auto& v : c["contents"]) any = any || (other && both(v, same_version((*other)["contents"], v)));
    if (any) out.push_back({{"kind", "chapter"}, {"name", c["name"]}});
  }
  for (const auto& n : local.value("notes", json::array()))
    if (both(n, find(server_notes, n["id"]))) out.push_back({{"kind", "note"}, {"name", n.value("name", json(""))}});
  return out;
}

// Has the shape of a compare's result, so it can serve as `listed` for text_bases() and
// sent_texts() when a book or series goes whole.
json every_text(const json& local) {
  json every = {{"chapterContents", json::array()}, {"notes", json::array()}};
  for (const auto& c : local.value("chapters", json::array()))
    for (const auto& v : c["contents"]) every["chapterContents"].push_back(v["id"]);
  for (const auto& n : local["notes"]) every["notes"].push_back(n["id"]);
  return every;
}

json text_bases(const json& local, const json& listed) { return listed_texts(local, listed, true); }
json sent_texts(const json& local, const json& listed) { return listed_texts(local, listed, false); }

json agreed_texts(const json& local_books, const json& server_books) {
  // A series summary has notes and no chapters.
  json all = {{"contents", json::array()}, {"notes", json::array()}};
  for (const auto& l : local_books)
    if (const json* s = find(server_books, l["id"])) {
      // The results of all books go into one record; a book held by one side alone adds nothing.
      const json same = agreed(l, *s);
      for (const char* k : {"contents", "notes"})
        for (const auto& t : same[k]) all[k].push_back(t);
    }
  return all;
}

// For texts that never had a base: one last changed at or before `before`, and not later than the
// service's copy, is taken as unchanged since then. Recording its digest as the base makes a
// differing service text come down instead of counting as a local change.
json untouched_texts(const json& local_books, const json& server_books, int64_t before) {
  json out = {{"contents", json::array()}, {"notes", json::array()}};
  auto untouched = [&](const json& x, const json* y) {
    // lastUpdate must be a number once a text without a base gets this far, as get() throws on
    // null.
    return y && !x.value("base", json()).is_string() && x["digest"].is_string() &&
           x["lastUpdate"].get<int64_t>() <= before && !later(x, *y);
  };
  for (const auto& l : local_books) {
    const json* s = find(server_books, l["id"]);
    if (!s) continue;
    for (const auto& c : l.value("chapters", json::array()))
      if (const json* sc = find((*s)["chapters"], c["id"]))
        for (const auto& v : c["contents"])
          if (untouched(v, same_version((*sc)["contents"], v)))
            out["contents"].push_back({{"id", v["id"]}, {"digest", v["digest"]}});
    for (const auto& n : l["notes"])
      if (untouched(n, find((*s)["notes"], n["id"])))
        out["notes"].push_back({{"id", n["id"]}, {"digest", n["digest"]}});
  }
  return out;
}

// The pointer leads into `list` and is good only while that value lives unchanged. The first match
// wins, and a list that is not an array holds nothing.
const json* find(const json& list, const json& id, const char* key) {
  if (!list.is_array()) return nullptr;
  for (const auto& x : list)
    if (x.value(key, json()) == id) return &x;
  return nullptr;
}

// Fills in the keys a partial record leaves out, with empty arrays and false flags, and keeps
// those it has. The parameter is a copy, so the caller's record stays as it was.
json every_list(json listed) {
  for (const char* k : {"chapters", "chapterContents", "chapterInfos", "characters",
                        "characterAttributes", "locations", "locationElements",
                        "locationSubElements", "worlds", "worldElements", "incidents",
                        "plotPoints", "issues", "actSummaries", "spells", "spellTags", "notes",
                        "noteTags"})
    if (!listed.contains(k)) listed[k] = json::array();
  for (const char* k : {"guideLine", "aiGuideLine", "bookTools"})
    if (!listed.contains(k)) listed[k] = false;
  return listed;
}

// Lists what `a` should give `b`; `a_is_local` says which of them is this machine, so that the
// right row's base is read.
json compare_books(const json& a, const json& b, bool a_is_local) {
  json out = {{"id", a["id"]}};
  for (const char* k : {"chapters", "chapterContents", "chapterInfos", "characters",
                        "characterAttributes", "locations", "locationElements",
                        "locationSubElements", "worlds", "worldElements", "incidents",
                        "plotPoints", "issues", "actSummaries", "spells", "spellTags", "notes",
                        "noteTags"})
    out[k] = json::array();
  for (const auto& ca : a["chapters"]) {
    const json* cb = find(b["chapters"], ca["id"]);
    // A chapter the other side lacks goes with all its texts and its info, without a look at
    // digests.
    if (!cb) {
      out["chapters"].push_back(ca["id"]);
      for (const auto& c : ca["contents"]) out["chapterContents"].push_back(c["id"]);
      if (ca["info"].is_object()) out["chapterInfos"].push_back(ca["info"]["id"]);
      continue;
    }
    // The chapter's own row goes by time; its texts are judged separately, so either can be listed
    // without the other.
    if (later(ca, *cb)) out["chapters"].push_back(ca["id"]);
    for (const auto& c : ca["contents"])
      if (const json* d = same_version((*cb)["contents"], c); !d || text_listed(c, *d, a_is_local))
        out["chapterContents"].push_back(c["id"]);
    const json &x = ca["info"], &y = (*cb)["info"];
    // Infos with different ids are settled by time and then by id, so just one direction lists its
    // own. Under the same id the later one goes.
    if (x.is_object() && (!y.is_object() || (x["id"] != y["id"] ? later_or_greater(x, y) : later(x, y))))
      out["chapterInfos"].push_back(x["id"]);
  }
  walk(a["characters"], b["characters"], kCharacterLevels, 0, out, a_is_local);
  walk(a["locations"], b["locations"], kLocationLevels, 0, out, a_is_local);
  walk(a["worlds"], b["worlds"], kWorldLevels, 0, out, a_is_local);
  for (const char* k : {"incidents", "plotPoints", "issues", "spells", "spellTags"})
    walk(a[k], b[k], {{"", k}}, 0, out, a_is_local);
  // No side is given for these two lists, so they go by time alone.
  for (const char* k : {"actSummaries", "noteTags"}) walk(a[k], b[k], {{"", k}}, 0, out);
  for (const auto& n : a["notes"])
    if (const json* m = find(b["notes"], n["id"]); !m || text_listed(n, *m, a_is_local))
      out["notes"].push_back(n["id"]);
  for (const char* k : {"guideLine", "aiGuideLine", "bookTools"}) {
    const json x = a.value(k, json()), y = b.value(k, json());
    out[k] = x.is_object() && (!y.is_object() || later(x, y));
  }
  return nothing_listed(out) ? json() : out;
}

// Keys appear in the result only when a row is found, so an empty object means that there is
// nothing to record.
json agreed_rows(const json& local, const json& server) {
  json out = json::object();
  // A series has no incidents nor plot points.
  auto list = [](const json& summary, const char* k) { return summary.value(k, json::array()); };
  agreed_rows(list(local, "characters"), list(server, "characters"), kCharacterLevels, 0, out);
  agreed_rows(list(local, "worlds"), list(server, "worlds"), kWorldLevels, 0, out);
  agreed_rows(list(local, "locations"), list(server, "locations"), kLocationLevels, 0, out);
  for (const char* k : {"incidents", "plotPoints", "spells", "spellTags"})
    agreed_rows(list(local, k), list(server, k), {{"", k}}, 0, out);
  return out;
}

// Without a side every list goes by time, notes included.
json compare_series(const json& a, const json& b) { return compare_series_by_text(a, b, std::nullopt); }

json compare_series_by_text(const json& a, const json& b, std::optional<bool> a_is_local) {
  json out = {{"id", a["id"]}, {"books", json::array()}};
  for (const char* k : {"characters", "characterAttributes", "worlds", "worldElements", "locations",
                        "locationElements", "locationSubElements", "spells", "spellTags", "notes",
                        "noteTags"})
    out[k] = json::array();
  // Books of a series are matched by "bookId", as these entries are not looked up by "id".
  for (const auto& x : a["books"])
    if (const json* y = find(b["books"], x["bookId"], "bookId"); !y || later(x, *y))
      out["books"].push_back(x["bookId"]);
  walk(a["characters"], b["characters"], kCharacterLevels, 0, out, a_is_local);
  walk(a["worlds"], b["worlds"], kWorldLevels, 0, out, a_is_local);
  walk(a["locations"], b["locations"], kLocationLevels, 0, out, a_is_local);
  for (const char* k : {"spells", "spellTags"}) walk(a[k], b[k], {{"", k}}, 0, out, a_is_local);
  walk(a["noteTags"], b["noteTags"], {{"", "noteTags"}}, 0, out);
  // A series' notes go by their texts, as a book's (by time for a driver that sends no bases).
  if (!a_is_local) walk(a["notes"], b["notes"], {{"", "notes"}}, 0, out);
  else
    for (const auto& n : a["notes"])
      if (const json* m = find(b["notes"], n["id"]); !m || text_listed(n, *m, *a_is_local))
        out["notes"].push_back(n["id"]);
  return nothing_listed(out) ? json() : out;
}

// Arguments and answers pass as JSON text, and an answer that does not parse throws.
json Machine::call(std::string_view cmd, const json& args) {
  return json::parse(store.ok(cmd, args.dump()));
}

// "books/synced" becomes "books/synced?syncVersion=2" and "book/sync/download?bookId=b1" gets
// "&syncVersion=2". Other routes, and paths that state a version already, come back as they are.
std::string stating_version(const std::string& path) {
  const std::string route = path.substr(0, path.find('?'));
  const bool sync_route = route == "books/synced" || route == "series/synced" ||
                          route.starts_with("book/sync/") || route.starts_with("series/sync/");
  if (!sync_route || path.find("syncVersion=") != std::string::npos) return path;
  return path + (path.find('?') == std::string::npos ? "?" : "&") + "syncVersion=2";
}

json Machine::request(const std::string& method, const std::string& path, const json& body) {
  auto a = service.request(method, stating_version(path), body.is_null() ? "" : body.dump(), token,
                           "application/json");
  // A failed expectation marks the test but does not stop it, so callers go on with whatever the
  // body parses to. Use attempt() where a refusal is allowed.
  EXPECT_EQ(a.status, 200) << method << " " << path << " " << a.body;
  return a.json();
}

// Answers of the service and of the local store both come through here, so conflicts found on
// either side end up in the same lists.
void Machine::told(const json& answer) {
  if (answer.is_object() && answer.contains("rowConflicts"))
    for (const auto& c : answer["rowConflicts"]) tell("field", c);
  if (answer.is_object() && answer.contains("keptCopies"))
    for (const auto& c : answer["keptCopies"]) tell("kept", c);
}

// Any name other than "field" or "kept" puts the message among the text conflicts.
void Machine::tell(const char* list, const json& message) {
  const std::string_view l = list;
  (l == "field" ? field_conflicts : l == "kept" ? kept_copies : text_conflicts).push_back(message);
  if (told_fd < 0) return;
  // dump() escapes line breaks inside strings, so a message is one line, its list name before the
  // first tab; take_told() relies on both. It is written without a buffer, so it has left this
  // process before the next step.
  const std::string line = std::string(list) + "\t" + message.dump() + "\n";
  // A write may take part of the line, so the rest follows until all is out or a write fails.
  for (size_t at = 0; at < line.size();) {
    ssize_t n = ::write(told_fd, line.data() + at, line.size() - at);
    if (n <= 0) break;
    at += static_cast<size_t>(n);
  }
}

// Reads back what tell() wrote in another run. A last line with no line break, as a kill may leave
// it, is ignored, as are lines without a tab or with broken JSON.
void Machine::take_told(const std::string& lines) {
  size_t at = 0;
  for (size_t end; (end = lines.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = lines.substr(at, end - at);
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const json message = json::parse(line.substr(tab + 1), nullptr, false);
    if (!message.is_discarded()) tell(line.substr(0, tab).c_str(), message);
  }
}

// One refresh, books first and then series. Deletions go first, then what both sides already hold
// alike is recorded, then local items go up or are merged, and last the items only the service has
// come down. The cursors are stored at the very end, so a refresh cut short starts again from the
// old ones.
void Machine::exchange() {
  // Where this machine stands in the service's deletion records and data generation, kept as the
  // engine keeps it; the records go from the ones not yet known sent.
  const json state = call("get_sync_state");
  const json pending = call("get_pending_tombstones", {{"all", false}});
  json kept = json::object();
  // Stored with the cursors at the end; until then the store is not told that these records were
  // sent.
  int64_t sent_batch = pending["batch"].get<int64_t>();
  for (auto [side, many, summaries, apply, cursor_key] :
       {std::tuple{"book", "books", "get_synced_books", "apply_book_tombstones", "booksCursor"},
        std::tuple{"series", "series", "get_synced_series", "apply_series_tombstones", "seriesCursor"}}) {
    const bool book = std::string(side) == "book";
    auto ask = [&](int64_t cursor, const json& generation, const json& records) {
      json body = {{"lastOnlineTimestamp", cursor}, {"deletionCursor", cursor}, {"tombstones", records}};
      // A machine that has not yet learned a generation sends none.
      if (generation.is_string()) body["generation"] = generation;
      json answer = request("POST", std::string(many) + "/synced", body);
      told(answer);
      // Before this side's rows are read: a new generation makes every base stale.
      call("set_sync_state", {{"data", {{"basesGeneration", answer["generation"]}}}});
      return answer;
    };
    json answer = ask(state[cursor_key].get<int64_t>(), state["generation"], pending["tombstones"]);
    // The service's data is of another generation than this machine knew: the deletions of the
    // first answer are applied, then all local records are sent, not just the pending ones.
    // `state` was read before the loop, so the series side notices the change as well. A first
    // exchange has no generation and skips this.
    if (state["generation"].is_string() && answer["generation"] != state["generation"]) {
      const json all = call("get_pending_tombstones", {{"all", true}});
      told(call(apply, {{"tombstones", answer["tombstones"]}}));
      answer = ask(answer["deletionCursor"].get<int64_t>(), answer["generation"], all["tombstones"]);
      sent_batch = all["batch"].get<int64_t>();
    }
    // Applied before the local summary is read; otherwise an item deleted elsewhere would look new
    // here and be uploaded again.
    told(call(apply, {{"tombstones", answer["tombstones"]}}));
    kept[cursor_key] = answer["deletionCursor"];
    kept["generation"] = answer["generation"];
    json local = call(summaries);
    json server = answer[many];
    if (legacy_last_exchange) {
      call("record_synced_texts", {{"data", untouched_texts(local, server, *legacy_last_exchange)}});
      // Read again because the record just made changes the bases in the summary.
      local = call(summaries);
    }
    // The summary need not be read again here: text_listed() settles equal digests before it looks
    // at a base.
    call("record_synced_texts", {{"data", agreed_texts(local, server)}});
    // Rows both sides hold alike whose exchange is not recorded here.
    for (const auto& l : local)
      if (const json* s = find(server, l["id"])) {
        const json agreed = agreed_rows(l, *s);
        if (agreed.empty()) continue;
        json listed = {{"id", l["id"]}};
        json ids = json::array();
        for (const auto& [key, list] : agreed.items()) {
          listed[key] = list;
          for (const auto& id : list) ids.push_back(id);
        }
        // For a series the command takes just the id, so the ids of the agreed rows are added to
        // say which ones the record is about.
        json held = book ? call("sync_book_to_server", {{"data", every_list(listed)}})
                         : call("sync_series_to_server", {{"seriesId", l["id"]}});
        held["onlyRows"] = ids;
        call("record_synced_rows", {{"data", held}});
      }
    for (const auto& l : local) {
      const json* s = find(server, l["id"]);
      // Deletions are already applied, so a local item the service lacks is taken as new there and
      // goes whole.
      if (!s) {
        ++transfers;
        json whole = book ? call("upload_book_to_server", {{"bookId", l["id"]}})
                          : call("upload_series_to_server", {{"seriesId", l["id"]}});
        request("POST", std::string(side) + "/sync/upload", {{side, whole}});
        call("record_synced_rows", {{"data", whole}});
        // The digests come from the summary read before the upload, and so name the texts as
        // compared.
        call("record_synced_texts", {{"data", sent_texts(l, every_text(l))}});
        continue;
      }
      // Sends the listed rows up, records the exchange, and takes back what the service merged.
      // `tell_texts` allows text conflicts to be worked out from the summaries when the service
      // lists none.
      auto send = [&](const json& to_server, bool tell_texts) {
        ++transfers;
        json rows = book ? call("sync_book_to_server", {{"data", to_server}})
                         : call("sync_series_to_server", {{"seriesId", l["id"]}});
        // A series goes whole: the bases of all its notes, so that one not changed here is kept.
        json body = {{side, rows}, {"bases", text_bases(l, book ? to_server : every_text(l))},
                     {"rowBases", call("get_row_bases", {{"data", rows}})}};
        const json answer = request("PATCH", std::string(side) + "/sync/client-to-server", body);
        told(answer);
        // Told as the answer comes, before this side's writes: the copies the service lists, or
        // (a service that lists none) those the summaries show.
        if (answer.is_object() && answer.contains("textConflicts") && answer["textConflicts"].is_array()) {
          for (const auto& c : answer["textConflicts"]) tell("text", c);
        } else if (tell_texts) {
          for (const auto& c : sync_driver::text_conflicts(l, *s)) tell("text", c);
        }
        // Recorded after the service has answered, so that the new bases do not run ahead of the
        // transfer.
        call("record_synced_rows", {{"data", rows}});
        call("record_synced_texts", {{"data", sent_texts(l, to_server)}});
        // Rows the service merged keeping fields of its own come back at once, with the copies
        // it kept and the texts it kept in their place.
        if (answer.is_object() && answer.contains("sendBack") && !answer["sendBack"].empty()) {
          json back = {{"id", l["id"]}};
          for (const auto& [key, ids] : answer["sendBack"].items()) {
            // "seriesCharacters" becomes "characters": the prefix goes and its seventh letter is
            // made small. The size check keeps a bare "series" from being read past its end.
            std::string k = key;
            // A series' arrays name its rows "seriesCharacters" for the record's "characters".
            if (!book && k.starts_with("series") && k.size() > 6) k = std::string(1, char(std::tolower(k[6]))) + k.substr(7);
            back[k] = ids;
          }
          if (!book) back["books"] = json::array();
          for (const char* k : {"characters", "characterAttributes", "worlds", "worldElements", "locations",
                                "locationElements", "locationSubElements", "spells", "spellTags", "notes", "noteTags"})
            if (!book && !back.contains(k)) back[k] = json::array();
          ++transfers;
          json taken = request("POST", std::string(side) + "/sync/server-to-client",
                               {{book ? "bookToSync" : "seriesToSync", book ? every_list(back) : back}});
          told(call(book ? "sync_book_to_client" : "sync_series_to_client", {{"data", taken}}));
        }
      };
      // Both compares use the summaries read before the transfers, so what send() changes does not
      // show in the second one.
      json to_server = book ? compare_books(l, *s, true) : compare_series_by_text(l, *s, true);
      if (!to_server.is_null()) send(to_server, true);
      json from_server = book ? compare_books(*s, l, false) : compare_series_by_text(*s, l, false);
      if (!from_server.is_null()) {
        ++transfers;
        json rows = request("POST", std::string(side) + "/sync/server-to-client",
                            {{book ? "bookToSync" : "seriesToSync", from_server}});
        json answer = call(book ? "sync_book_to_client" : "sync_series_to_client", {{"data", rows}});
        told(answer);
        // Rows merged here hold fields the service lacks: they go up in the same refresh.
        if (answer.is_object() && answer.contains("sendBack") && !answer["sendBack"].empty()) {
          // Starts from the record just used, which has the id and all the keys of its side, and
          // empties it; only the rows to send back are then filled in.
          json back = from_server;
          for (auto& [key, list] : back.items())
            if (list.is_array()) list = json::array();
            else if (list.is_boolean()) list = false;
          for (const auto& [key, ids] : answer["sendBack"].items()) back[key] = ids;
          // No text conflicts are derived from the summaries this time, since these rows come from
          // a merge and not from the compare.
          send(back, false);
        }
      }
    }
    for (const auto& s : server)
      if (!find(local, s["id"])) {
        ++transfers;
        json whole = request("GET", std::string(side) + "/sync/download?" + (book ? "bookId=" : "seriesId=") +
                                        s["id"].get<std::string>());
        call(book ? "sync_save_book" : "sync_save_series", {{"data", whole}});
        call("record_synced_rows", {{"data", whole}});
      }
  }
  // Reached when both sides are done, so cursors, generation and sent batch move together.
  kept["sentBatch"] = sent_batch;
  call("set_sync_state", {{"data", kept}});
  // The old way of telling untouched texts serves one exchange; from then on the recorded bases do
  // the work.
  legacy_last_exchange.reset();
}

// A refusal gives null instead of failing the test. The path goes as given, with no sync version
// added.
json Machine::attempt(const std::string& method, const std::string& path, const json& body) {
  auto a = service.request(method, path, body.is_null() ? "" : body.dump(), token, "application/json");
  return a.status == 200 ? a.json() : json();
}

// A refusal or an answer that is not a string counts as an empty text having been read.
json Machine::read_online(const std::string& chapter_id, int version) {
  const json text = attempt("GET", "chapter/content?chapterid=" + chapter_id + "&version=" +
                                       std::to_string(version));
  return text.is_string() ? text : json("");
}

// Builds the two fields that tell the service which text an edit was typed on and which others it
// replaces knowingly. The store turns the texts read into digests; `read` must hold at least one,
// as the first becomes "typedOn".
json Machine::typed_on(const json& row, const std::vector<json>& read, const std::string& prefix) {
  json asked = row;
  asked["read"] = json::array();
  for (const auto& r : read) asked["read"].push_back(r);
  const json seen = call("texts_seen", {{"data", asked}});
  json over = json::array();
  const std::string on = seen["read"][0].get<std::string>();
  auto add = [&](const std::string& d) {
    // Leaves out repeats and the digest that "typedOn" already names.
    if (d != on && std::find(over.begin(), over.end(), json(d)) == over.end()) over.push_back(d);
  };
  for (size_t i = 1; i < seen["read"].size(); ++i) add(seen["read"][i].get<std::string>());
  for (const auto& e : seen["typedOver"]) {
    const std::string entry = e.get<std::string>();
    // With the prefix "2:" the entry "2:abc" gives "abc" and "1:abc" is passed over. Notes use an
    // empty prefix, so all entries are taken whole.
    if (entry.rfind(prefix, 0) == 0) add(entry.substr(prefix.size()));
  }
  return {{"typedOn", seen["read"][0]}, {"typedOver", std::move(over)}};
}

// Saves a chapter text at the service and then in the store. `read` is the text the edit started
// from; without it the service's present one is fetched, so passing an older text plays a window
// that was left open.
json Machine::save_online(const std::string& chapter_id, int version, const json& doc,
                          std::optional<json> read) {
  // Kept apart from what is sent, because the mirrored save must not carry the "typedOn" fields.
  const json data = {{"chapterId", chapter_id}, {"version", version}, {"content", doc},
                     {"totalWordCount", 3}, {"currentTime", 0}};
  if (!read) read = read_online(chapter_id, version);
  json sent = data;
  sent.update(typed_on({{"chapterId", chapter_id}}, {{{"version", version}, {"content", *read}}},
                       std::to_string(version) + ":"));
  const json answer = attempt("POST", "chapter/content", sent);
  // Refused (the chapter gone there): nothing to mirror.
  if (answer.is_null()) return answer;
  if (answer.is_object() && answer.contains("textConflicts"))
    for (const auto& c : answer["textConflicts"]) tell("text", c);
  json mirrored = data;
  // The service holds this text: it met the digest (a text saved there since kept as a copy), or
  // it is a release before the digests.
  mirrored["synced"] = answer == json(true) || (answer.is_object() && answer.value("stored", false));
  const json saved = call("save_chapter_content", {{"data", mirrored}});
  // The mirror stamps the row with this machine's time, the service with its own: the row as the
  // service keeps it is taken back, so that the copies compare equal row for row (the texts
  // already are, and no refresh moves a text alike on both sides).
  const json whole = call("upload_book_to_server", {{"bookId", online_book}});
  for (const auto& v : whole["chapterContents"])
    if (v["chapter_id"] == chapter_id && v["version"] == version) {
      // Asks for this one text by its id, so nothing else in the book is brought down.
      const json listed = every_list({{"id", online_book}, {"chapterContents", json::array({v["content_id"]})}});
      const json back = attempt("POST", "book/sync/server-to-client", {{"bookToSync", listed}});
      if (back.is_object()) call("sync_book_to_client", {{"data", back}});
    }
  return saved;
}

// Updates a note at the service, then in the store. Null means that the note could not be read or
// the update was refused, and in both cases the store is left alone. `online_book` must be the
// book that holds the note.
json Machine::note_online(const std::string& note_id, const std::string& title,
                          const std::string& content, std::optional<json> read) {
  if (!read) {
    const json n = attempt("GET", "note/detail?noteid=" + note_id);
    if (!n.is_object()) return json();
    read = json{{"title", n.value("title", "")}, {"content", n.value("content", "")}};
  }
  json sent = {{"id", note_id}, {"title", title}, {"content", content}, {"tags", json::array()}};
  sent.update(typed_on({{"noteId", note_id}}, {*read}, ""));
  const json answer = attempt("PUT", "note/update", sent);
  if (answer.is_null()) return answer;
  if (answer.is_object() && answer.contains("textConflicts"))
    for (const auto& c : answer["textConflicts"]) tell("text", c);
  // Stored here as the service holds it, then read back with the copies kept, as the window's
  // queue does for a book kept on both sides.
  call("update_note", {{"data", {{"noteId", note_id}, {"title", title}, {"content", content},
                                 {"tags", json::array()}, {"synced", true}}}});
  // The note itself, then the notes the service wants sent back.
  json notes = json::array({note_id});
  if (answer.is_object() && answer["sendBack"].is_object())
    for (const auto& id : answer["sendBack"].value("notes", json::array())) notes.push_back(id);
  const json back = attempt("POST", "book/sync/server-to-client",
                            {{"bookToSync", every_list({{"id", online_book}, {"notes", notes}})}});
  if (back.is_object()) call("sync_book_to_client", {{"data", back}});
  return answer;
}

// Deletes at the service and sends along the texts this machine has held of the row, so that the
// service can tell them from ones not seen here. The store is asked but not told to delete.
json Machine::delete_online(const std::string& path, const json& body, const json& row) {
  json sent = body;
  json asked = row;
  asked["read"] = json::array();
  const json seen = call("texts_seen", {{"data", asked}});
  // Left out when the store holds none, so the request then has the plain body.
  if (!seen["held"].empty()) sent["seenTexts"] = seen["held"];
  const json answer = attempt("DELETE", path, sent);
  told(answer);
  return answer;
}

// Writes to the store alone and without "synced", so the text waits for the next exchange.
json Machine::save_offline(const std::string& chapter_id, int version, const json& doc) {
  return call("save_chapter_content", {{"data", {{"chapterId", chapter_id}, {"version", version},
                                                 {"content", doc}, {"totalWordCount", 3}}}});
}

AuthorStore::AuthorStore(const std::string& name) { sign_in_author(*this, name, name + "@example.org"); }

// Puts a whole book or series into a form in which copies from two stores can be compared with ==.
// Owner ids are removed, since they may differ between copies; values that are not arrays are kept
// as they are.
json comparable(json whole) {
  for (auto& [k, rows] : whole.items()) {
    if (!rows.is_array()) continue;
    for (auto& r : rows)
      for (const char* owner : {"author_id", "user_id", "userId"}) r.erase(owner);
    // Sorted after the owner ids are gone, so that they cannot affect the order.
    std::sort(rows.begin(), rows.end(), [](const json& x, const json& y) { return x.dump() < y.dump(); });
  }
  return whole;
}

}  // namespace pennox::test::sync_driver
