// Taking over what the earlier desktop version left on the machine: from a migration file, or
// automatically at first start. Nothing of the earlier version is changed but the migration file
// and the database files beside it, which the explicit import removes at the very end.
#pragma once

#include <filesystem>
#include <string>

#include "frame/app_state.h"
#include "migration/records.h"

namespace pennox::migration::MigrationService {

Result<MigrationCheckResult> check(const std::string& migration_file_path);
Result<ImportMigrationResult> import_from_file(const std::string& migration_file_path,
                                               frame::DbState& db, frame::SessionState& session);
// `roaming`: the folder that holds the earlier version's "Ostrane Pennox" and "Electron"
// folders; none means nothing is searched.
Result<AutoMigrationResult> auto_migrate(const std::optional<std::filesystem::path>& roaming,
                                         frame::DbState& db, frame::SessionState& session);

// Deletes the migration file, then the database files beside it; failures are ignored.
void remove_migration_files(const std::filesystem::path& migration_file, const std::string& user_id);

}  // namespace pennox::migration::MigrationService
