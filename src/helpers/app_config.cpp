#include "helpers/app_config.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <system_error>

#include "helpers/encoding.h"
#include "helpers/file_replace.h"
#include "helpers/file_modes.h"
#include "helpers/json_read.h"
#include "helpers/time_util.h"
#include "platform/folders.h"
#include "platform/random.h"

namespace pennox::helpers {

namespace {

std::string errno_text(int err) {
  return std::system_category().message(err);
}

// A flat record, one key per line: the record's own field list and codecs, pretty-printed.
template <class T, size_t... I>
void write_pretty_fields(std::string& out, const T& v, std::index_sequence<I...>) {
  constexpr auto fs = T::fields();
  out += "{";
  ((out += (I == 0 ? "\n  \"" : ",\n  \""), out += std::get<I>(fs).key, out += "\": ",
    rec::Codec<std::remove_cvref_t<decltype(v.*(std::get<I>(fs).member))>>::write(
        out, v.*(std::get<I>(fs).member))),
   ...);
  out += "\n}";
}

Result<std::string> read_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(AppError::keyring("Failed to read config: " + errno_text(errno)));
  std::string text;
  std::array<char, 8192> buf;
  while (true) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return fail(AppError::keyring("Failed to read config: " + errno_text(err)));
    }
    if (n == 0) break;
    text.append(buf.data(), static_cast<size_t>(n));
  }
  ::close(fd);
  if (!is_valid_utf8(text)) {
    return fail(AppError::keyring("Failed to read config: stream did not contain valid UTF-8"));
  }
  return text;
}

// Writes `bytes` to a new file beside `path` and renames it over `path`.
Status replace_file(const std::filesystem::path& path, std::string_view bytes) {
  if (auto failed = replace_file_whole(path, bytes, 0600))
    return fail(AppError::internal("Failed to write config: " + failed->cause));
  return {};
}

// A change that leaves the configuration as it was writes nothing (nor flushes it to disk): the
// same author's every start, a PIN accepted with no failure before it.
template <class Change>
Status update_app_config(Change change) {
  AppConfig config = TRY(read_app_config());
  const std::string before = app_config_text(config);
  change(config);
  if (app_config_text(config) == before) return {};
  return write_app_config(config);
}

}  // namespace

std::filesystem::path app_config_path() {
  return platform::app_data_dir() / "app-config.json";
}

std::string app_config_text(const AppConfig& config) {
  std::string out;
  write_pretty_fields(out, config,
                      std::make_index_sequence<std::tuple_size_v<decltype(AppConfig::fields())>>{});
  return out;
}

namespace {

// A damaged file is moved aside, its bytes kept for whoever wants to look, and read as absent:
// one bad write must not lock every later sign-in out until someone deletes it by hand.
AppConfig set_aside(const std::filesystem::path& path, const std::string& cause) {
  auto aside = path;
  aside += ".damaged-" + std::to_string(now_unix()) + "-" + hex_encode(platform::random_bytes<4>());
  std::error_code ec;
  std::filesystem::rename(path, aside, ec);
  if (ec) {
    std::fprintf(stderr, "pennox: %s is damaged (%s) and could not be moved aside (%s); read as absent\n",
                 path.c_str(), cause.c_str(), ec.message().c_str());
  } else {
    std::fprintf(stderr, "pennox: %s was damaged (%s); kept as %s, read as absent\n", path.c_str(),
                 cause.c_str(), aside.filename().c_str());
  }
  return AppConfig{};
}

}  // namespace

Result<AppConfig> read_app_config() {
  const auto path = app_config_path();
  std::error_code ec;
  if (!std::filesystem::exists(path, ec) || ec) return AppConfig{};
  if (std::filesystem::is_directory(path, ec)) return set_aside(path, "a folder stands in its place");
  auto text = read_file(path);
  if (!text) {
    // Bytes that are not UTF-8 are damage; a file that cannot be read at all is not ours to move.
    if (text.error().message().ends_with("valid UTF-8")) return set_aside(path, text.error().message());
    return fail(text.error());
  }
  auto parsed = json::parse_strict(*text);
  if (!parsed) return set_aside(path, "Config JSON parse error: " + parsed.error().message());
  auto config = rec::read<AppConfig>(*parsed);
  if (!config) return set_aside(path, "Config JSON parse error: " + config.error());
  return std::move(*config);
}

Status write_app_config(const AppConfig& config) {
  const auto path = app_config_path();
  if (auto ec = make_private_dir(path.parent_path()))
    return fail(AppError::internal("Failed to create dir: " + ec.message()));
  return replace_file(path, app_config_text(config));
}

Status set_last_user_id(std::string_view user_id) {
  return update_app_config([&](AppConfig& c) { c.last_user_id = std::string(user_id); });
}

Status record_pin_failure() {
  return update_app_config([](AppConfig& c) {
    if (c.pin_failed_attempts < std::numeric_limits<int32_t>::max()) ++c.pin_failed_attempts;
    if (c.pin_failed_attempts > kPinFailuresBeforeLock)
      c.pin_locked_until = now_unix() + kPinLockSeconds;
  });
}

Status reset_pin_attempts() {
  return update_app_config([](AppConfig& c) {
    c.pin_failed_attempts = 0;
    c.pin_locked_until.reset();
  });
}

Status check_pin_lock() {
  AppConfig config = TRY(read_app_config());
  const int64_t now = now_unix();
  if (config.pin_locked_until && now < *config.pin_locked_until) {
    return fail(AppError::authentication("Too many attempts. Try again in " +
                                         std::to_string(*config.pin_locked_until - now) +
                                         " seconds."));
  }
  return {};
}

}  // namespace pennox::helpers
