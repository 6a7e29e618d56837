/*
 * Keeps one deletion record per (table_name, entity_id) in removed_items and reads the records
 * back for the sync. Texts and bases become space-separated columns on the way in, through the
 * join functions of seen_texts.h, and lists again on the way out. Two times drive the listings:
 * deleted_at, given by the caller, and removed_time, which recording resets to 0 and
 * stamp_received fills in. New records must therefore be stamped before list_received_since can
 * return them for a bound of 0 or more. A failed statement becomes an internal error in the
 * caller's language.
 */
#include "deletions/repo.h"

#include <algorithm>

#include "helpers/ids.h"
#include "deletions/seen_texts.h"
#include "helpers/messages.h"

namespace pennox::deletions {

namespace {
// On a conflict the stored removal_id, book_id and user_id stay and the new removal_id is dropped.
// The seen columns are replaced even by NULL, and removed_time goes back to 0 so that the next
// stamp picks the record up again.
constexpr std::string_view kRecord =
    "INSERT INTO removed_items (removal_id, table_name, entity_id, book_id, user_id, deleted_at, "
    "seen_at, seen_texts, seen_bases) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) ON "
    "CONFLICT(table_name, entity_id) DO UPDATE SET deleted_at = excluded.deleted_at, seen_at = "
    "excluded.seen_at, seen_texts = excluded.seen_texts, seen_bases = excluded.seen_bases, "
    "removed_time = 0";
// The bound is strict: a record with deleted_at 100 is not listed for a since of 100. The column
// order must match the indexes read in list().
constexpr std::string_view kList =
    "SELECT removal_id, table_name, entity_id, book_id, user_id, deleted_at, seen_at, seen_texts, "
    "seen_bases FROM removed_items WHERE user_id = ?1 AND deleted_at > ?2";
constexpr std::string_view kAnyUnstamped =
    "SELECT EXISTS (SELECT 1 FROM removed_items WHERE user_id = ?1 AND removed_time = 0)";
constexpr std::string_view kStamp =
    "UPDATE removed_items SET removed_time = ?2 WHERE user_id = ?1 AND removed_time = 0";
// Must select the same columns in the same order as kList, since one row reader serves both.
constexpr std::string_view kListReceived =
    "SELECT removal_id, table_name, entity_id, book_id, user_id, deleted_at, seen_at, seen_texts, "
    "seen_bases FROM removed_items WHERE user_id = ?1 AND removed_time > ?2";

constexpr std::string_view kSeenOf =
    "SELECT seen_texts FROM removed_items WHERE user_id = ?1 AND table_name = ?2 AND entity_id = ?3";
constexpr std::string_view kSetSeen =
    "UPDATE removed_items SET seen_texts = ?4 WHERE user_id = ?1 AND table_name = ?2 AND entity_id = ?3";

constexpr std::string_view kRecorded =
    "SELECT 1 FROM removed_items WHERE user_id = ?1 AND table_name = ?2 AND entity_id = ?3";

// The table filter leaves out the book's own record, and the NULL test leaves out records that
// tell nothing of their texts.
constexpr std::string_view kSeenInBook =
    "SELECT seen_texts FROM removed_items WHERE user_id = ?1 AND book_id = ?2 AND table_name IN "
    "('book_chapters', 'notes') AND seen_texts IS NOT NULL";

constexpr Msg kRecordFailed{"Impossible d'enregistrer la suppression.", "Unable to record deletion."};
constexpr Msg kListFailed{"Impossible de récupérer les suppressions.", "Unable to retrieve deletions."};
}  // namespace

std::string new_removal_id() { return helpers::new_uuid(); }

namespace TombstoneRepository {

Result<bool> record_deletion(db::Connection& c, const std::string& removal_id,
                             const std::string& table_name, const std::string& entity_id,
                             const std::optional<std::string>& book_id, const std::string& user_id,
                             int64_t deleted_at, bool en, std::optional<int64_t> seen_at,
                             const std::optional<std::vector<std::string>>& seen_texts,
                             const std::optional<SeenBases>& seen_bases) {
  // The arguments bind to ?1 to ?9 by position. An absent list is stored as NULL and an empty one
  // as "", two states that add_seen_texts treats differently.
  auto n = db::execute(c, kRecord, removal_id, table_name, entity_id, book_id, user_id, deleted_at,
                       seen_at, join_seen_texts(seen_texts), join_seen_bases(seen_bases));
  if (!n) return fail(AppError::internal(kRecordFailed.str(en)));
  return *n > 0;
}

Result<bool> add_seen_texts(db::Connection& c, const std::string& user_id,
                            const std::string& table_name, const std::string& entity_id,
                            const std::vector<std::string>& seen_texts, bool en) {
  // Two levels of optional come back: the outer one is empty when there is no record, the inner
  // one when its column is NULL.
  auto stored = db::query_optional(c, kSeenOf, [](db::Row& r) { return r.opt_text(0); }, user_id,
                                   table_name, entity_id);
  if (!stored) return fail(AppError::internal(kRecordFailed.str(en)));
  // A record that tells nothing of its texts keeps telling nothing.
  if (!*stored || !**stored) return false;
  // The split is empty only for a NULL column, which was ruled out just above, so it can be
  // dereferenced.
  auto merged = *split_seen_texts(**stored);
  // Stored entries keep their place and new ones follow until the limit: "a b" merged with {b, c}
  // gives "a b c".
  for (const auto& t : seen_texts)
    if (merged.size() < kMaxSeenTexts && std::find(merged.begin(), merged.end(), t) == merged.end())
      merged.push_back(t);
  // Leaves removed_time alone, so a record already stamped does not count as newly received
  // because its texts grew.
  auto n = db::execute(c, kSetSeen, user_id, table_name, entity_id, join_seen_texts(merged));
  if (!n) return fail(AppError::internal(kRecordFailed.str(en)));
  return *n > 0;
}

Result<bool> is_recorded(db::Connection& c, const std::string& user_id,
                         const std::string& table_name, const std::string& entity_id, bool en) {
  auto found = db::exists(c, kRecorded, user_id, table_name, entity_id);
  if (!found) return fail(AppError::internal(kListFailed.str(en)));
  return *found;
}

// Flattens the chapter and note records of a book into bare digests, the form a book's record
// uses. Duplicates are not removed here.
Result<std::vector<std::string>> seen_in_book_rows(db::Connection& c, const std::string& user_id,
                                                   const std::string& book_id, bool en) {
  auto rows = db::query_all(c, kSeenInBook, [](db::Row& r) { return r.opt_text(0); }, user_id, book_id);
  if (!rows) return fail(AppError::internal(kListFailed.str(en)));
  std::vector<std::string> out;
  for (const auto& stored : *rows)
    for (auto& t : split_seen_texts(stored).value_or(std::vector<std::string>{})) {
      // The limit covers the whole book and not one record, so the rows left over are dropped
      // without an error.
      if (out.size() >= kMaxSeenTexts) return out;
      // A chapter version's entry is "{version}:{digest}".
      const size_t at = t.find(':');
      // "2:ab12" gives "ab12"; a note's entry has no colon and is moved over whole.
      out.push_back(at == std::string::npos ? std::move(t) : t.substr(at + 1));
    }
  return out;
}

namespace {
// Shared by both listings: `sql` must take the user as ?1 and the exclusive lower bound as ?2.
Result<std::vector<RemovedItem>> list(db::Connection& c, std::string_view sql,
                                      const std::string& user_id, int64_t since, bool en) {
  auto rows = db::query_all(
      c, sql,
      [](db::Row& r) {
        // The values fill RemovedItem by position, so reordering its fields or the selected
        // columns means changing this too.
        return RemovedItem{r.text(0), r.text(1), r.text(2),    r.opt_text(3),
                           r.text(4), r.i64(5),  r.opt_i64(6), split_seen_texts(r.opt_text(7)),
                           split_seen_bases(r.opt_text(8))};
      },
      user_id, since);
  if (!rows) return fail(AppError::internal(kListFailed.str(en)));
  return std::move(*rows);
}
}  // namespace

Result<std::vector<RemovedItem>> list_deletions_since(db::Connection& c, const std::string& user_id,
                                                      int64_t since, bool en) {
  return list(c, kList, user_id, since, en);
}

// Gives all waiting records of the user the same `now`, which must not be 0, as 0 marks an
// unstamped record. With removed_time values 0, 50, 0 and a now of 90, they become 90, 50, 90, and
// list_received_since from 60 then returns the two new ones.
Result<bool> stamp_received(db::Connection& c, const std::string& user_id, int64_t now, bool en) {
  // A read first: most exchanges bring no new record, and a write would take the store's lock.
  auto any = db::query_one(c, kAnyUnstamped, [](db::Row& r) { return r.i64(0) != 0; }, user_id);
  if (!any) return fail(AppError::internal(kRecordFailed.str(en)));
  if (!*any) return false;
  if (!db::execute(c, kStamp, user_id, now)) return fail(AppError::internal(kRecordFailed.str(en)));
  return true;
}

Result<std::vector<RemovedItem>> list_received_since(db::Connection& c, const std::string& user_id,
                                                     int64_t since, bool en) {
  return list(c, kListReceived, user_id, since, en);
}

}  // namespace TombstoneRepository
}  // namespace pennox::deletions
