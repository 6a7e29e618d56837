/*
 * Writes the new content to a temporary file in the target's folder, flushes it, then renames it
 * over the target. Staying in one folder lets the rename swap the name in one step.
 */
#include "helpers/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pennox::helpers {

std::optional<ReplaceFailure> replace_file_whole(const std::filesystem::path& path,
                                                 std::string_view bytes, mode_t mode) {
  std::string temp = path.string() + ".XXXXXX.tmp";
  // The 4 is the length of ".tmp", which follows the six X's that mkostemps fills in.
  int fd = ::mkostemps(temp.data(), 4, O_CLOEXEC);
  if (fd < 0) return ReplaceFailure{false, std::strerror(errno)};
  auto failed = [&](bool renaming) -> std::optional<ReplaceFailure> {
    // errno is read first, since close and unlink may overwrite it.
    ReplaceFailure f{renaming, std::strerror(errno)};
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    return f;
  };
  for (std::string_view left = bytes; !left.empty();) {
    ssize_t n = ::write(fd, left.data(), left.size());
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return failed(false);
    left.remove_prefix(static_cast<size_t>(n));
  }
  // The flush must precede the rename, or a power cut could leave the final name on incomplete
  // data.
  if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) return failed(false);
  int closed = ::close(fd);
  // Cleared so that failed() does not close the descriptor a second time.
  fd = -1;
  if (closed != 0) return failed(false);
  if (::rename(temp.c_str(), path.c_str()) != 0) return failed(true);
  // The rename itself reaches the disk with its folder.
  auto folder = path.parent_path();
  int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return std::nullopt;
}

}  // namespace pennox::helpers
