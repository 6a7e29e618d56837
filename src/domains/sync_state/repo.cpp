/*
 * Keeps small text values per user and key in sync_state, and pulls back row times that lie in the
 * future. Each read and write first goes through ensure(), so no separate setup call is needed;
 * get_int and bases_generation are built on get and inherit that. A database failure comes back as
 * an error in the caller's language, while a missing row is an ordinary empty result. The clamp
 * works on other tables and runs under one savepoint.
 */
#include "domains/sync_state/repo.h"

#include <array>
#include <fmt/format.h>

#include "helpers/messages.h"

namespace pennox::domains::sync_state::SyncStateRepository {

namespace {

// The two-column primary key is also what the ON CONFLICT clause of kSet targets; SQLite rejects
// that upsert if no matching unique constraint exists.
constexpr std::string_view kCreate =
    "CREATE TABLE IF NOT EXISTS sync_state (user_id TEXT NOT NULL, key TEXT NOT NULL, "
    "value TEXT NOT NULL, PRIMARY KEY (user_id, key))";
constexpr std::string_view kGet = "SELECT value FROM sync_state WHERE user_id = ?1 AND key = ?2";
constexpr std::string_view kSet =
    "INSERT INTO sync_state (user_id, key, value) VALUES (?1, ?2, ?3) "
    "ON CONFLICT(user_id, key) DO UPDATE SET value = excluded.value";
// SQLite cannot bind a table name as a parameter, so fmt fills {} from kStampedTables and only the
// two times are bound. There is no user filter: rows of every user in the store are clamped.
constexpr std::string_view kClamp = "UPDATE {} SET last_update = ?1 WHERE last_update > ?2";
constexpr std::string_view kClampDeletions =
    "UPDATE removed_items SET deleted_at = ?1 WHERE deleted_at > ?2";

// Every table whose rows carry a last_update that synchronisation compares.
constexpr std::array<std::string_view, 35> kStampedTables{
    "zorv_books", "book_act_summaries", "book_acts", "book_ai_guide_line", "book_chapter_content",
    "book_chapter_infos", "book_chapters", "book_characters", "book_characters_attributes",
    "book_characters_relations", "book_guide_line", "book_incidents", "book_issues",
    "book_location", "book_plot_points", "book_series", "book_spell_tags", "book_spells",
    "book_tools", "book_world", "book_world_elements", "location_element", "location_sub_element",
    "note_tags", "notes", "series_books", "series_characters", "series_characters_attributes",
    "series_location_elements", "series_location_sub_elements", "series_locations",
    "series_spell_tags", "series_spells", "series_world_elements", "series_worlds"};

constexpr Msg kReadFailed{"Impossible de lire l'état de synchronisation.",
                          "Unable to read the synchronisation state."};
constexpr Msg kWriteFailed{"Impossible d'enregistrer l'état de synchronisation.",
                           "Unable to save the synchronisation state."};

Status ensure(db::Connection& c, bool en) {
  if (!c.execute_batch(kCreate)) return fail(AppError::internal(kWriteFailed.str(en)));
  return {};
}

}  // namespace

Result<std::optional<std::string>> get(db::Connection& c, const std::string& user_id,
                                       std::string_view key, bool en) {
  TRY(ensure(c, en));
  // Two layers come back: a failed query is an error, a row that is not there is a success holding
  // an empty optional.
  auto v = db::query_optional(c, kGet, db::text_column, user_id, key);
  if (!v) return fail(AppError::internal(kReadFailed.str(en)));
  return std::move(*v);
}

Result<std::optional<std::string>> bases_generation(db::Connection& c, const std::string& user_id,
                                                    bool en) {
  auto recorded = TRY(get(c, user_id, kBasesGenerationKey, en));
  // Only an absent row leads to the older key; a stored empty string counts as recorded.
  if (!recorded) recorded = TRY(get(c, user_id, kGenerationKey, en));
  return recorded;
}

Status set(db::Connection& c, const std::string& user_id, std::string_view key,
           const std::string& value, bool en) {
  TRY(ensure(c, en));
  if (!db::execute(c, kSet, user_id, key, value)) return fail(AppError::internal(kWriteFailed.str(en)));
  return {};
}

Result<int64_t> get_int(db::Connection& c, const std::string& user_id, std::string_view key,
                        int64_t fallback, bool en) {
  // A failed read is passed on as an error; the fallback stands in only for a missing or
  // unparsable value.
  auto v = TRY(get(c, user_id, key, en));
  if (!v) return fallback;
  try {
    size_t used = 0;
    int64_t n = std::stoll(*v, &used);
    // The whole text must be a number: "42" uses 2 of 2 characters and gives 42, "42x" uses 2 of 3
    // and gives the fallback. Empty or out-of-range text makes stoll throw, which ends in the
    // fallback too.
    return used == v->size() ? n : fallback;
  } catch (...) {
    return fallback;
  }
}

// The comparison is strict: with limit 1000 and now 900, a stamp of 1200 becomes 900, while 1000
// and 950 stay. The commit is reached only after each update has succeeded.
Status clamp_future_times(db::Connection& c, int64_t limit, int64_t now, bool en) {
  auto sp = db::Savepoint::begin(c);
  if (!sp) return fail(AppError::internal(kWriteFailed.str(en)));
  for (std::string_view table : kStampedTables)
    if (!db::execute(c, fmt::format(fmt::runtime(kClamp), table), now, limit))
      return fail(AppError::internal(kWriteFailed.str(en)));
  if (!db::execute(c, kClampDeletions, now, limit)) return fail(AppError::internal(kWriteFailed.str(en)));
  if (!sp->commit()) return fail(AppError::internal(kWriteFailed.str(en)));
  return {};
}

}  // namespace pennox::domains::sync_state::SyncStateRepository
