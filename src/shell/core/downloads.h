// Where a file the page downloads is saved: a name made safe from the one the page suggests, in
// the user's download folder, never over an existing file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pennox::shell {

// The longest file name kept, in bytes (below the 255 of common file systems, room for " (n)").
inline constexpr size_t kMaxDownloadName = 200;

// The suggested name without "/", NUL or other control characters (each becomes "_"), without
// leading dots and surrounding blanks, cut to kMaxDownloadName bytes on a character boundary with
// its extension kept; "download" when nothing is left.
std::string safe_download_name(std::string_view suggested);

// `dir / name`, or the first free "stem (n).ext" beside it; nullopt when none of the first
// thousand is free.
std::optional<std::filesystem::path> free_download_path(const std::filesystem::path& dir,
                                                         const std::string& name);

// The download folder (created when missing) and the free path for the suggested name; nullopt
// when there is no folder to save in.
std::optional<std::filesystem::path> download_destination(std::string_view suggested);

}  // namespace pennox::shell
