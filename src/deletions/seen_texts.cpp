/*
 * Collects the digests this machine held of a chapter's or a note's texts, and turns such lists
 * into the stored column form and back. The seen and typed-over lists come from the same two
 * collectors, which differ only by a flag; the bases are gathered apart, because they must belong
 * to the current data generation. The held_ functions look an entry up in exactly the form the
 * collectors write, so the two sides must change together. Entries are separated by spaces in the
 * column and so must not contain any.
 */
#include "deletions/seen_texts.h"

#include <algorithm>

#include <fmt/format.h>

#include "exchange/text_bases.h"
#include "exchange/text_digest.h"
#include "exchange/text_repo.h"
#include "helpers/text.h"

namespace pennox::deletions {

namespace {

// A base of an earlier data generation still names a text this machine held.
std::string held_digest(std::string base) {
  // Without its stale mark the base is a plain digest again, comparable with the others. add_base
  // does the opposite and leaves such bases out.
  if (base.starts_with(exchange::kStaleMark)) base.erase(0, exchange::kStaleMark.size());
  return base;
}

// Skips an entry already present and keeps the order of first insertion, so a text equal to its
// base takes one place and not two.
void add(std::vector<std::string>& out, std::string entry) {
  if (std::find(out.begin(), out.end(), entry) == out.end()) out.push_back(std::move(entry));
}

// The texts the one held here came after: the slot's earlier bases and those typed over here (the
// same lineage its row sends). The deleting machine saw each of them, so none is kept as a copy.
Status add_lineage(db::Connection& c, const std::string& u, bool of_note, const std::string& id,
                   const std::string& prefix, std::vector<std::string>& out, bool en) {
  // For a chapter the id is that of one version's content, for a note the note's own id; `of_note`
  // says which.
  auto held = TRY(exchange::TextRepository::lineage(c, u, of_note, id, en));
  for (const auto* list : {&held.bases, &held.typed_over})
    for (const auto& d : *list) add(out, prefix + d);
  return {};
}

// A text and its base; `typed_only` leaves out a text that is its base (exchanged as it stands,
// maybe received and never shown).
void add_text(std::vector<std::string>& out, const std::string& prefix, const std::string& digest,
              const std::optional<std::string>& base, bool typed_only) {
  // For version 3 with digest d2 typed on base d1, the entries are "3:d2" and "3:d1". With digest
  // d1 on base d1, typed_only adds nothing. A text without a base never equals it, so it counts as
  // typed here.
  const std::optional<std::string> on = base ? std::optional(held_digest(*base)) : std::nullopt;
  if (typed_only && on == digest) return;
  add(out, prefix + digest);
  if (on) add(out, prefix + *on);
}

Result<std::vector<std::string>> chapter_texts(db::Connection& c, const std::string& u,
                                               const std::string& chapter_id, bool typed_only, bool en) {
  auto k = TRY(helpers::FieldCipher::for_user(u));
  std::vector<std::string> out;
  for (const auto& v : TRY(exchange::TextRepository::chapter_contents(c, u, chapter_id, en))) {
    const std::string prefix = fmt::format("{}:", v.version);
    add_text(out, prefix, exchange::stored_content_digest(k, v.content), v.sync_base, typed_only);
    // Runs even when add_text left the current text out: typed_only filters that text, not the
    // ones it came after.
    TRY(add_lineage(c, u, false, v.content_id, prefix, out, en));
  }
  return out;
}

Result<std::vector<std::string>> note_texts(db::Connection& c, const std::string& u,
                                            const std::string& note_id, bool typed_only, bool en) {
  std::vector<std::string> out;
  auto n = TRY(exchange::TextRepository::find_note(c, u, note_id, en));
  // A missing note gives an empty list and no error, which is stored as "" and not as NULL.
  if (!n) return out;
  auto k = TRY(helpers::FieldCipher::for_user(u));
  add_text(out, "", exchange::stored_note_digest(k, n->title, n->content), n->sync_base, typed_only);
  TRY(add_lineage(c, u, true, note_id, "", out, en));
  return out;
}

}  // namespace

Result<std::vector<std::string>> chapter_seen_texts(db::Connection& c, const std::string& u,
                                                    const std::string& chapter_id, bool en) {
  return chapter_texts(c, u, chapter_id, false, en);
}

Result<std::vector<std::string>> note_seen_texts(db::Connection& c, const std::string& u,
                                                 const std::string& note_id, bool en) {
  return note_texts(c, u, note_id, false, en);
}

Result<std::vector<std::string>> chapter_typed_over(db::Connection& c, const std::string& u,
                                                    const std::string& chapter_id, bool en) {
  return chapter_texts(c, u, chapter_id, true, en);
}

Result<std::vector<std::string>> note_typed_over(db::Connection& c, const std::string& u,
                                                 const std::string& note_id, bool en) {
  return note_texts(c, u, note_id, true, en);
}

// Chapter ch1 in version 2 gives "c:ch1:2"; the "c:" and "n:" prefixes keep a chapter and a note
// with the same id apart.
std::string chapter_slot(const std::string& chapter_id, int64_t version) {
  return fmt::format("c:{}:{}", chapter_id, version);
}

std::string note_slot(const std::string& note_id) { return "n:" + note_id; }

namespace {
// A base of the current generation, as an entry; none for a stale one or none at all.
void add_base(std::vector<std::string>& out, const std::string& slot, const std::optional<std::string>& base) {
  if (base && !base->empty() && !base->starts_with(exchange::kStaleMark)) add(out, slot + "=" + *base);
}
}  // namespace

// Takes the stored bases as they are, so unlike chapter_texts it needs no cipher. Versions without
// a current base add nothing.
Result<std::vector<std::string>> chapter_seen_bases(db::Connection& c, const std::string& u,
                                                    const std::string& chapter_id, bool en) {
  std::vector<std::string> out;
  for (const auto& v : TRY(exchange::TextRepository::chapter_contents(c, u, chapter_id, en)))
    add_base(out, chapter_slot(chapter_id, v.version), v.sync_base);
  return out;
}

Result<std::vector<std::string>> note_seen_bases(db::Connection& c, const std::string& u,
                                                 const std::string& note_id, bool en) {
  std::vector<std::string> out;
  auto n = TRY(exchange::TextRepository::find_note(c, u, note_id, en));
  if (n) add_base(out, note_slot(note_id), n->sync_base);
  return out;
}

std::optional<SeenBases> seen_bases(const std::optional<std::string>& generation,
                                    std::vector<std::string> texts) {
  // An empty generation counts as none. Joined, it would leave no separator behind it, and
  // split_seen_bases would then read the first base as the generation.
  if (!generation || generation->empty()) return std::nullopt;
  // Cuts from the end, so the entries gathered first are the ones kept.
  if (texts.size() > kMaxSeenTexts) texts.resize(kMaxSeenTexts);
  return SeenBases{*generation, std::move(texts)};
}

// The version is part of the match: a digest held only in version 1 does not count as held in
// version 2.
bool held_version(const std::vector<std::string>& seen, int64_t version, std::string_view digest) {
  const std::string entry = fmt::format("{}:{}", version, digest);
  return std::find(seen.begin(), seen.end(), entry) != seen.end();
}

// Compares bare digests, so an entry carrying a version prefix does not match here.
bool held_note(const std::vector<std::string>& seen, std::string_view digest) {
  return std::find(seen.begin(), seen.end(), digest) != seen.end();
}

// Keeps absent and empty apart: no list gives NULL, an empty list gives "". {"1:a", "2:b"} becomes
// "1:a 2:b".
std::optional<std::string> join_seen_texts(const std::optional<std::vector<std::string>>& seen) {
  if (!seen) return std::nullopt;
  std::string out;
  for (const auto& s : *seen) {
    if (!out.empty()) out += ' ';
    out += s;
  }
  return out;
}

// A present column always gives a present list; add_seen_texts relies on this when it dereferences
// the result.
std::optional<std::vector<std::string>> split_seen_texts(const std::optional<std::string>& stored) {
  if (!stored) return std::nullopt;
  return helpers::split_nonempty(*stored, ' ', kMaxSeenTexts);
}

// Generation g1 with the text "n:7=d1" is stored as "g1 n:7=d1". The generation must come first,
// as split_seen_bases knows it only by its place.
std::optional<std::string> join_seen_bases(const std::optional<SeenBases>& bases) {
  if (!bases) return std::nullopt;
  std::vector<std::string> all{bases->generation};
  all.insert(all.end(), bases->texts.begin(), bases->texts.end());
  return join_seen_texts(all);
}

std::optional<SeenBases> split_seen_bases(const std::optional<std::string>& stored) {
  auto all = split_seen_texts(stored);
  // A column without entries has no generation, so it reads as no bases at all.
  if (!all || all->empty()) return std::nullopt;
  SeenBases out{std::move(all->front()), {}};
  // Starts after the first entry, already moved into the generation; the check above ensures there
  // is one to step over.
  out.texts.assign(std::make_move_iterator(all->begin() + 1), std::make_move_iterator(all->end()));
  return out;
}

}  // namespace pennox::deletions
