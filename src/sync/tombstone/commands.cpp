/*
 * Runs the deletion-record commands on the signed-in user's database: with_user_db supplies the
 * connection, user id and language that the repository and service calls need. Reading converts
 * the repository's rows into exchange records; the two apply commands differ only in the side they
 * pass, which decides the table names accepted.
 */
#include "sync/tombstone/commands.h"

#include "deletions/repo.h"
#include "sync/tombstone/service.h"
#include "frame/user_db.h"

namespace pennox::sync::tombstone {

Result<std::vector<deletions::Tombstone>> get_tombstones_since(int64_t since, frame::DbState& db,
                                                    frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) -> Result<std::vector<deletions::Tombstone>> {
    auto items = TRY(deletions::TombstoneRepository::list_deletions_since(u.conn, u.user_id, since, u.is_english));
    std::vector<deletions::Tombstone> out;
    out.reserve(items.size());
    // The rows are local to this call, so their strings are moved out instead of copied; `items`
    // is not used afterwards.
    for (auto& i : items)
      out.push_back({std::move(i.table_name), std::move(i.entity_id), std::move(i.book_id), i.deleted_at, i.seen_at, std::move(i.seen_texts)});
    return out;
  });
}

namespace {
Result<TombstoneService::AppliedDeletions> apply(TombstoneService::Side side, const std::vector<deletions::TombstoneInput>& records,
                             frame::DbState& db, frame::SessionState& session) {
  // The service's result is passed back unchanged, so an error can come back although earlier
  // records of the batch are already committed.
  return with_user_db(session, db, [&](UserDb& u) {
    return TombstoneService::apply_tombstones(u.conn, u.user_id, side, records, u.is_english);
  });
}
}  // namespace

Result<TombstoneService::AppliedDeletions> apply_book_tombstones(std::vector<deletions::TombstoneInput> tombstones,
                                             frame::DbState& db, frame::SessionState& session) {
  return apply(TombstoneService::Side::Book, tombstones, db, session);
}

Result<TombstoneService::AppliedDeletions> apply_series_tombstones(std::vector<deletions::TombstoneInput> tombstones,
                                               frame::DbState& db, frame::SessionState& session) {
  return apply(TombstoneService::Side::Series, tombstones, db, session);
}

}  // namespace pennox::sync::tombstone
