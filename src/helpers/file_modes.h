// The data folder holds every user's library: it is 0700 and each file in it 0600, readable by
// this account alone. New folders and files are created so; start-up tightens what an earlier
// version left wider.
#pragma once

#include <filesystem>

#include "helpers/error.h"

namespace pennox::helpers {

inline constexpr auto kPrivateDir = std::filesystem::perms::owner_all;
inline constexpr auto kPrivateFile = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

// Creates the folder and its missing parents; the folder itself is made (or left) 0700.
// Failure: the system's error.
std::error_code make_private_dir(const std::filesystem::path& dir);

// Creates an empty file 0600 when nothing is at the path, so that whatever is later written
// there (SQLite's companions take the database file's mode) stays private.
std::error_code create_private_file(const std::filesystem::path& path);

// The folder 0700, and below it every folder 0700 and every file at most 0600 (links are not
// followed). Failures are skipped: a file that cannot be changed is no reason not to start.
void tighten_private_dir(const std::filesystem::path& dir);

}  // namespace pennox::helpers
