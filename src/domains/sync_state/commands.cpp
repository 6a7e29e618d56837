/*
 * Keeps each user's exchange state as key and value entries in the user's own store.
 * load_clock_offset puts the kept offset into the time base when a store is opened; around an
 * exchange, get_sync_state reads the state, get_pending_tombstones numbers a batch of deletion
 * records, and set_sync_state stores what came back and confirms that batch. The clock offset
 * lives both in the store and in the time base, so code that changes one has to keep the other in
 * step.
 */
#include "domains/sync_state/commands.h"

#include <cstdlib>
#include <limits>

#include "exchange/text_bases.h"
#include "domains/sync_state/repo.h"
#include "deletions/repo.h"
#include "frame/user_db.h"
#include "helpers/time_util.h"

namespace pennox::domains::sync_state {

namespace {

namespace Repo = SyncStateRepository;

constexpr std::string_view kOffset = "clock_offset";
constexpr std::string_view kGeneration = Repo::kGenerationKey;
constexpr std::string_view kBooksCursor = "books_cursor";
constexpr std::string_view kSeriesCursor = "series_cursor";
constexpr std::string_view kSentBatch = "sent_batch";
constexpr std::string_view kBasesGeneration = Repo::kBasesGenerationKey;

// An offset measured again within this of the kept one is the same: a second either way is the
// measure's own grain.
constexpr int64_t kOffsetGrain = 2;

// Numbers are kept as decimal text, the form Repo::get_int reads back.
Status set_int(db::Connection& c, const std::string& user, std::string_view key, int64_t v, bool en) {
  return Repo::set(c, user, key, std::to_string(v), en);
}

Status take_offset(UserDb& u, int64_t offset) {
  auto stored = TRY(Repo::get(u.conn, u.user_id, kOffset, u.is_english));
  const int64_t kept = stored ? TRY(Repo::get_int(u.conn, u.user_id, kOffset, 0, u.is_english)) : 0;
  // With 100 kept, 99 and 101 count as the same, so 100 is put in force again and nothing is
  // written; 98 or 102 replaces it. The test on stored lets a first measure of 0 or 1 be saved,
  // though it lies within the grain of the default 0.
  if (stored && std::llabs(offset - kept) < kOffsetGrain) {
    helpers::set_clock_offset(kept);
    return {};
  }
  // Must come before now_unix below, so that future stamps are judged by the corrected clock and
  // not by the old one.
  helpers::set_clock_offset(offset);
  TRY(set_int(u.conn, u.user_id, kOffset, offset, u.is_english));
  const int64_t now = helpers::now_unix();
  return Repo::clamp_future_times(u.conn, now + helpers::kFutureMargin, now, u.is_english);
}

}  // namespace

// The bases were recorded in the generation last handed over (before there was one, in the
// generation kept for the deletion records); another one makes them all stale.
Status take_bases_generation(db::Connection& c, const std::string& user_id,
                             const std::string& generation, bool en) {
  auto recorded = TRY(Repo::bases_generation(c, user_id, en));
  if (recorded && *recorded == generation) return {};
  // Marking the bases and keeping the new generation belong together: if only the generation were
  // kept, the next call would return at the comparison above and the old bases would never be
  // marked.
  auto snapshot = TRY(db::Savepoint::begin(c));
  // With no generation recorded there is nothing to compare against, so nothing is marked and the
  // given one becomes the reference.
  if (recorded) TRY(exchange::mark_bases_stale(c, user_id, en));
  TRY(Repo::set(c, user_id, kBasesGeneration, generation, en));
  return snapshot.commit();
}

// Numbers never stored read as 0, while a missing generation stays absent. The sent batch is not
// part of the answer.
Result<SyncState> get_sync_state(frame::DbState& db, frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) -> Result<SyncState> {
    SyncState s;
    s.clock_offset = TRY(Repo::get_int(u.conn, u.user_id, kOffset, 0, u.is_english));
    s.generation = TRY(Repo::get(u.conn, u.user_id, kGeneration, u.is_english));
    s.books_cursor = TRY(Repo::get_int(u.conn, u.user_id, kBooksCursor, 0, u.is_english));
    s.series_cursor = TRY(Repo::get_int(u.conn, u.user_id, kSeriesCursor, 0, u.is_english));
    return s;
  });
}

