// Replacing a file the user or the program relies on, so that a crash or a power cut never
// leaves it half written.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pennox::helpers {

// How a replacement failed: while writing the new file, or while putting it in place; and the
// system's reason.
struct ReplaceFailure {
  bool renaming = false;
  std::string cause;
};

// Writes `bytes` whole to a new file of a name of its own beside `path` (so two writers never
// share it), with permissions `mode`, flushes it to the disk, renames it over `path` and flushes
// the folder: `path` then holds the old bytes or the new ones, whole, whatever stops the
// program or the machine. On failure nothing is left beside it.
std::optional<ReplaceFailure> replace_file_whole(const std::filesystem::path& path,
                                                 std::string_view bytes, mode_t mode);

}  // namespace pennox::helpers
