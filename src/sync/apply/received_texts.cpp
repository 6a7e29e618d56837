#include "sync/apply/received_texts.h"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <tuple>

#include "deletions/seen_texts.h"
#include "domains/book/service.h"
#include "domains/chapter/repo.h"
#include "domains/chapter_content/draft_repo.h"
#include "domains/chapter_content/repo.h"
#include "domains/note/repo.h"
#include "domains/sync_state/repo.h"
#include "exchange/text_bases.h"
#include "exchange/text_digest.h"
#include "exchange/text_repo.h"
#include "helpers/crypto.h"
#include "helpers/ids.h"
#include "helpers/messages.h"
#include "helpers/time_util.h"
#include "sync/tombstone/untold.h"

namespace pennox::sync::apply {

namespace {

namespace Repo = exchange::TextRepository;
using Opt = std::optional<std::string>;

constexpr Msg kConflictCopy{"{} (copie en conflit, {})", "{} (conflicting copy, {})"};
constexpr Msg kConflictCopyNth{"{} (copie en conflit, {}, {})", "{} (conflicting copy, {}, {})"};
constexpr Msg kCopyTitleFailed{"Impossible de nommer la copie en conflit.",
                               "Unable to name the conflicting copy."};

// Where a copy's title must be free: among the chapters of its book, the notes of its owner, or
// the writer's books (a book of its own).
enum class Beside { Chapters, Notes, Books };
constexpr std::string_view kChapterTitleTaken =
    "SELECT 1 FROM book_chapters WHERE book_id = ?1 AND author_id = ?2 AND hashed_title = ?3 "
    "LIMIT 1";
constexpr std::string_view kNoteTitleTaken =
    "SELECT 1 FROM notes WHERE owner_id = ?1 AND user_id = ?2 AND title_hash = ?3 LIMIT 1";
constexpr std::string_view kBookTitleTaken =
    "SELECT 1 FROM zorv_books WHERE author_id = ?1 AND hashed_title = ?2 LIMIT 1";
// Past this many copies of one row in one minute the last number is used again.
constexpr int kMaxNumberedCopies = 1000;

Result<bool> title_taken(db::Connection& c, const std::string& u, Beside beside,
                         const std::string& parent, const std::string& title, bool en) {
  const std::string hash = helpers::hash_name(title);
  auto taken =
      beside == Beside::Books
          ? db::exists(c, kBookTitleTaken, u, hash)
          : db::exists(c, beside == Beside::Chapters ? kChapterTitleTaken : kNoteTitleTaken, parent,
                       u, hash);
  if (!taken) return fail(AppError::internal(kCopyTitleFailed.str(en)));
  return *taken;
}

// The copy's title: the original's, then when the text it holds was written (UTC), then a number
// where a row beside it already has that title (two copies of one row kept within a minute), so
// that the list and what the writer is told of each copy tell them apart.
Result<std::string> copy_title(db::Connection& c, const std::string& u, Beside beside,
                               const std::string& parent, std::string_view title, int64_t written,
                               bool en) {
  std::time_t t = static_cast<std::time_t>(written);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", &tm);
  std::string name = fmt::format(fmt::runtime(kConflictCopy.str(en)), title, date);
  for (int n = 2; n <= kMaxNumberedCopies && TRY(title_taken(c, u, beside, parent, name, en)); ++n)
    name = fmt::format(fmt::runtime(kConflictCopyNth.str(en)), title, date, n);
  return name;
}

// The sender's base for a row, or this store's: null when none is known.
std::optional<std::string> base_of(const TextBases& b, const std::string& id,
                                   const std::optional<std::string>& stored) {
  if (b.from == TextBases::From::Stored) return stored;
  if (b.from == TextBases::From::Given && b.given && b.given->is_object()) {
    auto it = b.given->find(id);
    if (it != b.given->end() && it->is_string()) return it->get<std::string>();
  }
  return std::nullopt;
}

enum class Outcome { Same, KeepStored, TakeReceived, ConflictKeepStored, ConflictTakeReceived };

// How a received text meets the stored one, given the base both started from. A stale base (of
// an earlier data generation: the service may have been put back to an older copy) still tells
// that a side did not change its text since, but not that the service's differing text is newer
// (it may be the older copy's): the later of the two stands then, and no copy is made of a text
// already exchanged. A machine's differing text was typed over the base: where the service still
// holds the base, the machine's stands whatever the clocks say. `stored_on_service` tells which
// side this store is.
Outcome meet(const std::string& stored, int64_t stored_time, const std::string& received,
             int64_t received_time, std::optional<std::string> base, bool stored_on_service) {
  if (stored == received) return Outcome::Same;
  const bool stale = base && base->starts_with(exchange::kStaleMark);
  if (stale) base->erase(0, exchange::kStaleMark.size());
  const bool received_later = std::tie(received_time, received) > std::tie(stored_time, stored);
  if (base && (*base == received || *base == stored)) {
    const std::string& on_service = stored_on_service ? stored : received;
    if (stale && *base != on_service) return received_later ? Outcome::TakeReceived : Outcome::KeepStored;
    return *base == received ? Outcome::KeepStored     // the sender did not change it
                             : Outcome::TakeReceived;  // only the sender changed it
  }
  // Changed on both sides: the later stays, the greater digest on the same second.
  return received_later ? Outcome::ConflictTakeReceived : Outcome::ConflictKeepStored;
}

// On the service: the texts its data generation took into one slot (a chapter version, a note)
// since the generation began, kept beside it. A machine whose base is of an earlier generation
// has seen none of them. One that a writer changed on its way here (sent with a base of another
// text) was never on the service before: such a machine, unchanged since its base, did not type
// over it, unless its base is among the texts the slot went through since.
namespace State = domains::sync_state::SyncStateRepository;
struct SlotHistory {
  std::vector<std::string> changed, through;
  // The texts received into the slot that stayed there as conflict copies only: sent again (an
  // answer lost on the way), such a text is no news.
  std::vector<std::string> copied;
  // Each text taken with the base its sender sent it on (what that sender had seen of the slot):
  // {text, base}.
  std::vector<std::pair<std::string, std::string>> over;
};
constexpr size_t kHistoryKept = 64;

std::string history_key(const std::string& slot) { return "texts_since:" + slot; }

Result<SlotHistory> history_of(db::Connection& c, const std::string& u, const std::string& slot,
                               const std::string& generation, bool en) {
  SlotHistory h;
  auto kept = TRY(State::get(c, u, history_key(slot), en));
  if (!kept) return h;
  auto j = nlohmann::json::parse(*kept, nullptr, false);
  if (!j.is_object() || j.value("generation", std::string()) != generation) return h;
  for (auto [list, key] : {std::pair{&h.changed, "changed"}, std::pair{&h.through, "through"},
                           std::pair{&h.copied, "copied"}})
    if (j[key].is_array())
      for (const auto& d : j[key])
        if (d.is_string()) list->push_back(d.get<std::string>());
  if (j["over"].is_array())
    for (const auto& p : j["over"])
      if (p.is_array() && p.size() == 2 && p[0].is_string() && p[1].is_string())
        h.over.emplace_back(p[0].get<std::string>(), p[1].get<std::string>());
  return h;
}

using Digests = std::optional<std::vector<std::string>>;

// What the sender's row says the slot held there before its text.
struct Held {
  const Digests& earlier;
  const Digests& typed_over;
};

bool has(const std::vector<std::string>& l, const std::string& d) {
  return std::find(l.begin(), l.end(), d) != l.end();
}

// The sender's base as the meeting of a text sent to the service counts it, against the slot's
// texts since the generation began. A stored text the sender typed over (one it sent whose answer
// it never recorded) counts as its base, whatever the base says; a received text the slot already
// went through (taken, or seen by the writer of a text taken since: a text sent again whose answer
// was never recorded) is no news, as one the sender did not change. A stale base that says the
// sender did not change its text is no base at all against a text changed on its way here that
// the base never led to (both texts are kept). A stale base that is not the stored text, where the
// stored one is among the sender's earlier bases and no writer typed it since: the sender's text
// came after it (the service was put back to a copy holding it, also one the sender had already
// sent its text over), so it counts as the sender's base, whatever the clocks say.
Result<std::optional<std::string>> base_against_taken(db::Connection& c, const std::string& u,
                                                      const std::string& slot, const std::string& stored,
                                                      const std::string& received,
                                                      std::optional<std::string> base,
                                                      const Held& held, bool en) {
  if (stored == received) return base;
  const bool stale = base && base->starts_with(exchange::kStaleMark);
  if (held.typed_over && has(*held.typed_over, stored))
    return std::optional<std::string>((stale ? std::string(exchange::kStaleMark) : std::string()) + stored);
  auto generation = TRY(State::get(c, u, State::kServiceGenerationKey, en));
  if (!generation) return base;
  const SlotHistory h = TRY(history_of(c, u, slot, *generation, en));
  if (has(h.through, received) || has(h.copied, received)) return std::optional<std::string>(received);
  if (!stale) return base;
  const std::string sent_on = base->substr(exchange::kStaleMark.size());
  if (sent_on == received && has(h.changed, stored) && !has(h.through, sent_on)) return std::optional<std::string>();
  if (sent_on != stored && held.earlier && has(*held.earlier, stored) && !has(h.changed, stored))
    return std::optional<std::string>(std::string(exchange::kStaleMark) + stored);
  return base;
}

Status keep_history(db::Connection& c, const std::string& u, const std::string& slot,
                    const std::string& generation, SlotHistory& h, bool en) {
  for (auto* l : {&h.changed, &h.through, &h.copied})
    if (l->size() > kHistoryKept) l->erase(l->begin(), l->end() - kHistoryKept);
  if (h.over.size() > kHistoryKept) h.over.erase(h.over.begin(), h.over.end() - kHistoryKept);
  nlohmann::json over = nlohmann::json::array();
  for (const auto& [text, on] : h.over) over.push_back({text, on});
  nlohmann::json j = {{"generation", generation}, {"changed", h.changed}, {"through", h.through},
                      {"copied", h.copied}, {"over", std::move(over)}};
  return State::set(c, u, history_key(slot), j.dump(), en);
}

// The service took `received` into the slot, sent on `base` (after what the sender's row says
// the slot held there before).
Status note_taken(db::Connection& c, const std::string& u, const std::string& slot,
                  const std::string& received, std::optional<std::string> base,
                  const Held& held, bool en) {
  auto generation = TRY(State::get(c, u, State::kServiceGenerationKey, en));
  if (!generation) return {};
  SlotHistory h = TRY(history_of(c, u, slot, *generation, en));
  if (base && base->starts_with(exchange::kStaleMark)) base->erase(0, exchange::kStaleMark.size());
  if (!base || *base != received) h.changed.push_back(received);
  for (const Digests* l : {&held.earlier, &held.typed_over})
    if (*l)
      for (const auto& d : **l) h.through.push_back(d);
  if (base) h.through.push_back(*base);
  h.through.push_back(received);
  if (base && *base != received) h.over.emplace_back(received, *base);
  return keep_history(c, u, slot, *generation, h, en);
}

// The service kept `received` as a conflict copy beside the slot's text.
Status note_copied(db::Connection& c, const std::string& u, const std::string& slot,
                   const std::string& received, bool en) {
  auto generation = TRY(State::get(c, u, State::kServiceGenerationKey, en));
  if (!generation) return {};
  SlotHistory h = TRY(history_of(c, u, slot, *generation, en));
  if (has(h.copied, received)) return {};
  h.copied.push_back(received);
  return keep_history(c, u, slot, *generation, h, en);
}

// This store's text of a slot, by its digest; none when it holds none there.
Result<std::optional<std::string>> digest_in_slot(db::Connection& c, const std::string& u,
                                                  std::string_view slot, bool en) {
  if (slot.starts_with("n:")) {
    auto n = TRY(Repo::find_note(c, u, std::string(slot.substr(2)), en));
    if (!n) return std::optional<std::string>();
    auto k = TRY(helpers::FieldCipher::for_user(u));
    return std::optional<std::string>(exchange::stored_note_digest(k, n->title, n->content));
  }
  const size_t at = slot.rfind(':');
  if (!slot.starts_with("c:") || at == std::string_view::npos || at < 3) return std::optional<std::string>();
  int64_t version = 0;
  for (char ch : slot.substr(at + 1)) {
    if (ch < '0' || ch > '9' || version > 1000000) return std::optional<std::string>();
    version = version * 10 + (ch - '0');
  }
  return exchange::stored_version_digest(c, u, std::string(slot.substr(2, at - 2)), version, en);
}

// A new chapter beside `chapter_id` holding `texts` in their versions.
// The copy's title, or none when the chapter is not stored (or there is nothing to copy).
Result<std::optional<std::string>> copy_chapter_titled(db::Connection& c,
                                                       const helpers::FieldCipher& k,
                                                       const std::string& u,
                                                       const std::string& chapter_id,
                                                       const std::vector<CopiedText>& texts,
                                                       bool en, MadeCopies* made = nullptr) {
  auto place = TRY(Repo::chapter_place(c, u, chapter_id, en));
  if (!place || texts.empty()) return std::optional<std::string>();
  auto original = exchange::clear_or_none(k, place->title);
  int64_t written = 0;
  for (const auto& t : texts) written = std::max(written, t.written);
  std::string title = TRY(copy_title(c, u, Beside::Chapters, place->book_id,
                                     original ? *original : std::string(), written, en));
  std::string copy_id = helpers::new_uuid();
  if (!TRY(domains::chapter::ChapterRepository::insert_synced_chapter(
          c, copy_id, place->book_id, u, TRY(k.encrypt(title)), helpers::hash_name(title),
          texts.front().words, place->last_order + 1, helpers::now_unix(), en)))
    return std::optional<std::string>();
  if (made) {
    made->chapters.push_back(copy_id);
    made->told.push_back({"chapter", original ? *original : std::string(), title});
  }
  for (const auto& t : texts) {
    const std::string content_id = helpers::new_uuid();
    if (!TRY(domains::chapter_content::ChapterContentRepository::insert_synced_content(
            c, content_id, copy_id, u, t.version, t.text, t.words, t.time_on_it, t.written, en)))
      return std::optional<std::string>();
    if (made) made->chapter_contents.push_back(content_id);
  }
  return std::optional<std::string>(std::move(title));
}


// A new note beside the stored one, holding the losing title (clear) and text (encrypted).
// The copy's title, or none when it was not written.
Result<std::optional<std::string>> copy_note(db::Connection& c, const helpers::FieldCipher& k,
                                             const std::string& u, const std::string& owner_type,
                                             const std::string& owner_id, const Opt& title,
                                             const Opt& content, const Opt& tags, int64_t written,
                                             bool en, MadeCopies* made = nullptr) {
  std::string copy = TRY(copy_title(c, u, Beside::Notes, owner_id,
                                    title ? *title : std::string(), written, en));
  const std::string id = helpers::new_uuid();
  if (!TRY(domains::note::NoteRepository::insert_note_for_sync(c, id, owner_type, owner_id, u,
                                                             TRY(k.encrypt(copy)), helpers::hash_name(copy),
                                                             content, tags, written, en)))
    return std::optional<std::string>();
  if (made) {
    made->notes.push_back(id);
    made->told.push_back({"note", title ? *title : std::string(), copy});
  }
  return std::optional<std::string>(std::move(copy));
}

// A machine's store records what it exchanged (it holds the data generation of its bases); the
// service's records nothing of the kind: its rows' bases are those their senders typed on.
Result<bool> store_records_bases(db::Connection& c, const std::string& u, bool en) {
  namespace State = domains::sync_state::SyncStateRepository;
  return TRY(State::get(c, u, State::kBasesGenerationKey, en)).has_value();
}

// Not held by the machine that deleted its row, and not since exchanged as it is (the side that
// exchanged it already kept it when the deletion reached the service). For a record that does not
// name the texts it held (an older release's), a machine's text changed since its last exchange or
// never exchanged never reached the deleting machine, whatever the times say; on the service,
// whose bases are their senders', a text written after the latest the deleter held. An empty text
// holds nothing to keep.
bool unseen_by_deleter(const Seen& seen, const std::optional<std::string>& stored,
                       const std::string& digest, const std::optional<std::string>& base,
                       int64_t last_update, bool held, bool records_bases) {
  if (!stored || (base && *base == digest)) return false;
  if (seen.texts) return !held;
  return records_bases || last_update > seen.at;
}

// The drafts of a chapter's versions, typed here and never sent: no other machine saw one, unless
// it is a text the deleting machine `held` (by version and digest). Each goes in `kept` in place
// of the version's stored text where it was typed on that text (or the version keeps none there);
// one typed on another text that is kept too goes in `beside`, a second copy.
template <class Held>
Status add_drafts(db::Connection& c, const helpers::FieldCipher& k, const std::string& u,
                  const std::string& chapter_id, const std::vector<Repo::StoredContent>& stored,
                  Held&& held, std::vector<CopiedText>& kept, std::vector<CopiedText>& beside,
                  bool en) {
  for (auto& d : TRY(domains::chapter_content::ChapterDraftRepository::chapter_drafts(c, u, chapter_id, en))) {
    auto clear = k.decrypt(d.content);
    Opt text = d.content;  // one that does not decrypt is carried over as it is stored
    std::string digest;
    if (clear) {
      const auto doc = nlohmann::json::parse(*clear, nullptr, false);
      const std::string form = doc.is_discarded() ? *clear : exchange::stored_form(doc);
      if (form.empty()) continue;
      digest = exchange::content_digest(form);
      text = TRY(k.encrypt(form));
    }
    const auto in_store = std::find_if(stored.begin(), stored.end(),
                                       [&](const auto& v) { return v.version == d.version; });
    std::optional<std::string> stored_digest;
    if (in_store != stored.end()) stored_digest = exchange::stored_content_digest(k, in_store->content);
    if (clear && (stored_digest == digest || held(d.version, digest))) continue;
    CopiedText copied{d.version, std::move(text), in_store != stored.end() ? in_store->words_count : 0,
                      in_store != stored.end() ? in_store->time_on_it : 0, d.last_update};
    auto same = std::find_if(kept.begin(), kept.end(), [&](const CopiedText& t) { return t.version == d.version; });
    if (same == kept.end()) kept.push_back(std::move(copied));
    else if (d.typed_on && d.typed_on == stored_digest) *same = std::move(copied);
    else beside.push_back(std::move(copied));
  }
  return {};
}

}  // namespace

nlohmann::json made_copies_json(const MadeCopies& made) {
  nlohmann::json told = nlohmann::json::array();
  for (const auto& t : made.told) told.push_back({{"kind", t.kind}, {"name", t.name}, {"copy", t.copy}});
  return {{"copies", {{"chapters", made.chapters}, {"chapterContents", made.chapter_contents}, {"notes", made.notes}}},
          {"told", std::move(told)}};
}

void ChapterCopies::add(const std::string& chapter_id, CopiedText text) {
  by_chapter_[chapter_id].push_back(std::move(text));
}

Result<bool> ChapterCopies::make(db::Connection& c, const helpers::FieldCipher& k,
                                 const std::string& u, bool en) {
  auto pending = std::move(by_chapter_);
  by_chapter_.clear();
  for (auto& [chapter_id, texts] : pending) {
    std::sort(texts.begin(), texts.end(),
              [](const CopiedText& a, const CopiedText& b) { return a.version < b.version; });
    if (!TRY(copy_chapter_titled(c, k, u, chapter_id, texts, en, made_))) return false;
  }
  return true;
}

Result<std::optional<std::string>> keep_stored_text_as_copy(
    db::Connection& c, const std::string& u, const std::string& chapter_id, int64_t version,
    const std::optional<nlohmann::json>& read, bool en) {
  return db::in_savepoint(c, [&]() -> Result<std::optional<std::string>> {
    auto stored = TRY(Repo::find_content(c, u, "", chapter_id, version, en));
    if (!stored && !read) return std::optional<std::string>();
    auto k = TRY(helpers::FieldCipher::for_user(u));
    CopiedText text{version, {}, 0, 0, helpers::now_unix()};
    std::string digest;
    if (read) {
      // The text the window read: this store may not hold it yet.
      const std::string clear = exchange::stored_form(*read);
      if (!clear.empty()) text.text = TRY(k.encrypt(clear));
      if (stored) {
        text.words = stored->words_count;
        text.time_on_it = stored->time_on_it;
      }
      digest = exchange::content_digest(clear);
    } else {
      text = {stored->version, stored->content, stored->words_count, stored->time_on_it,
              stored->last_update};
      digest = exchange::stored_content_digest(k, stored->content);
    }
    auto title = TRY(copy_chapter_titled(c, k, u, chapter_id, {text}, en));
    // The text is kept: the draft now stands on it, so bringing it back again copies nothing more.
    if (title)
      TRY(domains::chapter_content::ChapterDraftRepository::set_typed_on(c, u, chapter_id, version,
                                                                       digest, en));
    return title;
  });
}

Result<bool> write_received_content(db::Connection& c, const helpers::FieldCipher& k,
                                    const std::string& u,
                                    const exchange::BookChapterContentTable& r,
                                    const TextBases& bases, ChapterCopies& copies, bool en) {
  Opt clear;
  if (r.content) clear = r.content->text;
  Opt text;
  if (clear) text = TRY(k.encrypt(*clear));
  const std::string received = exchange::content_digest(clear);
  const int64_t words = r.words_count.value_or(0), time = r.time_on_it.value_or(0);
  const bool record = bases.from == TextBases::From::Stored;
  const std::string slot = deletions::chapter_slot(r.chapter_id, r.version);
  std::optional<std::string> sent_on = base_of(bases, r.content_id, std::nullopt);
  auto recorded = [&]() -> Result<bool> {
    if (record)
      TRY(exchange::record_base(c, u, exchange::TextKind::ChapterVersion, r.content_id, received,
                                en));
    if (bases.from == TextBases::From::Given) TRY(note_taken(c, u, slot, received, sent_on, {r.earlier_bases, r.typed_over}, en));
    return true;
  };
  auto stored = TRY(Repo::find_content(c, u, r.content_id, r.chapter_id, r.version, en));
  if (!stored) {
    if (!TRY(domains::chapter_content::ChapterContentRepository::insert_synced_content(
            c, r.content_id, r.chapter_id, u, r.version, text, words, time, r.last_update, en)))
      return false;
    return recorded();
  }
  const bool same_id = stored->content_id == r.content_id;
  auto take = [&]() -> Result<bool> {
    return Repo::replace_content(c, u, stored->content_id, r.content_id, r.chapter_id, r.version,
                                 text, words, time, r.last_update, en);
  };
  Outcome outcome = Outcome::Same;
  std::string here;
  if (bases.from != TextBases::From::None) {
    here = exchange::stored_content_digest(k, stored->content);
    auto base = base_of(bases, r.content_id, stored->sync_base);
    if (bases.from == TextBases::From::Given) base = TRY(base_against_taken(c, u, slot, here, received, base, {r.earlier_bases, r.typed_over}, en));
    outcome = meet(here, stored->last_update, received, r.last_update, base,
                   bases.from == TextBases::From::Given);
  }
  switch (outcome) {
    case Outcome::Same:
      // Equal texts (or no base to tell): the later row, the greater id on a tie, as before.
      if (same_id) {
        if (!TRY(Repo::update_content_by_id(c, u, r.content_id, r.chapter_id, r.version, text,
                                            words, time, r.last_update, en)))
          return false;
      } else if (!TRY(Repo::update_content_by_version(c, u, r.content_id, r.chapter_id, r.version,
                                                      text, words, time, r.last_update, en))) {
        return false;
      }
      if (record && !same_id && here == received)
        TRY(exchange::record_base(c, u, exchange::TextKind::ChapterVersion, stored->content_id,
                                  received, en));
      return recorded();
    case Outcome::KeepStored:
      return true;
    case Outcome::TakeReceived:
      if (!TRY(take())) return false;
      return recorded();
    case Outcome::ConflictTakeReceived:
      copies.add(r.chapter_id, {r.version, stored->content, stored->words_count, stored->time_on_it,
                                stored->last_update});
      if (!TRY(take())) return false;
      return recorded();
    case Outcome::ConflictKeepStored:
      copies.add(r.chapter_id, {r.version, text, words, time, r.last_update});
      if (bases.made) bases.made->chapter_contents.push_back(stored->content_id);
      if (bases.from == TextBases::From::Given) TRY(note_copied(c, u, slot, received, en));
      // This store now holds the other side's text as a copy: what it saw there is the base.
      if (record)
        TRY(exchange::record_base(c, u, exchange::TextKind::ChapterVersion, stored->content_id,
                                  received, en));
      return true;
  }
  return false;
}

Result<bool> write_received_note(db::Connection& c, const helpers::FieldCipher& k,
                                 const std::string& u, const exchange::NoteTable& r,
                                 const std::string& owner_type, const std::string& owner_id,
                                 const TextBases& bases, bool en) {
  auto title = TRY(k.encrypt(r.title));
  Opt content, tags;
  if (r.content) content = TRY(k.encrypt(*r.content));
  if (r.tags) tags = TRY(k.encrypt(*r.tags));
  const std::string received = exchange::note_digest(r.title, r.content);
  const bool record = bases.from == TextBases::From::Stored;
  const std::string slot = deletions::note_slot(r.note_id);
  std::optional<std::string> sent_on = base_of(bases, r.note_id, std::nullopt);
  auto recorded = [&]() -> Result<bool> {
    if (record) TRY(exchange::record_base(c, u, exchange::TextKind::Note, r.note_id, received, en));
    if (bases.from == TextBases::From::Given) TRY(note_taken(c, u, slot, received, sent_on, {r.earlier_bases, r.typed_over}, en));
    return true;
  };
  auto stored = TRY(Repo::find_note(c, u, r.note_id, en));
  if (!stored) {
    if (!TRY(domains::note::NoteRepository::insert_note_for_sync(c, r.note_id, owner_type, owner_id, u,
                                                        title, r.title_hash, content, tags,
                                                        r.last_update, en)))
      return false;
    return recorded();
  }
  auto take = [&]() {
    return Repo::replace_note(c, u, r.note_id, owner_type, owner_id, title, r.title_hash, content,
                              tags, r.last_update, en);
  };
  if (bases.from == TextBases::From::None) {
    TRY(Repo::update_received_note(c, u, r.note_id, owner_type, owner_id, title, r.title_hash,
                                   content, tags, r.last_update, en));
    return true;
  }
  const std::string here = exchange::stored_note_digest(k, stored->title, stored->content);
  auto base = base_of(bases, r.note_id, stored->sync_base);
  if (bases.from == TextBases::From::Given) base = TRY(base_against_taken(c, u, slot, here, received, base, {r.earlier_bases, r.typed_over}, en));
  const Outcome outcome = meet(here, stored->last_update, received, r.last_update, base,
                   bases.from == TextBases::From::Given);
  switch (outcome) {
    case Outcome::Same:
      // The text agrees; the owner and tags follow the later row, as before.
      TRY(Repo::update_received_note(c, u, r.note_id, owner_type, owner_id, title, r.title_hash,
                                     content, tags, r.last_update, en));
      return recorded();
    case Outcome::KeepStored:
      return true;
    case Outcome::TakeReceived:
      if (!TRY(take())) return false;
      return recorded();
    case Outcome::ConflictTakeReceived:
    case Outcome::ConflictKeepStored: {
      const bool take_received = outcome == Outcome::ConflictTakeReceived;
      // The losing title and text, under a title of its own, beside the winner.
      auto lost_title = take_received ? exchange::clear_or_none(k, stored->title) : Opt(r.title);
      const Opt& lost_content = take_received ? stored->content : content;
      const Opt& lost_tags = take_received ? stored->tags : tags;
      int64_t written = take_received ? stored->last_update : r.last_update;
      if (!TRY(copy_note(c, k, u, stored->owner_type, stored->owner_id, lost_title, lost_content,
                         lost_tags, written, en, bases.made)))
        return false;
      if (!take_received && bases.made) bases.made->notes.push_back(r.note_id);
      if (!take_received && bases.from == TextBases::From::Given)
        TRY(note_copied(c, u, slot, received, en));
      if (take_received && !TRY(take())) return false;
      if (take_received) return recorded();
      if (record)
        TRY(exchange::record_base(c, u, exchange::TextKind::Note, r.note_id, received, en));
      return true;
    }
  }
  return false;
}

namespace {

bool seen_by_writer(const std::string& here, const TypedOn& on) {
  return here == on.typed_on || (on.typed_over && has(*on.typed_over, here));
}

}  // namespace

Result<bool> meet_online_version(db::Connection& c, const std::string& u,
                                 const std::string& chapter_id, int64_t version,
                                 const std::string& received, const TypedOn& on, MadeCopies& made,
                                 bool en) {
  const std::string slot = deletions::chapter_slot(chapter_id, version);
  auto stored = TRY(Repo::find_content(c, u, "", chapter_id, version, en));
  if (stored) {
    auto k = TRY(helpers::FieldCipher::for_user(u));
    const std::string here = exchange::stored_content_digest(k, stored->content);
    // An empty text holds nothing to keep.
    if (here != received && !seen_by_writer(here, on) && exchange::clear_or_none(k, stored->content) &&
        !TRY(copy_chapter_titled(c, k, u, chapter_id,
                          {{version, stored->content, stored->words_count, stored->time_on_it,
                            stored->last_update}},
                          en, &made)))
      return false;
  }
  TRY(note_taken(c, u, slot, received, on.typed_on, {std::nullopt, on.typed_over}, en));
  return true;
}

Result<bool> meet_online_note(db::Connection& c, const std::string& u, const std::string& note_id,
                              const std::string& received, const TypedOn& on, MadeCopies& made,
                              bool en) {
  const std::string slot = deletions::note_slot(note_id);
  auto stored = TRY(Repo::find_note(c, u, note_id, en));
  if (stored) {
    auto k = TRY(helpers::FieldCipher::for_user(u));
    const std::string here = exchange::stored_note_digest(k, stored->title, stored->content);
    if (here != received && !seen_by_writer(here, on) &&
        !TRY(copy_note(c, k, u, stored->owner_type, stored->owner_id,
                       exchange::clear_or_none(k, stored->title), stored->content, stored->tags,
                       stored->last_update, en, &made)))
      return false;
  }
  TRY(note_taken(c, u, slot, received, on.typed_on, {std::nullopt, on.typed_over}, en));
  return true;
}

Result<SeenThroughBases> seen_through_bases(db::Connection& c, const std::string& u,
                                           const std::string& table_name,
                                           const deletions::SeenBases& bases, bool put_back, bool en) {
  SeenThroughBases out;
  auto generation = TRY(State::get(c, u, State::kServiceGenerationKey, en));
  if (!generation) return out;
  for (const auto& entry : bases.texts) {
    const size_t eq = entry.rfind('=');
    if (eq == std::string::npos) continue;
    const std::string slot = entry.substr(0, eq), base = entry.substr(eq + 1);
    // A chapter's record names its texts by version; a note's and a book's by digest alone.
    auto named = [&](const std::string& digest) {
      return table_name == "book_chapters" ? slot.substr(slot.rfind(':') + 1) + ":" + digest : digest;
    };
    const SlotHistory h = TRY(history_of(c, u, slot, *generation, en));
    // The texts the base was typed over, and those before them (each one once: bounded by the record).
    std::vector<std::string> seen{base};
    for (size_t at = 0; at < seen.size(); ++at)
      for (const auto& [text, on] : h.over)
        if (text == seen[at] && !has(seen, on)) seen.push_back(on);
    for (size_t i = 1; i < seen.size(); ++i) out.typed_over.push_back(named(seen[i]));
    if (!put_back || bases.generation != *generation) continue;
    auto here = TRY(digest_in_slot(c, u, slot, en));
    if (!here || *here == base || has(seen, *here)) continue;
    if (h.through.size() >= kHistoryKept || has(h.through, base)) continue;
    out.before_copy.push_back(named(*here));
  }
  return out;
}

Result<std::vector<ToldCopy>> keep_rewritten_chapter(db::Connection& c, const std::string& u,
                                                     const std::string& chapter_id, const Seen& seen,
                                                     bool en) {
  auto k = TRY(helpers::FieldCipher::for_user(u));
  const bool records_bases = TRY(store_records_bases(c, u, en));
  std::vector<CopiedText> kept, beside;
  const auto stored = TRY(Repo::chapter_contents(c, u, chapter_id, en));
  for (const auto& v : stored) {
    const std::string digest = exchange::stored_content_digest(k, v.content);
    const bool held = seen.texts && deletions::held_version(*seen.texts, v.version, digest);
    if (unseen_by_deleter(seen, v.content, digest, v.sync_base, v.last_update, held, records_bases))
      kept.push_back({v.version, v.content, v.words_count, v.time_on_it, v.last_update});
  }
  auto held = [&](int64_t version, const std::string& digest) {
    return seen.texts && deletions::held_version(*seen.texts, version, digest);
  };
  TRY(add_drafts(c, k, u, chapter_id, stored, held, kept, beside, en));
  std::vector<ToldCopy> told;
  if (kept.empty()) return told;
  auto place = TRY(Repo::chapter_place(c, u, chapter_id, en));
  if (!place) return told;
  const std::string original = exchange::clear_or_none(k, place->title).value_or("");
  // Each copy told of by its own title.
  for (const auto* texts : {&kept, &beside}) {
    if (texts->empty()) continue;
    auto copy = TRY(copy_chapter_titled(c, k, u, chapter_id, *texts, en));
    if (copy) told.push_back({"chapter", original, std::move(*copy)});
  }
  return told;
}

Result<std::vector<ToldCopy>> keep_rewritten_note(db::Connection& c, const std::string& u,
                                                  const std::string& note_id, const Seen& seen,
                                                  bool en) {
  auto k = TRY(helpers::FieldCipher::for_user(u));
  auto n = TRY(Repo::find_note(c, u, note_id, en));
  std::vector<ToldCopy> told;
  if (!n) return told;
  const std::string digest = exchange::stored_note_digest(k, n->title, n->content);
  const bool held = seen.texts && deletions::held_note(*seen.texts, digest);
  // A note always holds its title.
  if (!unseen_by_deleter(seen, n->title, digest, n->sync_base, n->last_update, held,
                         TRY(store_records_bases(c, u, en))))
    return told;
  auto title = exchange::clear_or_none(k, n->title);
  auto copy = TRY(copy_note(c, k, u, n->owner_type, n->owner_id, title, n->content, n->tags,
                            n->last_update, en));
  if (copy) told.push_back({"note", title.value_or(""), std::move(*copy)});
  return told;
}

Result<std::vector<ToldCopy>> keep_rewritten_book(db::Connection& c, const std::string& u,
                                                  const std::string& book_id, const Seen& seen,
                                                  bool en) {
  namespace Chapters = domains::chapter::ChapterRepository;
  namespace Notes = domains::note::NoteRepository;
  auto k = TRY(helpers::FieldCipher::for_user(u));
  // A machine's store records what it exchanged (it holds the data generation of its bases); the
  // service's records nothing of the kind: its rows' bases are those their senders typed on, so a
  // text another machine typed and the deleting machine received differs from its base there too.
  // On a machine, a text changed since it was last exchanged, or never exchanged (a copy made
  // here, a chapter written here), never reached the deleting machine; on the service, a text is
  // unseen when the deleting machine held no text of that digest (for an older machine's record,
  // when it changed since it was sent, or was written after the deletion).
  const bool records_bases = TRY(store_records_bases(c, u, en));
  auto unseen = [&](const Opt& stored, const std::string& digest, const Opt& base, int64_t time) {
    if (!stored) return false;
    // A text of a digest the deleting machine held is one it saw, whatever the bases say (a
    // restore leaves them stale).
    if (seen.texts && deletions::held_note(*seen.texts, digest)) return false;
    if (records_bases) return !base || *base != digest;
    if (seen.texts) return true;
    return base ? *base != digest : time > seen.at;
  };
  struct Kept {
    domains::chapter::ChapterRow chapter;
    std::vector<CopiedText> texts;
  };
  std::vector<Kept> chapters;
  auto held = [&](int64_t, const std::string& digest) {
    return seen.texts && deletions::held_note(*seen.texts, digest);
  };
  for (auto& ch : TRY(Chapters::get_chapters(c, u, book_id, en))) {
    Kept kept{std::move(ch), {}};
    Kept beside{kept.chapter, {}};
    const auto stored = TRY(Repo::chapter_contents(c, u, kept.chapter.chapter_id, en));
    for (const auto& v : stored)
      if (unseen(v.content, exchange::stored_content_digest(k, v.content), v.sync_base,
                 v.last_update))
        kept.texts.push_back({v.version, v.content, v.words_count, v.time_on_it, v.last_update});
    TRY(add_drafts(c, k, u, kept.chapter.chapter_id, stored, held, kept.texts, beside.texts, en));
    if (!kept.texts.empty()) chapters.push_back(std::move(kept));
    if (!beside.texts.empty()) chapters.push_back(std::move(beside));
  }
  std::vector<std::pair<std::string, Repo::StoredNote>> notes;
  for (const auto& n : TRY(Notes::get_notes_by_owner(c, u, "book", book_id, en))) {
    auto stored = TRY(Repo::find_note(c, u, n.note_id, en));
    if (stored &&
        unseen(stored->title, exchange::stored_note_digest(k, stored->title, stored->content),
               stored->sync_base, stored->last_update))
      notes.emplace_back(n.note_id, std::move(*stored));
  }
  if (chapters.empty() && notes.empty()) return std::vector<ToldCopy>();

  // A book of its own beside the deleted one, holding only those texts.
  const auto book = TRY(domains::book::BookService::get_book(c, u, book_id, en));
  const int64_t now = helpers::now_unix();
  const std::string title = TRY(copy_title(c, u, Beside::Books, book_id, book.title, now, en));
  const std::string copy = TRY(domains::book::BookService::create_book(
      c, u, title, book.sub_title, book.summary, 0, std::nullopt, book.desired_word_count, en));
  for (const auto& kept : chapters) {
    const std::string chapter_id = helpers::new_uuid();
    auto clear = exchange::clear_or_none(k, kept.chapter.title).value_or("");
    if (!TRY(Chapters::insert_synced_chapter(c, chapter_id, copy, u, kept.chapter.title,
                                             helpers::hash_name(clear), kept.texts.front().words,
                                             kept.chapter.chapter_order, now, en)))
      return std::vector<ToldCopy>();
    for (const auto& t : kept.texts)
      if (!TRY(domains::chapter_content::ChapterContentRepository::insert_synced_content(
              c, helpers::new_uuid(), chapter_id, u, t.version, t.text, t.words, t.time_on_it,
              t.written, en)))
        return std::vector<ToldCopy>();
  }
  for (const auto& [id, n] : notes) {
    auto clear = exchange::clear_or_none(k, n.title).value_or("");
    if (!TRY(Notes::insert_note_for_sync(c, helpers::new_uuid(), "book", copy, u, n.title,
                                         helpers::hash_name(clear), n.content, n.tags,
                                         n.last_update, en)))
      return std::vector<ToldCopy>();
  }
  // On a machine the deleted book was kept on the service too: its copy goes there as well.
  if (records_bases) TRY(tombstone::note_copy_to_send(c, u, copy, en));
  return std::vector<ToldCopy>{{"book", book.title, title}};
}

Result<bool> record_exchanged_texts(db::Connection& c, const std::string& u,
                                    const ExchangedTexts& texts, bool en) {
  auto k = TRY(helpers::FieldCipher::for_user(u));
  auto snapshot = TRY(db::Savepoint::begin(c));
  for (const auto& t : texts.contents) {
    auto stored = TRY(Repo::find_content(c, u, t.id, "", -1, en));
    // Only a text still as it was exchanged: one typed since stays changed.
    if (stored && stored->content_id == t.id &&
        exchange::stored_content_digest(k, stored->content) == t.digest)
      TRY(exchange::record_base(c, u, exchange::TextKind::ChapterVersion, t.id, t.digest, en));
  }
  for (const auto& t : texts.notes) {
    auto stored = TRY(Repo::find_note(c, u, t.id, en));
    if (stored && exchange::stored_note_digest(k, stored->title, stored->content) == t.digest)
      TRY(exchange::record_base(c, u, exchange::TextKind::Note, t.id, t.digest, en));
  }
  TRY(snapshot.commit());
  return true;
}

}  // namespace pennox::sync::apply
