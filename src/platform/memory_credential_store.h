// A credential store held in memory, for tests: same names, same errors, nothing persisted.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/credential_store.h"

namespace pennox::platform {

class MemoryCredentialStore : public CredentialStore {
 public:
  // While set, every operation fails with this description (after its own prefix), as a
  // broken or locked system store would.
  void set_failure(std::optional<std::string> description);

 protected:
  std::expected<std::optional<std::string>, std::string> read_entry(
      const std::string& entry) override;
  Described write_entry(const std::string& entry, std::string_view value) override;
  Described remove_entry(const std::string& entry) override;

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> entries_;
  std::optional<std::string> failure_;
};

}  // namespace pennox::platform
