// Taking over an earlier version's database file: checked to be SQLite, copied consistently
// (WAL companions folded in through SQLite's backup), written under a temporary name and renamed
// into place. An existing destination is never overwritten, and a failure leaves nothing there.
#pragma once

#include <filesystem>

#include "helpers/error.h"

namespace pennox::migration {

// The companion of `source` for "db-wal" or "db-shm": its last extension replaced (a name without
// extension gets it appended).
std::filesystem::path companion_path(const std::filesystem::path& source, std::string_view ext);

// AppError::Validation when `source` is not an SQLite database or `dest` already exists;
// AppError::Io for file-system failures; AppError::Database when SQLite cannot read the copy.
Status copy_database(const std::filesystem::path& source, const std::filesystem::path& dest);

// Removes a database file and its "-wal" / "-shm" companions; failures are ignored.
void remove_database_files(const std::filesystem::path& db);

}  // namespace pennox::migration
