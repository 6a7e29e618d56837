// The rows of a received complete book or series (records) merged field by field against this
// store's own rows and bases: only the arrays that merge so travel through JSON and back.
#pragma once

#include <string>
#include <tuple>

#include <nlohmann/json.hpp>

#include "domains/sync_state/commands.h"
#include "helpers/record.h"
#include "sync/row_bases.h"

namespace pennox::sync {

// The arrays of `complete` whose rows merge field by field, in the exchange form.
template <class Complete>
nlohmann::json mergeable_arrays(RowSide side, const Complete& complete) {
  nlohmann::json out = nlohmann::json::object();
  std::apply(
      [&](const auto&... f) {
        (
            [&] {
              using M = std::decay_t<decltype(complete.*f.member)>;
              if constexpr (requires(const M& m) { m.front(); })
                if (merges_by_field(side, f.key) && !(complete.*f.member).empty())
                  out[std::string(f.key)] =
                      nlohmann::json::parse(rec::to_json(complete.*f.member), nullptr, false);
            }(),
            ...);
      },
      Complete::fields());
  return out;
}

// `received` with its mergeable rows merged against `stored` (this store's rows of the same book
// or series) and this store's bases; the fields both sides changed and the rows merged into ones
// the sender lacks are added to `out`.
template <class Complete>
Result<Complete> merge_received(db::Connection& c, const std::string& user_id, RowSide side,
                                Complete received, const Complete& stored, MergedRows& out,
                                bool en) {
  nlohmann::json arrays = mergeable_arrays(side, received);
  if (arrays.empty()) return received;
  auto merged = TRY(merge_received_rows(c, user_id, side, std::move(arrays),
                                        mergeable_arrays(side, stored),
                                        received.set_since.value_or(nlohmann::json::object()), en));
  std::string error;
  std::apply(
      [&](const auto&... f) {
        (
            [&] {
              auto it = merged.rows.find(std::string(f.key));
              if (!error.empty() || it == merged.rows.end()) return;
              using Rows = std::decay_t<decltype(received.*f.member)>;
              auto rows = rec::read<Rows>(*it);
              if (rows) received.*f.member = std::move(*rows);
              else error = rows.error();
            }(),
            ...);
      },
      Complete::fields());
  if (!error.empty()) return fail(AppError::internal(error));
  for (auto& x : merged.conflicts) out.conflicts.push_back(std::move(x));
  out.onward.update(merged.onward);
  return received;
}

// A received book or series stored by `write` (false when a write changed no row), its mergeable
// rows first merged against `stored_of()` (this store's copies, read only when `has_root`) and
// this store's bases, the rows as received then recorded as exchanged, all in one savepoint;
// what a receiving command answers (receiving_answer, or false).
template <class Complete, class StoredOf, class Write>
Result<nlohmann::json> receive_merged(db::Connection& c, const std::string& user_id, RowSide side,
                                      Complete data, bool has_root, StoredOf&& stored_of,
                                      Write&& write, bool en) {
  auto snapshot = TRY(db::Savepoint::begin(c));
  // Rows of a generation this store has not seen yet (a read back after an online change, before
  // the next refresh): the bases of the earlier one are stale before any row meets them.
  if (data.generation)
    TRY(domains::sync_state::take_bases_generation(c, user_id, *data.generation, en));
  const nlohmann::json received = mergeable_arrays(side, data);
  MergedRows merged;
  if (!received.empty() && has_root) {
    auto stored = TRY(stored_of(data));
    data = TRY(merge_received(c, user_id, side, std::move(data), stored, merged, en));
  }
  if (!TRY(write(data))) return nlohmann::json(false);
  TRY(record_row_bases(c, user_id, received, en));
  TRY(snapshot.commit());
  return receiving_answer(merged);
}

}  // namespace pennox::sync
