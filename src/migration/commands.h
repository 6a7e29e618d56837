// The import commands of the earlier desktop version.
#pragma once

#include <string>

#include "lib/app_state.h"
#include "migration/records.h"

namespace pennox::migration {

Result<AutoMigrationResult> auto_migrate_electron(lib::DbState& db, lib::SessionState& session);
Result<MigrationCheckResult> check_electron_migration(std::string migration_file_path);
Result<ImportMigrationResult> import_from_electron(ImportMigrationData data, lib::DbState& db,
                                                   lib::SessionState& session);

}  // namespace pennox::migration
