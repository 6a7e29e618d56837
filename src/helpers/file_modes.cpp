/*
 * Creates folders and files with owner-only permissions, and narrows those of an existing tree
 * without following links.
 */
#include "helpers/file_modes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace pennox::helpers {

namespace fs = std::filesystem;

std::error_code make_private_dir(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return ec;
  // Creation is subject to the umask and leaves an existing folder as it was, so the mode is set
  // explicitly; parents created on the way are not changed.
  fs::permissions(dir, kPrivateDir, fs::perm_options::replace, ec);
  return ec;
}

std::error_code create_private_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  // A path already taken counts as success, and what is there keeps its mode.
  if (fd < 0) return errno == EEXIST ? std::error_code() : std::error_code(errno, std::system_category());
  ::close(fd);
  return {};
}

void tighten_private_dir(const fs::path& dir) {
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(dir, ec))) return;
  fs::permissions(dir, kPrivateDir, fs::perm_options::replace, ec);
  for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code e;
    auto st = it->symlink_status(e);
    if (e) continue;
    if (fs::is_directory(st)) {
      fs::permissions(it->path(), kPrivateDir, fs::perm_options::replace, e);
    } else if (fs::is_regular_file(st)) {
      // The mask only removes bits: 0644 becomes 0600, while 0400 stays 0400.
      fs::permissions(it->path(), st.permissions() & kPrivateFile, fs::perm_options::replace, e);
    }
  }
}

}  // namespace pennox::helpers
