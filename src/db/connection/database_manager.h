// The local store of the process: one SQLite database file per user in the application data
// directory, and at most one open connection per user, owned here and lent to callers. The
// manager applies no schema; callers run it on the connection after opening. It does no locking
// of its own: the owner keeps it behind one mutex and uses borrowed connections only while holding
// that mutex.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "db/sqlite/sqlite.h"
#include "helpers/error.h"

namespace pennox::db {

class DatabaseManager {
 public:
  // Creates no folder and opens no file.
  explicit DatabaseManager(std::filesystem::path data_dir) : data_dir_(std::move(data_dir)) {}
  DatabaseManager(DatabaseManager&&) = default;
  DatabaseManager& operator=(DatabaseManager&&) = default;
  DatabaseManager(const DatabaseManager&) = delete;
  DatabaseManager& operator=(const DatabaseManager&) = delete;

  const std::filesystem::path& data_dir() const { return data_dir_; }

  // "ostrane-local-{user_id}.db" directly inside the data directory, the id inserted unchanged.
  std::filesystem::path database_path(std::string_view user_id) const;

  // Opens (creating when missing) the user's database: WAL journal, foreign keys on, extended
  // result codes, a 5 s busy timeout. Does nothing when the user's connection is already open.
  // An id that is empty, "." or "..", or holds "/", "\" or a NUL byte is refused with
  // AppError::Validation before anything is touched; a folder that cannot be created is
  // AppError::Io; a file that cannot be opened or set up is AppError::Database.
  Status open_user_database(std::string_view user_id);

  // The user's open connection, lent for as long as the caller holds the manager's lock:
  //   db::Connection& conn = TRY(manager.get_connection(user_id));
  // Never opens anything: without an open connection the answer is the invalid-parameter-name
  // error "Invalid parameter name: No database connection for user: {user_id}".
  Result<std::reference_wrapper<Connection>> get_connection(std::string_view user_id);

  // The check open_user_database makes of an id before anything is touched.
  static Status check_user_id(std::string_view user_id);

  // Closes and forgets the user's connection; an id without one changes nothing. The file stays.
  void close_user_database(std::string_view user_id);

 private:
  struct IdHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  std::filesystem::path data_dir_;
  std::unordered_map<std::string, Connection, IdHash, std::equal_to<>> connections_;
};

}  // namespace pennox::db
