#include "helpers/storage_notice.h"

#include <sys/statvfs.h>

#include <cstdio>
#include <mutex>

namespace pennox::helpers {

namespace {

// Below this a write of a page or a small file fails; the figure SQLite and the file system need
// is not known in advance, so a little room counts as none.
constexpr unsigned long long kRoomBytes = 256 * 1024;

std::mutex g_mutex;
std::optional<StorageNotice> g_notice;

}  // namespace

bool disk_full(const std::filesystem::path& path) {
  std::error_code ec;
  auto folder = std::filesystem::is_directory(path, ec) ? path : path.parent_path();
  struct statvfs s {};
  if (::statvfs(folder.empty() ? "." : folder.c_str(), &s) != 0) return false;
  return static_cast<unsigned long long>(s.f_bavail) * s.f_frsize < kRoomBytes;
}

void note_unremembered(std::string_view what, const AppError& error,
                       const std::filesystem::path& where) {
  StorageNotice notice{disk_full(where), std::string(what)};
  std::fprintf(stderr, "pennox: could not record %.*s%s: %s\n", static_cast<int>(what.size()),
               what.data(), notice.disk_full ? " (the disk is full)" : "", error.message().c_str());
  std::lock_guard lock(g_mutex);
  g_notice = std::move(notice);
}

std::optional<StorageNotice> take_storage_notice() {
  std::lock_guard lock(g_mutex);
  return std::exchange(g_notice, std::nullopt);
}

}  // namespace pennox::helpers
