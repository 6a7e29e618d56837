// A consistent copy of a data folder, taken while the service runs: every SQLite store through
// VACUUM INTO (each a snapshot of its last commit), then the wrapped author keys. The accounts
// directory is copied first: a key is written before its account, so every account the copy
// holds has its key in it.
#pragma once

#include <filesystem>

#include "helpers/error.h"
#include "service/core/config.h"

namespace pennox::service {

struct BackupTaken {
  size_t stores = 0, keys = 0;
  bool master_key_copied = false;  // only when the master key file is the data folder's own
};

// `dest` must be missing or an empty folder. Everything written is synced before this answers.
Result<BackupTaken> take_backup(const Config& config, const std::filesystem::path& dest);

}  // namespace pennox::service
