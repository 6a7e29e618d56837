// Small file helpers of the service: whole-file reads, and durable writes. A file is written
// under a temporary name ("NAME.tmp-…"), synced, closed, renamed over NAME, and then its folder is
// synced, so that once a write has answered, the file and its name are on the disk, and a crash at
// any moment leaves either the old file or the new one (at worst a temporary file beside it,
// which remove_stale_temporaries clears at the next start). A failed sync or close fails the
// write.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "helpers/error.h"

namespace pennox::service {

Result<std::string> read_file(const std::filesystem::path& file);
// Mode 0600.
Status write_private_file(const std::filesystem::path& file, std::string_view content);
Status write_file(const std::filesystem::path& file, std::string_view content);

// Syncs a folder, so that the names made, renamed or removed in it are on the disk.
Status sync_folder(const std::filesystem::path& folder);
// Syncs a file's content.
Status sync_file(const std::filesystem::path& file);
// Creates the folder (and its parents) readable by the owner only when missing, and syncs the
// folder holding it, so that the folder outlives a power cut.
Status make_folder(const std::filesystem::path& folder);
// Removes the temporary files ("*.tmp-*") an interrupted write left in the folder; answers how
// many. Bounded: at most `max_entries` names are looked at.
size_t remove_stale_temporaries(const std::filesystem::path& folder, size_t max_entries = 1'000'000);
// Whether a file name is one of write_private_file's temporary names.
bool is_temporary_name(std::string_view name);

}  // namespace pennox::service
