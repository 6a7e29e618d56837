// The import commands of the earlier desktop version.
#pragma once

#include <string>

#include "frame/app_state.h"
#include "migration/records.h"

namespace pennox::migration {

// Takes no path, as the search starts from the platform's configuration folder.
Result<AutoMigrationResult> auto_migrate_electron(frame::DbState& db, frame::SessionState& session);
// Gets neither store nor session, unlike the two imports.
Result<MigrationCheckResult> check_electron_migration(std::string migration_file_path);
// `data` carries just the path of the migration file.
Result<ImportMigrationResult> import_from_electron(ImportMigrationData data, frame::DbState& db,
                                                   frame::SessionState& session);

}  // namespace pennox::migration
