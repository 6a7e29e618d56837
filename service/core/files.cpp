/*
 * Replaces files whole through a temporary sibling and a rename, and reads them back whole. The
 * two public writers differ only in the mode they pass to one shared routine. Failures come back
 * as AppError values worded from errno, so errno is copied before any later call that could change
 * it. The temporary mark ties the writer to the cleanup, which finds leftovers by that mark in
 * their names.
 */
#include "service/core/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/random.h"
#include "helpers/encoding.h"

namespace pennox::service {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTemporaryMark = ".tmp-";

AppError write_error(const fs::path& file, int e) {
  return AppError::io("Cannot write " + file.string() + ": " + std::strerror(e));
}

// fsync of an open descriptor, retried on EINTR.
bool synced(int fd) {
  for (;;) {
    if (::fsync(fd) == 0) return true;
    if (errno != EINTR) return false;
  }
}

Status write_with_mode(const fs::path& file, std::string_view content, mode_t mode) {
  // Six random bytes give 12 hex digits, so "a.key" is first written as "a.key.tmp-" plus 12
  // digits. It stays in the same folder because rename cannot cross file systems.
  auto suffix = platform::random_bytes<6>();
  fs::path tmp = file;
  tmp += std::string(kTemporaryMark) + helpers::hex_encode(suffix);
  // O_EXCL refuses a name that already exists, so two writers never share a temporary file. The
  // mode applies from creation, before any content is written.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return fail(write_error(file, errno));
  // Call it only once the descriptor is closed; the error is passed by value because unlink may
  // change errno.
  auto give_up = [&](int e) {
    ::unlink(tmp.c_str());
    return fail(write_error(file, e));
  };
  size_t done = 0;
  while (done < content.size()) {
    // A write may take only part: with 10 bytes and 4 taken, the next turn asks for the remaining
    // 6.
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A return of 0 sets no errno, so EIO stands in for it.
      int e = n < 0 ? errno : EIO;
      ::close(fd);
      return give_up(e);
    }
    done += static_cast<size_t>(n);
  }
  // A write that the disk refused may only show here: then the file is not kept.
  if (!synced(fd)) {
    int e = errno;
    ::close(fd);
    return give_up(e);
  }
  if (::close(fd) != 0) return give_up(errno);
  if (::rename(tmp.c_str(), file.c_str()) != 0) return give_up(errno);
  // The new content already bears its final name here, so an error now does not mean the old file
  // is still there. A bare name has an empty parent path, hence ".".
  return sync_folder(file.has_parent_path() ? file.parent_path() : fs::path("."));
}

}  // namespace

Result<std::string> read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail(AppError::io("Cannot read " + file.string()));
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

Status write_private_file(const fs::path& file, std::string_view content) {
  return write_with_mode(file, content, 0600);
}

Status write_file(const fs::path& file, std::string_view content) {
  return write_with_mode(file, content, 0644);
}

Status sync_folder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(AppError::io("Cannot sync " + folder.string() + ": " + std::strerror(errno)));
  bool ok = synced(fd);
  int e = errno;
  ::close(fd);
  if (!ok) return fail(AppError::io("Cannot sync " + folder.string() + ": " + std::strerror(e)));
  return {};
}

Status sync_file(const fs::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(AppError::io("Cannot sync " + file.string() + ": " + std::strerror(errno)));
  bool ok = synced(fd);
  int e = errno;
  // A close error counts only when the sync succeeded, so the first failure is the one reported.
  if (::close(fd) != 0 && ok) {
    ok = false;
    e = errno;
  }
  if (!ok) return fail(AppError::io("Cannot sync " + file.string() + ": " + std::strerror(e)));
  return {};
}

Status make_folder(const fs::path& folder) {
  std::error_code ec;
  // An existing folder keeps its permissions.
  if (fs::is_directory(folder, ec)) return {};
  fs::create_directories(folder, ec);
  if (ec) return fail(AppError::io("Cannot create " + folder.string() + ": " + ec.message()));
  fs::permissions(folder, fs::perms::owner_all, ec);
  // Made absolute because a bare relative name such as "keys" has no parent path to sync.
  fs::path parent = fs::absolute(folder, ec).parent_path();
  return sync_folder(parent);
}

bool is_temporary_name(std::string_view name) { return name.find(kTemporaryMark) != std::string_view::npos; }

size_t remove_stale_temporaries(const fs::path& folder, size_t max_entries) {
  std::error_code ec;
  size_t removed = 0, seen = 0;
  // Every entry counts towards the bound, matching or not. A successful increment clears ec, so
  // one file that cannot be removed does not end the loop.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end && seen < max_entries; it.increment(ec), ++seen) {
    if (!is_temporary_name(it->path().filename().string())) continue;
    if (!it->is_regular_file(ec)) continue;
    if (fs::remove(it->path(), ec)) ++removed;
  }
  if (removed > 0) (void)sync_folder(folder);
  return removed;
}

}  // namespace pennox::service
