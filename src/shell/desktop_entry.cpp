// The explicit install step for deep links: a desktop entry in the user's applications folder
// that names this program as the handler of "ostranepennox:" addresses, with our icon.
#include <gio/gdesktopappinfo.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "helpers/file_replace.h"
#include "shell/shell.h"

namespace pennox::shell {

namespace embedded {
extern const std::string_view kDesktopEntry;
extern const std::string_view kIcon256Png;
}  // namespace embedded

namespace {

// An Exec argument quoted as desktop entries require.
std::string quote_exec(const std::string& path) {
  std::string out = "\"";
  for (char c : path) {
    // The backslash is doubled because the entry is unescaped twice, first as a desktop file
    // string and then as a quoted argument: `$` is written as `\\$`, read as `\$`, and ends up as
    // `$`.
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += "\\\\";
    // A single percent sign would start a field code such as %u.
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

void replace(std::string& s, std::string_view key, const std::string& value) {
  for (auto at = s.find(key); at != std::string::npos; at = s.find(key, at + value.size()))
    s.replace(at, key.size(), value);
}

// Creates missing parent folders first; false means that either the folders or the file could not
// be written.
bool write_file(const std::filesystem::path& p, std::string_view bytes) {
  std::error_code ec;
  std::filesystem::create_directories(p.parent_path(), ec);
  return !ec && !helpers::replace_file_whole(p, bytes, 0644);
}

}  // namespace

int install_desktop_entry(const std::string& program_path) {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  std::filesystem::path base;
  // A relative XDG_DATA_HOME is ignored, and the folder under HOME is used instead.
  if (xdg && *xdg && std::filesystem::path(xdg).is_absolute())
    base = xdg;
  else if (home && *home)
    base = std::filesystem::path(home) / ".local" / "share";
  else {
    std::cerr << "no data folder to install into\n";
    return 1;
  }
  std::string id(kIdentifier);
  auto icon = base / "icons" / "hicolor" / "256x256" / "apps" / (id + ".png");
  auto entry = base / "applications" / (id + ".desktop");
  std::string text(embedded::kDesktopEntry);
  // The path is made absolute because the entry is later launched from some other working
  // directory.
  replace(text, "@EXEC@", quote_exec(std::filesystem::absolute(program_path).string()));
  replace(text, "@ICON@", icon.string());
  // The icon goes first, so a failure there leaves no new entry pointing at a missing icon.
  if (!write_file(icon, embedded::kIcon256Png) || !write_file(entry, text)) {
    std::cerr << "cannot write " << entry << "\n";
    return 1;
  }
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.c_str());
  GError* err = nullptr;
  std::string type = "x-scheme-handler/" + std::string(kDeepLinkScheme);
  // When the entry cannot be loaded `info` is null and `err` stays unset, hence the fallback text
  // in the message.
  if (!info || !g_app_info_set_as_default_for_type(G_APP_INFO(info), type.c_str(), &err)) {
    std::cerr << "cannot register the " << kDeepLinkScheme
              << " scheme: " << (err ? err->message : "invalid desktop entry") << "\n";
    if (err) g_error_free(err);
    if (info) g_object_unref(info);
    return 1;
  }
  g_object_unref(info);
  std::cout << "installed " << entry.string() << "\n";
  return 0;
}

}  // namespace pennox::shell
