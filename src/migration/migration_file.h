// Reading the migration file and the earlier version's settings, and the checks on what they
// name. Error texts never quote a file's content: the migration file holds key material.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "helpers/error.h"
#include "migration/records.h"

namespace pennox::migration {

// What the migration file and the earlier version's settings may hold: a few short strings.
inline constexpr size_t kMaxTextFileBytes = 1u << 20;

// The whole file as UTF-8 text (AppError::Io on failure, invalid UTF-8 included, and for a file
// larger than kMaxTextFileBytes).
Result<std::string> read_text_file(const std::filesystem::path& path);

// The migration file's form; AppError::Json for text that is not one (a repeated key included).
Result<ElectronMigrationFile> parse_migration_file(std::string_view text);

// Whether an id taken from a file may name files and credential entries: not empty, no "/",
// "\", ":" or NUL, and not "." or "..".
bool is_safe_user_id(std::string_view id);

// "ostrane-local-" + id + ".db".
std::string database_file_name(std::string_view user_id);

// The string members of "secure-config.json" that are usable (not "encrypted:..."); a missing,
// unreadable or malformed file gives none.
std::map<std::string, std::string> read_secure_config(const std::filesystem::path& path);

}  // namespace pennox::migration
