// The sync_state table: one value per (user, key), made on first use. The desktop keeps its
// exchange state here; the writing service keeps its data generation and cursor in the author's
// store beside the deletion records, so a restored copy of the store carries the values it had.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite/sqlite.h"

namespace pennox::domains::sync_state::SyncStateRepository {

// The writing service's data generation (a new one begins when its store is put back to a copy).
inline constexpr std::string_view kServiceGenerationKey = "service_generation";

Result<std::optional<std::string>> get(db::Connection& c, const std::string& user_id,
                                       std::string_view key, bool is_english);

// On a machine: the service's data generation its texts' bases were recorded in (before it kept
// one, the generation kept for the deletion records); none before its first exchange.
inline constexpr std::string_view kBasesGenerationKey = "bases_generation";
inline constexpr std::string_view kGenerationKey = "generation";
Result<std::optional<std::string>> bases_generation(db::Connection& c, const std::string& user_id,
                                                    bool is_english);
Status set(db::Connection& c, const std::string& user_id, std::string_view key,
           const std::string& value, bool is_english);
// A stored integer, or `fallback` when absent or unreadable.
Result<int64_t> get_int(db::Connection& c, const std::string& user_id, std::string_view key,
                        int64_t fallback, bool is_english);

// Every stored row time and deletion time later than `limit` brought to `now`: stamps written
// while the clock ran ahead must not outlive the correction.
Status clamp_future_times(db::Connection& c, int64_t limit, int64_t now, bool is_english);

}  // namespace pennox::domains::sync_state::SyncStateRepository
