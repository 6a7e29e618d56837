// The operating system's credential store, reduced to what the back end needs: read, write and
// delete one secret text by entry name, under the application's service. Secrets never appear
// in an error text. Every failure is an AppError::Keyring:
//   "Keyring entry error: " + why   the entry name cannot address an entry (a NUL, bad UTF-8)
//   "Keyring read error: " + why    reading failed for a reason other than "no such entry"
//   "Keyring write error: " + why   storing failed
//   "Keyring delete error: " + why  deleting failed for a reason other than "no such entry"
//   kKeyringLocked                  the entry lies in a locked collection that the system was
//                                   asked to unlock and did not: the entry may well exist
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "helpers/error.h"

namespace pennox::platform {

inline constexpr std::string_view kKeyringLocked =
    "Keyring locked: the keyring that holds this application's secrets is locked and was not "
    "unlocked";
// How a backend describes a locked collection: the operations then fail with kKeyringLocked.
inline constexpr std::string_view kLockedDescription = "the collection is locked and was not unlocked";

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  // The entry's value, or std::nullopt when no such entry exists.
  Result<std::optional<std::string>> read(std::string_view entry);
  // Creates the entry or replaces its value.
  Status write(std::string_view entry, std::string_view value);
  // Removes the entry; an entry that does not exist counts as removed.
  Status remove(std::string_view entry);
  // Differs between any two stores of the process and changes after every write or removal
  // through this store (failed ones too): a value read while the stamp was S may be kept and
  // reused for as long as the stamp is still S. Changes made outside the process are not seen.
  uint64_t stamp() const { return stamp_.load(std::memory_order_acquire); }

 protected:
  // The backend's own steps, given an entry name already checked (valid UTF-8, no NUL). A
  // failure is the backend's description, which the public operations prefix.
  using Described = std::expected<void, std::string>;
  virtual std::expected<std::optional<std::string>, std::string> read_entry(
      const std::string& entry) = 0;
  virtual Described write_entry(const std::string& entry, std::string_view value) = 0;
  virtual Described remove_entry(const std::string& entry) = 0;

 private:
  void changed();
  std::atomic<uint64_t> stamp_{next_stamp()};
  static uint64_t next_stamp();
};

// The process's store: the system's secret service (libsecret), unless a test installed another.
// Commands run one at a time; a store must not be replaced while another thread is using it.
CredentialStore& credential_store();
// Installs `store` as the process's store (nullptr goes back to the system's) and returns the
// one installed before, if it was not the system's.
std::unique_ptr<CredentialStore> set_credential_store(std::unique_ptr<CredentialStore> store);

}  // namespace pennox::platform