Result<bool> set_sync_state(SetSyncStateData d, frame::DbState& db, frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) -> Result<bool> {
    if (d.clock_offset) TRY(take_offset(u, *d.clock_offset));
    // Must come before the generation is set: while no bases generation is kept, the comparison
    // falls back on that key, and writing it first would make the new value look already recorded
    // and skip the marking.
    if (d.bases_generation)
      TRY(take_bases_generation(u.conn, u.user_id, *d.bases_generation, u.is_english));
    if (d.generation) TRY(Repo::set(u.conn, u.user_id, kGeneration, *d.generation, u.is_english));
    if (d.books_cursor) TRY(set_int(u.conn, u.user_id, kBooksCursor, *d.books_cursor, u.is_english));
    if (d.series_cursor) TRY(set_int(u.conn, u.user_id, kSeriesCursor, *d.series_cursor, u.is_english));
    if (d.sent_batch) {
      const int64_t sent = TRY(Repo::get_int(u.conn, u.user_id, kSentBatch, 0, u.is_english));
      // The confirmed batch only moves up: with 7 kept, a late confirmation of 5 is ignored, so
      // records already sent do not become pending again.
      if (*d.sent_batch > sent) TRY(set_int(u.conn, u.user_id, kSentBatch, *d.sent_batch, u.is_english));
    }
    return true;
  });
}

Result<PendingTombstones> get_pending_tombstones(bool all, frame::DbState& db,
                                                 frame::SessionState& session) {
  namespace Tomb = deletions::TombstoneRepository;
  return with_user_db(session, db, [&](UserDb& u) -> Result<PendingTombstones> {
    // On this side a record's removed_time is the batch of the exchange that first sent it (0:
    // never sent); batches up to sent_batch are on the service.
    const int64_t sent = TRY(Repo::get_int(u.conn, u.user_id, kSentBatch, 0, u.is_english));
    PendingTombstones out;
    // With 4 confirmed this is batch 5, and it stays 5 on each call until set_sync_state confirms
    // it, so an exchange that failed is offered again.
    out.batch = sent + 1;
    // Has to precede the listing, which picks records by batch: one never sent still holds 0 and
    // would not count as later than the confirmed batch.
    TRY(Tomb::stamp_received(u.conn, u.user_id, out.batch, u.is_english));
    auto items = all ? TRY(Tomb::list_deletions_since(u.conn, u.user_id,
                                                      std::numeric_limits<int64_t>::min(), u.is_english))
                     : TRY(Tomb::list_received_since(u.conn, u.user_id, sent, u.is_english));
    out.tombstones.reserve(items.size());
    for (auto& i : items)
      out.tombstones.push_back({std::move(i.table_name), std::move(i.entity_id), std::move(i.book_id), i.deleted_at, i.seen_at, std::move(i.seen_texts), std::move(i.seen_bases)});
    return out;
  });
}

Status load_clock_offset(db::Connection& c, const std::string& user_id, bool en) {
  helpers::TimeBase* b = helpers::current_time_base();
  // Without a time base in scope there is nothing to load into, which counts as success.
  if (!b) return {};
  // Reset before the store is read, so that even a failed read can't leave the previous author's
  // offset in force.
  b->learnt.store(false);
  b->offset.store(0);
  b->last.store(0);
  // Tests for presence, not for a value other than 0: a stored 0 is still handed to
  // set_clock_offset, while a missing one leaves the base unlearnt.
  if (TRY(Repo::get(c, user_id, kOffset, en)))
    helpers::set_clock_offset(TRY(Repo::get_int(c, user_id, kOffset, 0, en)));
  return {};
}

}  // namespace pennox::domains::sync_state
