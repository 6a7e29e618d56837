// The user's known folders, after the XDG base-directory rules, and the application's data
// directory. An unresolvable folder is std::nullopt; nothing here creates a folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace pennox::platform {

// The application identifier: names the data directory and the credential-store service.
inline constexpr std::string_view kAppIdentifier = "com.ostrane.pennox.desktop";

// The user profile folder: $HOME when absolute, else the home folder of the user's passwd entry.
std::optional<std::filesystem::path> user_profile_dir();
// The roaming application-data folder: $XDG_DATA_HOME when set and absolute, else
// {profile}/.local/share.
std::optional<std::filesystem::path> roaming_app_data_dir();
// The configuration folder: $XDG_CONFIG_HOME when set and absolute, else {profile}/.config.
std::optional<std::filesystem::path> config_dir();

// The user's download folder, by the XDG user-dirs rules: XDG_DOWNLOAD_DIR of
// {config}/user-dirs.dirs ("$HOME/..." or an absolute path), else the variable of that name in the
// environment when absolute, else {profile}/Downloads.
std::optional<std::filesystem::path> download_dir();

// The application data directory: {roaming}/com.ostrane.pennox.desktop, or
// ./com.ostrane.pennox.desktop (relative to the working directory) when the roaming folder
// cannot be resolved. Read from the environment on each call.
std::filesystem::path app_data_dir();

}  // namespace pennox::platform
