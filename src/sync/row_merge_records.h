// The rows of a received complete book or series (records) merged field by field against this
// store's own rows and bases: only the arrays that merge so travel through JSON and back.
#pragma once

#include <string>
#include <tuple>

#include <nlohmann/json.hpp>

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
                                        mergeable_arrays(side, stored), en));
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

}  // namespace pennox::sync
