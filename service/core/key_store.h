// The authors' field-encryption keys, kept on disk only wrapped (AES-256-GCM, the author id as
// associated data) under the service's master key. The master key is a file of 64 hexadecimal
// digits; at the first start of a single-machine install it is created with mode 0600. Unwrapped
// keys are kept in memory for the life of the process. Safe from any thread.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "helpers/error.h"

namespace pennox::service {

class KeyStore {
 public:
  // Reads the master key file, creating it (mode 0600) when `create` and it is missing. Keys
  // are kept under `keys_dir` ("{authorId}.key", created when missing).
  static Result<std::unique_ptr<KeyStore>> open(const std::filesystem::path& master_key_file,
                                                std::filesystem::path keys_dir, bool create);

  // Whether `keys_dir` holds any wrapped author key.
  static bool holds_keys(const std::filesystem::path& keys_dir);
  // Fails, naming the master key file, when the master key does not open `check` (a value
  // wrapped under it at the first start, bound to `associated`), or, for a folder made before such
  // a value was kept (`check` absent), when none of the stored author keys opens although some
  // could be read: a service started so would answer every author's data with an error.
  Status check_master(const std::optional<std::string>& check, std::string_view associated,
                      const std::filesystem::path& master_key_file) const;
  // The authors whose stored key cannot be read or does not open, each with the reason (a
  // damaged file, one another user owns): their requests fail, everyone else's are served.
  // Bounded by the keys folder.
  std::vector<std::pair<std::string, std::string>> unopened_keys() const;

  // The author's key material, or std::nullopt when none is stored.
  Result<std::optional<std::string>> read(std::string_view author_id);
  // Stores the author's key material wrapped; replaces an earlier one.
  Status write(std::string_view author_id, std::string_view key_material);
  Status remove(std::string_view author_id);

  // Other secrets kept under the master key (the two-factor secrets), bound to `associated`.
  std::string wrap(std::string_view clear, std::string_view associated) const;
  Result<std::string> unwrap(std::string_view wrapped, std::string_view associated) const;

  ~KeyStore();

 private:
  KeyStore(std::vector<unsigned char> master, std::filesystem::path keys_dir);
  std::filesystem::path file_of(std::string_view author_id) const;
  enum class KeyOpening { Opened, Damaged, Unreadable };
  // Reads and opens each stored key in turn (bounded), handing `visit(id, file, how)` the outcome
  // until it answers false.
  template <class F>
  void open_each_key(F&& visit) const;

  std::vector<unsigned char> master_;
  std::filesystem::path keys_dir_;
  std::shared_mutex mutex_;
  std::unordered_map<std::string, std::string> cache_;
};

// The running service's key store (set by start_service).
KeyStore& key_store();

// AES-256-GCM of `clear` under the 32-byte key: "v1:" + hex(nonce | ciphertext | tag).
std::string wrap_secret(const std::vector<unsigned char>& key, std::string_view clear,
                        std::string_view associated);
Result<std::string> unwrap_secret(const std::vector<unsigned char>& key, std::string_view wrapped,
                                  std::string_view associated);

}  // namespace pennox::service
