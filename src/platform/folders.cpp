/*
 * Finds the user's folders from environment variables, falling back on the passwd entry for the
 * home folder and on fixed names below it. The configuration and data folders share one lookup,
 * and the download folder builds on the configuration folder, whose user-dirs.dirs it parses.
 * Nothing is cached, so each call sees the current environment.
 */
#include "platform/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace pennox::platform {

namespace {

// An environment variable holding an absolute path; XDG treats a relative one as unset.
std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return std::nullopt;
  std::filesystem::path p(v);
  if (!p.is_absolute()) return std::nullopt;
  return p;
}

std::optional<std::filesystem::path> passwd_home() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it has no limit to suggest; 16384 bytes is then the starting size.
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  // ERANGE means the entry did not fit: the buffer doubles, from 16384 in six steps to 1 MiB,
  // where the loop gives up and found stays null.
  while (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == ERANGE &&
         buf.size() < (1u << 20)) {
    buf.resize(buf.size() * 2);
  }
  if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') return std::nullopt;
  // pw_dir points into buf, so the path has to copy the text before the function returns.
  return std::filesystem::path(found->pw_dir);
}

std::optional<std::filesystem::path> xdg_dir(const char* variable, const char* under_home) {
  if (auto p = absolute_env(variable)) return p;
  auto home = user_profile_dir();
  if (!home) return std::nullopt;
  return *home / under_home;
}

}  // namespace

std::optional<std::filesystem::path> user_profile_dir() {
  if (auto home = absolute_env("HOME")) return home;
  return passwd_home();
}

std::optional<std::filesystem::path> roaming_app_data_dir() {
  return xdg_dir("XDG_DATA_HOME", ".local/share");
}

std::optional<std::filesystem::path> config_dir() {
  return xdg_dir("XDG_CONFIG_HOME", ".config");
}

namespace {

// One value of user-dirs.dirs: a double-quoted "$HOME/..." or absolute path (the file's only
// forms); anything else counts as unset.
std::optional<std::filesystem::path> user_dirs_value(std::string_view value,
                                                     const std::filesystem::path& home) {
  // The length test matters for a lone quote, which is both first and last character.
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::nullopt;
  std::string text;
  for (size_t i = 1; i + 1 < value.size(); ++i) {
    // A backslash yields the character after it, unless that is the closing quote: in "a\" the
    // backslash is kept.
    if (value[i] == '\\' && i + 2 < value.size()) ++i;
    text += value[i];
  }
  if (text == "$HOME") return home;
  // "$HOME/Files" becomes Files under home; "$HOMEX/Files" matches no form and counts as unset.
  if (text.starts_with("$HOME/")) return home / text.substr(6);
  if (!text.empty() && text.front() == '/') return std::filesystem::path(text);
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> download_dir() {
  auto home = user_profile_dir();
  if (!home) return std::nullopt;
  if (auto config = config_dir()) {
    // A missing file needs no check: the first getline fails and found stays empty.
    std::ifstream in(*config / "user-dirs.dirs");
    std::optional<std::filesystem::path> found;
    for (std::string line; std::getline(in, line);) {
      std::string_view l(line);
      while (!l.empty() && (l.front() == ' ' || l.front() == '\t')) l.remove_prefix(1);
      if (!l.starts_with("XDG_DOWNLOAD_DIR=")) continue;
      // 17 is the length of "XDG_DOWNLOAD_DIR=". Trailing blanks and a carriage return are then
      // cut, since the value must end in its quote.
      l.remove_prefix(17);
      while (!l.empty() && (l.back() == ' ' || l.back() == '\t' || l.back() == '\r')) l.remove_suffix(1);
      // The last valid assignment wins, as when the file is sourced.
      if (auto v = user_dirs_value(l, *home)) found = v;
    }
    if (found) return found;
  }
  if (auto env = absolute_env("XDG_DOWNLOAD_DIR")) return env;
  return *home / "Downloads";
}

std::filesystem::path app_data_dir() {
  auto base = roaming_app_data_dir();
  return (base ? *base : std::filesystem::path(".")) / kAppIdentifier;
}

}  // namespace pennox::platform
