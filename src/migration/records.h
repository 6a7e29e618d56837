// The migration file of the earlier desktop version, and the answers of the import commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "helpers/record.h"

namespace pennox::migration {

// The form of the migration file. Every text but `pin_hash` is a plain string, so an empty one is
// not told apart by type from a missing one.
struct ElectronMigrationFile {
  uint32_t version = 0;
  std::string user_id;
  std::string encryption_key;
  std::optional<std::string> pin_hash;
  std::string db_source;
  static constexpr std::string_view kRecordName = "ElectronMigrationFile";
  static constexpr auto fields() {
    using T = ElectronMigrationFile;
    // These strings are the keys in the file, in snake_case, whereas the records below use
    // camelCase. Changing one changes which files can be read.
    return std::tuple{rec::field("version", &T::version), rec::field("user_id", &T::user_id),
                      rec::field("encryption_key", &T::encryption_key),
                      rec::field("pin_hash", &T::pin_hash), rec::field("db_source", &T::db_source)};
  }
};

// The answer to a check. By default nothing is found, and the optional members stay unset until
// there is something to name.
struct MigrationCheckResult {
  bool found = false;
  std::optional<std::string> user_id;
  bool has_db = false;
  std::optional<std::string> migration_path;
  static constexpr std::string_view kRecordName = "MigrationCheckResult";
  static constexpr auto fields() {
    using T = MigrationCheckResult;
    // The key is written separately from the member, so `has_db` travels as "hasDb" and renaming
    // the C++ member leaves the front end's key alone.
    return std::tuple{rec::field("found", &T::found), rec::field("userId", &T::user_id),
                      rec::field("hasDb", &T::has_db),
                      rec::field("migrationPath", &T::migration_path)};
  }
};

// The request of the file import; its single key is "migrationFilePath".
struct ImportMigrationData {
  std::string migration_file_path;
  static constexpr std::string_view kRecordName = "ImportMigrationData";
  static constexpr auto fields() {
    return std::tuple{rec::field("migrationFilePath", &ImportMigrationData::migration_file_path)};
  }
};

// Starts as not successful, with neither a user nor an error text, so a success has to be set
// explicitly.
struct ImportMigrationResult {
  bool success = false;
  std::optional<std::string> user_id;
  std::optional<std::string> error;
  static constexpr std::string_view kRecordName = "ImportMigrationResult";
  static constexpr auto fields() {
    using T = ImportMigrationResult;
    return std::tuple{rec::field("success", &T::success), rec::field("userId", &T::user_id),
                      rec::field("error", &T::error)};
  }
};

// The outcome of the automatic import. Token, key, PIN and database each have their own flag
// beside the overall `migrated`, so a partial result can be expressed.
struct AutoMigrationResult {
  bool migrated = false;
  std::optional<std::string> user_id;
  bool token_migrated = false;
  bool key_migrated = false;
  bool pin_migrated = false;
  bool db_migrated = false;
  std::optional<std::string> error;
  static constexpr std::string_view kRecordName = "AutoMigrationResult";
  static constexpr auto fields() {
    using T = AutoMigrationResult;
    // A new member also needs an entry here, as this tuple is what ties members to their JSON
    // keys.
    return std::tuple{rec::field("migrated", &T::migrated), rec::field("userId", &T::user_id),
                      rec::field("tokenMigrated", &T::token_migrated),
                      rec::field("keyMigrated", &T::key_migrated),
                      rec::field("pinMigrated", &T::pin_migrated),
                      rec::field("dbMigrated", &T::db_migrated), rec::field("error", &T::error)};
  }
};

}  // namespace pennox::migration
