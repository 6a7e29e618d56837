#include "db/connection/database_manager.h"

#include <system_error>

#include "helpers/file_modes.h"

namespace pennox::db {

namespace {

constexpr int kOpenFlags =
    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
constexpr int kBusyTimeoutMs = 5000;
constexpr std::string_view kJournalModeWal = "PRAGMA journal_mode=WAL;";
constexpr std::string_view kForeignKeysOn = "PRAGMA foreign_keys=ON;";
// What a file's schema holds never runs functions with side effects (the store defines no
// triggers or views of its own; an imported file's are dropped).
constexpr std::string_view kSchemaNotTrusted = "PRAGMA trusted_schema=OFF;";
// Pages are read from the mapped file rather than copied through the page cache: a library whose
// covers outgrow the cache is listed at the cost of the rows, not of reading every page again.
constexpr std::string_view kMapFile = "PRAGMA mmap_size=268435456;";
// Said, not left to how the system's SQLite was built: every commit syncs the WAL, so a commit
// that returned survives a power cut.
constexpr std::string_view kSynchronousFull = "PRAGMA synchronous=FULL;";

constexpr std::string_view kInvalidUserIdEmpty = "Invalid user id: the id is empty";
constexpr std::string_view kInvalidUserIdDots = "Invalid user id: \".\" and \"..\" are not ids";
constexpr std::string_view kInvalidUserIdChars =
    "Invalid user id: it must not contain \"/\", \"\\\" or a NUL character";

}  // namespace

// The id becomes part of one file name; anything that could make it name another file is refused.
Status DatabaseManager::check_user_id(std::string_view user_id) {
  if (user_id.empty()) return fail(AppError::validation(std::string(kInvalidUserIdEmpty)));
  if (user_id == "." || user_id == "..")
    return fail(AppError::validation(std::string(kInvalidUserIdDots)));
  if (user_id.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
    return fail(AppError::validation(std::string(kInvalidUserIdChars)));
  return {};
}

std::filesystem::path DatabaseManager::database_path(std::string_view user_id) const {
  std::string name = "ostrane-local-";
  name += user_id;
  name += ".db";
  return data_dir_ / name;
}

Status DatabaseManager::open_user_database(std::string_view user_id) {
  if (connections_.find(user_id) != connections_.end()) return {};
  TRY(check_user_id(user_id));

  std::filesystem::path path = database_path(user_id);
  if (path.has_parent_path()) {
    if (auto ec = helpers::make_private_dir(path.parent_path())) return fail(AppError::io(ec.message()));
  }
  // Made 0600 before SQLite opens it: its -wal and -shm companions take the file's mode.
  if (auto ec = helpers::create_private_file(path)) return fail(AppError::io(ec.message()));

  Connection conn = TRY(Connection::open(path.string(), kOpenFlags));
  sqlite3_extended_result_codes(conn.raw(), 1);
  sqlite3_busy_timeout(conn.raw(), kBusyTimeoutMs);
  // On failure the new connection closes as it goes out of scope; nothing is stored.
  TRY(conn.execute_batch(kJournalModeWal));
  TRY(conn.execute_batch(kForeignKeysOn));
  TRY(conn.execute_batch(kSchemaNotTrusted));
  TRY(conn.execute_batch(kMapFile));
  TRY(conn.execute_batch(kSynchronousFull));

  connections_.emplace(std::string(user_id), std::move(conn));
  return {};
}

Result<std::reference_wrapper<Connection>> DatabaseManager::get_connection(
    std::string_view user_id) {
  auto it = connections_.find(user_id);
  if (it == connections_.end())
    return fail(invalid_parameter_name("No database connection for user: " + std::string(user_id)));
  return std::ref(it->second);
}

void DatabaseManager::close_user_database(std::string_view user_id) {
  auto it = connections_.find(user_id);
  if (it == connections_.end()) return;
  connections_.erase(it);  // the connection closes with its entry
}

}  // namespace pennox::db
