/*
 * Marks the rows of sync summaries with their digests and bases, and merges received rows with
 * stored ones. Marking loads all the user's bases once, turns them into digests and times, then
 * walks the nested lists of each book or series. Recording and merging instead start from a
 * complete JSON answer, from which the mergeable rows of both sides are drawn first.
 */
#include "sync/row_bases.h"

#include "exchange/text_bases.h"

namespace pennox::sync {

namespace {

using nlohmann::json;

// Both sides' rows: the two kinds' arrays never share a name.
json mergeable(const json& complete) {
  json rows = mergeable_rows(RowSide::Book, complete);
  rows.update(mergeable_rows(RowSide::Series, complete));
  return rows;
}

// What a summary shows of a row's base: its digest and time.
struct BaseMark {
  std::optional<std::string> digest;
  std::optional<int64_t> time;
};
using BaseMarks = std::unordered_map<std::string, BaseMark>;

// Every base of the user's, by row id. A stale one never equals a row's digest, so the row goes
// to the service with it.
Result<BaseMarks> base_marks(db::Connection& c, const std::string& u, bool en) {
  BaseMarks out;
  for (auto& [id, base] : TRY(exchange::all_row_bases(c, u, en))) {
    std::string digest = row_digest(base.row);
    if (base.stale) digest.insert(0, exchange::kStaleMark);
    out.emplace(id, BaseMark{std::move(digest), base.time});
  }
  return out;
}

// Holds references only, so the digests and bases must outlive it; mark_rows keeps the bases in a
// local for that reason.
struct Marks {
  const RowDigests& digests;
  const BaseMarks& bases;

  template <class Row>
  void operator()(Row& r) const {
    if (auto d = digests.find(r.id); d != digests.end()) r.digest = d->second;
    auto b = bases.find(r.id);
    // A row without a base keeps `base` and `changed` as they came.
    if (b == bases.end()) return;
    r.base = b->second.digest;
    // Any difference counts, an earlier time too: with a base time of 500, a last_update of 500
    // gives false, while 499 and 501 give true. Without a base time the field is left alone.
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
      // Locations nest three deep, so elements are marked one by one to reach their sub-elements.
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
    // The braced list compiles only while these vectors share one type.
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
  return exchange::record_row_bases_by_id(c, u, mergeable(complete), en, only);
}

Result<json> row_bases_of(db::Connection& c, const std::string& u, const json& complete, bool en) {
  json out = json::object();
  for (auto& [id, base] : TRY(exchange::row_bases_by_id(c, u, mergeable(complete), en))) {
    // The stale flag travels inside the row, since the returned object holds nothing but rows by
    // id.
    if (base.stale) base.row[std::string(kStaleBaseKey)] = true;
    out[id] = std::move(base.row);
  }
  return out;
}

Result<MergedRows> merge_received_rows(db::Connection& c, const std::string& u, RowSide side,
                                       json received, const json& stored, const json& set_since,
                                       bool en) {
  // The bases are looked up from `received` before it is moved into the merge below. A `set_since`
  // that is not an object, such as null, counts as empty.
  json bases = TRY(row_bases_of(c, u, received, en));
  return merge_rows(side, std::move(received), stored, bases, BasesOf::Stored,
                    set_since.is_object() ? set_since : json::object());
}

}  // namespace pennox::sync
