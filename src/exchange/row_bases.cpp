/*
 * Keeps, per user and row id, an encrypted JSON copy of each row as last exchanged, in
 * sync_row_bases with the row's time beside it. Recording serialises a row, seals it with the
 * user's cipher and overwrites the earlier base; both readers go back through open_base, which
 * drops whatever no longer opens. Staleness has no column: it is a mark in front of the sealed
 * text, added in plain SQL without the key and taken off again on reading. Recording a row anew
 * replaces the whole text and so ends its staleness.
 */
#include "exchange/row_bases.h"

#include <algorithm>

#include "exchange/text_bases.h"
#include "helpers/field_cipher.h"
#include "helpers/messages.h"
#include "helpers/time_util.h"

namespace pennox::exchange {

namespace {

using nlohmann::json;

// Also reported when marking bases stale or forgetting them fails.
constexpr Msg kBaseWriteFailed{"Impossible d'enregistrer l'état synchronisé d'un élément.",
                               "Unable to record an element as synchronised."};
constexpr Msg kBaseReadFailed{"Impossible de lire l'état synchronisé d'un élément.",
                              "Unable to read an element's synchronised state."};

// The conflict clause relies on user_id and row_id being unique together. Base and time are
// replaced as a pair, so a row that now has no time does not keep the time of its earlier base.
constexpr std::string_view kSetRowBase =
    "INSERT INTO sync_row_bases (user_id, row_id, base, base_time) VALUES (?1, ?2, ?3, ?4) "
    "ON CONFLICT(user_id, row_id) DO UPDATE SET base=excluded.base, base_time=excluded.base_time";
constexpr std::string_view kRowBase =
    "SELECT base FROM sync_row_bases WHERE user_id=?1 AND row_id=?2";
// Unlike kRowBase this also reads base_time, since all_row_bases takes the time from the column.
constexpr std::string_view kAllRowBases =
    "SELECT row_id, base, base_time FROM sync_row_bases WHERE user_id=?1";
// A base of an earlier data generation: kept, marked stale ("~" before the sealed row).
constexpr std::string_view kStaleRowBases =
    "UPDATE sync_row_bases SET base='~' || base WHERE user_id=?1 AND substr(base, 1, 1) <> '~'";
// Every table of a row that merges field by field, with its key.
constexpr std::string_view kForgetGoneRowBases =
    "DELETE FROM sync_row_bases WHERE user_id=?1"
    " AND NOT EXISTS (SELECT 1 FROM book_characters WHERE character_id=sync_row_bases.row_id)"
    " AND NOT EXISTS (SELECT 1 FROM book_characters_attributes WHERE attr_id=sync_row_bases.row_id)"
    " AND NOT EXISTS (SELECT 1 FROM book_location WHERE loc_id=sync_row_bases.row_id)"
    " AND NOT EXISTS (SELECT 1 FROM location_element WHERE element_id=sync_row_bases.row_id)"
    " AND NOT EXISTS (SELECT 1 FROM location_sub_element WHERE "
    "sub_element_id=sync_row_bases.row_id)"
    " AND NOT EXISTS (SELECT 1 FROM book_world WHERE world_id=sync_row_bases.row_id)"
    " AND NOT EXISTS (SELECT 1 FROM book_world_elements WHERE element_id=sync_row_bases.row_id)"
    " AND NOT EXISTS (SELECT 1 FROM book_spells WHERE spell_id=sync_row_bases.row_id)"
    " AND NOT EXISTS (SELECT 1 FROM book_spell_tags WHERE tag_id=sync_row_bases.row_id)"
    " AND NOT EXISTS (SELECT 1 FROM book_plot_points WHERE plot_point_id=sync_row_bases.row_id)"
    " AND NOT EXISTS (SELECT 1 FROM book_incidents WHERE incident_id=sync_row_bases.row_id)"
    " AND NOT EXISTS (SELECT 1 FROM series_characters WHERE character_id=sync_row_bases.row_id)"
    " AND NOT EXISTS (SELECT 1 FROM series_characters_attributes WHERE "
    "attr_id=sync_row_bases.row_id)"
    " AND NOT EXISTS (SELECT 1 FROM series_worlds WHERE world_id=sync_row_bases.row_id)"
    " AND NOT EXISTS (SELECT 1 FROM series_world_elements WHERE element_id=sync_row_bases.row_id)"
    " AND NOT EXISTS (SELECT 1 FROM series_locations WHERE loc_id=sync_row_bases.row_id)"
    " AND NOT EXISTS (SELECT 1 FROM series_location_elements WHERE "
    "element_id=sync_row_bases.row_id)"
    " AND NOT EXISTS (SELECT 1 FROM series_location_sub_elements"
    " WHERE sub_element_id=sync_row_bases.row_id)"
    " AND NOT EXISTS (SELECT 1 FROM series_spells WHERE spell_id=sync_row_bases.row_id)"
    " AND NOT EXISTS (SELECT 1 FROM series_spell_tags WHERE tag_id=sync_row_bases.row_id)";

// A row's time in its exchange form, if it has one.
std::optional<int64_t> time_of(const json& row) {
  // Book records spell the key last_update, series records lastUpdate. A value that is not an
  // integer is passed over: {"last_update": null, "lastUpdate": 1700} gives 1700.
  for (const char* key : {"last_update", "lastUpdate"})
    if (auto t = row.find(key); t != row.end() && t->is_number_integer()) return t->get<int64_t>();
  return std::nullopt;
}

// A stored base; none when it no longer reads (no base then).
std::optional<RowBase> open_base(const helpers::FieldCipher& k, std::string sealed,
                                 std::optional<int64_t> time) {
  // The mark stands outside the encryption and must come off before decrypting. kStaleRowBases
  // writes it as a literal '~', so that statement and kStaleMark have to change together.
  const bool stale = sealed.starts_with(kStaleMark);
  if (stale) sealed.erase(0, kStaleMark.size());
  auto clear = k.decrypt(sealed);
  // A failed decryption is no error to the caller; the row simply counts as having no base.
  if (!clear) return std::nullopt;
  // With exceptions turned off, bad JSON yields a discarded value, which is no object, so the next
  // test catches it too.
  json base = json::parse(*clear, nullptr, false);
  if (!base.is_object()) return std::nullopt;
  return RowBase{std::move(base), stale, time};
}

}  // namespace

Result<bool> record_row_bases_by_id(db::Connection& c, const std::string& u, const json& rows,
                                    bool en, const std::unordered_set<std::string>* only) {
  // Anything but a filled object is a success with nothing to do, before a key is asked for.
  if (!rows.is_object() || rows.empty()) return true;
  auto k = TRY(helpers::FieldCipher::for_user(u));
  // Every early return below leaves the savepoint uncommitted, so a failure midway does not leave
  // half the rows recorded.
  auto snapshot = TRY(db::Savepoint::begin(c));
  int64_t latest = 0;
  for (const auto& [id, row] : rows.items()) {
    // A row skipped here does not count towards latest either.
    if (only && !only->contains(id)) continue;
    auto sealed = TRY(k.encrypt(row.dump()));
    const auto time = time_of(row);
    if (!db::execute(c, kSetRowBase, u, id, sealed, time))
      return fail(AppError::internal(kBaseWriteFailed.str(en)));
    // Rows without a time are recorded but leave latest alone: times 100, none and 250 end at 250.
    if (time) latest = std::max(latest, *time);
  }
  // Comes before the stamp below, so a failed commit returns without moving it.
  TRY(snapshot.commit());
  // Times are whole seconds: an edit made here within the second of these rows must not read as
  // the very row exchanged.
  helpers::stamp_after(latest);
  return true;
}

// Only the ids of the given rows matter here; their contents are not compared or returned.
Result<RowBases> row_bases_by_id(db::Connection& c, const std::string& u, const json& rows,
                                 bool en) {
  RowBases out;
  if (!rows.is_object() || rows.empty()) return out;
  auto k = TRY(helpers::FieldCipher::for_user(u));
  for (const auto& [id, row] : rows.items()) {
    auto sealed = db::query_optional(c, kRowBase, db::text_column, u, id);
    // Two levels of result: the outer one is a failed query and ends the call, the inner one (next
    // line) is a row without a base, which is skipped.
    if (!sealed) return fail(AppError::internal(kBaseReadFailed.str(en)));
    if (!*sealed) continue;
    if (auto base = open_base(k, std::move(**sealed), std::nullopt)) {
      // kRowBase does not select base_time, so the time is read back from the decrypted row.
      base->time = time_of(base->row);
      out.emplace(id, std::move(*base));
    }
  }
  return out;
}

Result<RowBases> all_row_bases(db::Connection& c, const std::string& u, bool en) {
  struct Stored {
    std::string id, sealed;
    std::optional<int64_t> time;
  };
  auto rows = db::query_all(
      c, kAllRowBases,
      [](db::Row& r) {
        return Stored{r.text(0), r.text(1), r.opt_i64(2)};
      },
      u);
  if (!rows) return fail(AppError::internal(kBaseReadFailed.str(en)));
  RowBases out;
  // A user without bases gets an empty map without the cipher being needed.
  if (rows->empty()) return out;
  auto k = TRY(helpers::FieldCipher::for_user(u));
  for (auto& row : *rows)
    if (auto base = open_base(k, std::move(row.sealed), row.time))
      out.emplace(std::move(row.id), std::move(*base));
  return out;
}

// A base survives if its id is found in at least one of the tables listed in kForgetGoneRowBases.
// A new table whose rows get bases must be added to that statement, or the next call deletes them
// although the rows are still stored.
Result<bool> forget_gone_row_bases(db::Connection& c, const std::string& u, bool en) {
  if (!db::execute(c, kForgetGoneRowBases, u))
    return fail(AppError::internal(kBaseWriteFailed.str(en)));
  return true;
}

// The statement skips bases already marked: "abc" becomes "~abc" and stays so on a second run.
// open_base strips a single mark, so a doubled one would leave text that cannot be decrypted.
Result<bool> mark_row_bases_stale(db::Connection& c, const std::string& u, bool en) {
  if (!db::execute(c, kStaleRowBases, u)) return fail(AppError::internal(kBaseWriteFailed.str(en)));
  return true;
}

}  // namespace pennox::exchange
