/*
 * Passes each import command on to MigrationService and returns its result unchanged. The
 * automatic import supplies the platform's configuration folder as the place to search, while the
 * other two work from a path the caller names.
 */
#include "migration/commands.h"

#include "migration/service.h"
#include "platform/folders.h"

namespace pennox::migration {

Result<AutoMigrationResult> auto_migrate_electron(frame::DbState& db, frame::SessionState& session) {
  // The earlier desktop framework kept its per-user folders in the configuration folder.
  return MigrationService::auto_migrate(platform::config_dir(), db, session);
}

Result<MigrationCheckResult> check_electron_migration(std::string migration_file_path) {
  return MigrationService::check(migration_file_path);
}

Result<ImportMigrationResult> import_from_electron(ImportMigrationData data, frame::DbState& db,
                                                   frame::SessionState& session) {
  return MigrationService::import_from_file(data.migration_file_path, db, session);
}

}  // namespace pennox::migration
