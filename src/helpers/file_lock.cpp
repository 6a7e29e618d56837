/*
 * Polls for an exclusive flock until it is granted, fails or runs out of patience. The descriptor
 * carries the lock: acquire() hands it to the returned FileLock, whose destructor closes it.
 */
#include "helpers/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

namespace pennox::helpers {

Result<FileLock> FileLock::acquire(const std::filesystem::path& path,
                                   std::chrono::milliseconds patience) {
  auto failed = [&](std::string why) {
    return AppError::io("Failed to lock " + path.string() + ": " + why);
  };
  // O_CLOEXEC matters here: a program started meanwhile would otherwise inherit the descriptor and
  // keep the lock held after this process closes its own.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail(failed(std::system_category().message(errno)));
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    if (err != EWOULDBLOCK && err != EINTR) {
      ::close(fd);
      return fail(failed(std::system_category().message(err)));
    }
    // Checked after a try, so a patience of zero still makes one attempt.
    if (std::chrono::steady_clock::now() >= deadline) {
      ::close(fd);
      return fail(failed("held by another process for too long"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return FileLock(fd);
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the lock
}

}  // namespace pennox::helpers
