// An advisory lock on a file, shared by every process of the machine that takes the same path:
// for work that two instances of the program must not do at once (making a user's key). The
// file is created 0600 when missing and left in place; the lock goes with the object.
#pragma once

#include <chrono>
#include <filesystem>

#include "helpers/error.h"

namespace pennox::helpers {

class FileLock {
 public:
  // Waits up to `patience` for the lock. AppError::Io "Failed to lock {path}: " + the system's
  // text, or "... held by another process for too long".
  static Result<FileLock> acquire(const std::filesystem::path& path,
                                  std::chrono::milliseconds patience = std::chrono::seconds(30));

  FileLock(FileLock&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace pennox::helpers
