/*
 * Keeps entries in a map, with one mutex guarding both the map and the simulated failure. Each
 * operation tests the failure first, so a failing write or removal leaves the entries unchanged.
 */
#include "platform/memory_credential_store.h"

namespace pennox::platform {

// std::nullopt ends the simulated failure; entries stored earlier are still there.
void MemoryCredentialStore::set_failure(std::optional<std::string> description) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(description);
}

std::expected<std::optional<std::string>, std::string> MemoryCredentialStore::read_entry(
    const std::string& entry) {
  std::lock_guard lock(mutex_);
  if (failure_) return std::unexpected(*failure_);
  auto it = entries_.find(entry);
  // A missing entry is a successful empty optional, distinct from a failure.
  if (it == entries_.end()) return std::optional<std::string>{};
  return std::optional<std::string>{it->second};
}

CredentialStore::Described MemoryCredentialStore::write_entry(const std::string& entry,
                                                              std::string_view value) {
  std::lock_guard lock(mutex_);
  if (failure_) return std::unexpected(*failure_);
  entries_[entry] = std::string(value);
  return {};
}

CredentialStore::Described MemoryCredentialStore::remove_entry(const std::string& entry) {
  std::lock_guard lock(mutex_);
  if (failure_) return std::unexpected(*failure_);
  entries_.erase(entry);
  return {};
}

}  // namespace pennox::platform
