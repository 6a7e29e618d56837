/*
 * Turns a page's suggested file name into a path to save to. The name is cleaned and shortened
 * first, then joined to the download folder, with a number added if it is taken. The path is only
 * checked, not created, so it is free just at the time of the check.
 */
#include "shell/core/downloads.h"

#include <system_error>

#include "platform/folders.h"

namespace pennox::shell {

namespace {

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// At most `limit` bytes of `text`, never ending inside a UTF-8 sequence.
std::string cut_utf8(std::string_view text, size_t limit) {
  if (text.size() <= limit) return std::string(text);
  // text[end] is the first byte dropped; while it continues a character, the cut moves back.
  // Cutting "abcé" (5 bytes) to 4 gives "abc".
  size_t end = limit;
  while (end > 0 && is_continuation(static_cast<unsigned char>(text[end]))) --end;
  return std::string(text.substr(0, end));
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '.')) s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

std::string safe_download_name(std::string_view suggested) {
  std::string clean;
  clean.reserve(suggested.size());
  for (char ch : suggested) {
    // Where char is signed, UTF-8 bytes would be negative and pass for control characters without
    // this cast.
    auto c = static_cast<unsigned char>(ch);
    clean += (c < 0x20 || c == 0x7F || c == '/') ? '_' : ch;
  }
  std::string name(trim(clean));
  if (name.empty()) return "download";
  if (name.size() <= kMaxDownloadName) return name;
  auto dot = name.rfind('.');
  // An extension counts up to 16 bytes, dot included. A 250-byte name ending in ".txt" keeps 196
  // bytes of stem plus those 4.
  std::string ext = dot != std::string::npos && dot > 0 && name.size() - dot <= 16 ? name.substr(dot) : "";
  return cut_utf8(std::string_view(name).substr(0, name.size() - ext.size()),
                  kMaxDownloadName - ext.size()) +
         ext;
}

std::optional<std::filesystem::path> free_download_path(const std::filesystem::path& dir,
                                                         const std::string& name) {
  std::error_code ec;
  auto candidate = dir / name;
  // symlink_status does not follow links, so a dangling link also counts as taken.
  if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, ec))) return candidate;
  auto dot = name.rfind('.');
  // Only the last dot splits: "a.tar.gz" becomes "a.tar (1).gz", and ".rc" becomes ".rc (1)".
  std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  std::string ext = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
  for (int n = 1; n <= 1000; ++n) {
    candidate = dir / (stem + " (" + std::to_string(n) + ")" + ext);
    if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, ec))) return candidate;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> download_destination(std::string_view suggested) {
  auto dir = platform::download_dir();
  if (!dir) return std::nullopt;
  std::error_code ec;
  std::filesystem::create_directories(*dir, ec);
  // The result of creating the folder is not read; this test decides.
  if (!std::filesystem::is_directory(*dir, ec)) return std::nullopt;
  return free_download_path(*dir, safe_download_name(suggested));
}

}  // namespace pennox::shell
