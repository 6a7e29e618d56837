// "app-config.json" in the application data directory: the last user who signed in on this
// machine and the offline-PIN lock-out. Every call reads the file afresh; writes replace it whole
// through a temporary file renamed into place, so a crash never leaves half a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "helpers/error.h"
#include "helpers/record.h"

namespace pennox::helpers {

struct AppConfig {
  std::optional<std::string> last_user_id;
  int32_t pin_failed_attempts = 0;
  std::optional<int64_t> pin_locked_until;  // Unix seconds

  static constexpr std::string_view kRecordName = "AppConfig";
  static constexpr auto fields() {
    return std::tuple{rec::field("last_user_id", &AppConfig::last_user_id),
                      rec::field_default("pin_failed_attempts", &AppConfig::pin_failed_attempts),
                      rec::field("pin_locked_until", &AppConfig::pin_locked_until)};
  }
  bool operator==(const AppConfig&) const = default;
};

// From the fifth failed PIN entry in a row on, each failure locks PIN entry for this long.
inline constexpr int32_t kPinFailuresBeforeLock = 4;
inline constexpr int64_t kPinLockSeconds = 300;

// {app data dir}/app-config.json (platform::app_data_dir()).
std::filesystem::path app_config_path();

// The file's text: the three keys in order, one per line, indented by two spaces, absent values
// as null, no newline after the closing brace.
std::string app_config_text(const AppConfig& config);

// The defaults when nothing is at the path. A damaged file (not JSON, truncated, empty, values of
// the wrong type, a repeated key, bytes that are not UTF-8, a folder in its place) is moved
// aside as "app-config.json.damaged-{unix time}-{random}", logged, and read as the defaults; the
// next change writes a sound file. A file that cannot be read at all: AppError::Keyring "Failed
// to read config: " + the system's text.
Result<AppConfig> read_app_config();
// Creates the folder if needed. AppError::Internal "Failed to create dir: " / "Failed to write
// config: " + the system's text.
Status write_app_config(const AppConfig& config);

// Read, change, write; a read error is returned before anything is written.
Status set_last_user_id(std::string_view user_id);
// One more failed PIN entry (the count saturates); from the fifth on, locked until now + 300.
Status record_pin_failure();
// Count 0, no lock.
Status reset_pin_attempts();
// AppError::Authentication "Too many attempts. Try again in {n} seconds." while the lock runs
// (n = seconds left, at least 1). Writes nothing.
Status check_pin_lock();

}  // namespace pennox::helpers
