// What a machine keeps of its exchanges with the writing service, per author, in the author's own
// store: the offset to the service's clock, the service's data generation, the deletion-record
// cursors the service handed out, and how far this store's own deletion records are known sent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "deletions/records.h"
#include "helpers/record.h"

namespace pennox::domains::sync_state {

struct SyncState {
  int64_t clock_offset = 0;
  std::optional<std::string> generation;
  int64_t books_cursor = 0;
  int64_t series_cursor = 0;
  static constexpr std::string_view kRecordName = "SyncState";
  static constexpr auto fields() {
    using T = SyncState;
    return std::tuple{rec::field("clockOffset", &T::clock_offset),
                      rec::field("generation", &T::generation),
                      rec::field("booksCursor", &T::books_cursor),
                      rec::field("seriesCursor", &T::series_cursor)};
  }
};

// What an exchange changed; absent keys stay as they are.
struct SetSyncStateData {
  std::optional<int64_t> clock_offset;
  std::optional<std::string> generation;
  std::optional<int64_t> books_cursor;
  std::optional<int64_t> series_cursor;
  // The batch of get_pending_tombstones whose records the service now holds.
  std::optional<int64_t> sent_batch;
  // The data generation of the service's latest answer, handed over before this side's rows are
  // read: when it is not the one the texts' bases were recorded in, they are all marked stale.
  std::optional<std::string> bases_generation;
  static constexpr std::string_view kRecordName = "SetSyncStateData";
  static constexpr auto fields() {
    using T = SetSyncStateData;
    return std::tuple{rec::field("clockOffset", &T::clock_offset),
                      rec::field("generation", &T::generation),
                      rec::field("booksCursor", &T::books_cursor),
                      rec::field("seriesCursor", &T::series_cursor),
                      rec::field("sentBatch", &T::sent_batch),
                      rec::field_default("basesGeneration", &T::bases_generation)};
  }
};

// The deletion records to send, and the batch to confirm once the service holds them.
struct PendingTombstones {
  int64_t batch = 0;
  std::vector<deletions::Tombstone> tombstones;
  static constexpr std::string_view kRecordName = "PendingTombstones";
  static constexpr auto fields() {
    using T = PendingTombstones;
    return std::tuple{rec::field("batch", &T::batch), rec::field("tombstones", &T::tombstones)};
  }
};

}  // namespace pennox::domains::sync_state
