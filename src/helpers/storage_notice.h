// Writes that only remember something for later (the chapter last opened in a book, the last
// account of this computer, the PIN count put back to zero) never cost the author a read or a
// start. A failed one is logged and kept here until the front end asks for it, so that the
// author hears why (above all: the disk is full) instead of losing the read.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "helpers/error.h"
#include "helpers/record.h"

namespace pennox::helpers {

struct StorageNotice {
  bool disk_full = false;
  std::string what;  // kLastChapterNote, kLastUserNote

  static constexpr std::string_view kRecordName = "StorageNotice";
  static constexpr auto fields() {
    return std::tuple{rec::field("diskFull", &StorageNotice::disk_full),
                      rec::field("what", &StorageNotice::what)};
  }
  bool operator==(const StorageNotice&) const = default;
};

inline constexpr std::string_view kLastChapterNote = "lastChapter";
inline constexpr std::string_view kLastUserNote = "lastUser";

// Whether the file system holding `path` (a file or a folder) has no room left for us.
bool disk_full(const std::filesystem::path& path);

// Logs that the write `what` failed with `error` (its text never holds a secret) and keeps it
// for take_storage_notice; `where` is the file or folder written, to tell a full disk.
void note_unremembered(std::string_view what, const AppError& error,
                       const std::filesystem::path& where);

// The failure noted since the last call, the latest one; forgotten once taken.
std::optional<StorageNotice> take_storage_notice();

}  // namespace pennox::helpers
