/*
 * Moves an earlier version's database, encryption key and PIN hash into this program's own
 * storage, either from a migration file or by searching the old application folders. Both ways
 * work on a copy in the data folder, bring it to the current schema, store the credentials and
 * record the last user. The import tests the key against the copy before storing it and again
 * afterwards, and deletes its source files only then; the automatic way makes no such test and
 * deletes no old file. Helpers that use the database manager take its lock themselves, so they are
 * called with it released.
 */
#include "migration/service.h"

#include <algorithm>
#include <vector>

#include "db/schema/migrations.h"
#include "db/schema/schema.h"
#include "domains/user/service.h"
#include "helpers/app_config.h"
#include "helpers/credentials.h"
#include "helpers/crypto.h"
#include "platform/credential_store.h"
#include "frame/shared.h"
#include "migration/copy.h"
#include "migration/migration_file.h"

namespace pennox::migration::MigrationService {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDbPrefix = "ostrane-local-";
constexpr std::string_view kDbSuffix = ".db";

AppError db_lock_error() { return AppError::internal(std::string("DB lock: ") + frame::kPoisonedCause); }
AppError session_lock_error() {
  return AppError::internal(std::string("Session lock: ") + frame::kPoisonedCause);
}

// The error-code overload does not throw: a path that cannot be examined, say inside an unreadable
// folder, counts as absent.
bool path_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// A bare "m.json" has an empty parent and gives "."; "/d/m.json" gives "/d".
fs::path folder_of(const fs::path& file) {
  fs::path parent = file.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

// Opens the user's database and brings it to the current schema; the manager lock is taken here.
Status open_and_prepare(frame::DbState& db, const std::string& user_id) {
  auto m = db.lock();
  if (m.poisoned()) return fail(db_lock_error());
  // The database is opened first because get_connection asks for it by the same user id, and the
  // schema is created before the migrations run on it. The reference c is used only while m holds
  // the lock.
  TRY(m->open_user_database(user_id));
  db::Connection& c = TRY(m->get_connection(user_id));
  TRY(db::schema::create_schema(c));
  TRY(db::schema::run_migrations(c));
  return {};
}

// Undoes a copy that a later step could not complete, so that a retry finds the place free.
void forget_copy(frame::DbState& db, const std::string& user_id, const fs::path& dest) {
  auto m = db.lock();
  // Closed before the files are removed, so that no managed connection is left on a deleted
  // database.
  m->close_user_database(user_id);
  remove_database_files(dest);
}

Status set_session_user(frame::SessionState& session, const std::string& user_id) {
  auto g = session.lock();
  if (g.poisoned()) return fail(session_lock_error());
  g->set_user(user_id);
  return {};
}

// A refusal is a successful Result holding false and a reason; errors travel through fail().
// Callers have to look at both.
ImportMigrationResult refused(std::string why) { return {false, std::nullopt, std::move(why)}; }

constexpr std::string_view kKeyDoesNotOpen =
    "The key in the migration file does not open its database: nothing was imported, and the "
    "migration file and the earlier version's database were left as they were.";
constexpr std::string_view kNoReadBack =
    "The imported database does not read back with its stored key: nothing was imported, and "
    "the migration file and the earlier version's database were left as they were.";

// What a sign-in would find: the key decodes and the copy's encrypted fields decrypt with it.
Result<bool> key_opens_copy(const fs::path& copy, const std::string& key_material) {
  // An undecodable key is a plain false, which the import turns into a refusal, while a copy that
  // cannot be opened is an error.
  if (!helpers::decode_field_key(key_material)) return false;
  // Without SQLITE_OPEN_CREATE a missing copy fails to open instead of becoming a new empty
  // database. The connection is local, so it is gone before the import deletes the copy or opens
  // it through the manager.
  db::Connection c = TRY(db::Connection::open(copy.string(), SQLITE_OPEN_READWRITE));
  return domains::user::UserService::key_opens_library(c, key_material);
}

// The imported library as the next command will see it: the stored key, the open connection.
Result<bool> reads_back(frame::DbState& db, const std::string& user_id) {
  std::string key = TRY(helpers::read_user_encryption_key(user_id));
  auto m = db.lock();
  if (m.poisoned()) return fail(db_lock_error());
  db::Connection& c = TRY(m->get_connection(user_id));
  return domains::user::UserService::key_opens_library(c, key);
}

// Puts a credential-store entry back as it was before the import wrote it.
void restore_entry(const std::string& entry, const Result<std::optional<std::string>>& was) {
  // If the earlier read failed, the old value is unknown and the entry is left alone. Otherwise a
  // value is written back, and an empty optional means no entry existed, so the new one is
  // removed.
  if (!was) return;
  if (*was) (void)helpers::keyring_set(entry, **was);
  else (void)platform::credential_store().remove(entry);
}

// The user id of an old database's file name: leading prefixes and trailing suffixes removed.
std::optional<std::string> old_database_user(std::string_view name) {
  // "ostrane-local-ostrane-local-7.db.db" gives "7", and "ostrane-local-7.db-wal" is rejected for
  // its ending. "ostrane-local-.db" gives an empty id, not nullopt.
  if (!name.starts_with(kDbPrefix) || !name.ends_with(kDbSuffix)) return std::nullopt;
  while (name.starts_with(kDbPrefix)) name.remove_prefix(kDbPrefix.size());
  while (name.ends_with(kDbSuffix)) name.remove_suffix(kDbSuffix.size());
  return std::string(name);
}

struct OldDatabase {
  std::string user_id;
  fs::path path;
};

// A missing or unlistable folder gives an empty list; an error midway ends the walk and keeps what
// was found so far.
std::vector<OldDatabase> list_old_databases(const fs::path& folder) {
  std::vector<OldDatabase> out;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return out;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return out;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    if (auto id = old_database_user(it->path().filename().string()))
      out.push_back({*id, it->path()});
  }
  // The listing order of the file system is arbitrary; sorted, "the first" is always the same.
  std::sort(out.begin(), out.end(),
            [](const OldDatabase& a, const OldDatabase& b) { return a.path < b.path; });
  return out;
}

}  // namespace

Result<MigrationCheckResult> check(const std::string& path_text) {
  fs::path path(path_text);
  if (!path_exists(path)) return MigrationCheckResult{};
  std::string text = TRY(read_text_file(path));
  ElectronMigrationFile file = TRY(parse_migration_file(text));
  // The id becomes part of a file name, so it is tested before a path is built from it.
  if (!is_safe_user_id(file.user_id))
    return fail(AppError::validation("The migration file names an invalid user id."));
  MigrationCheckResult r;
  r.found = true;
  r.user_id = file.user_id;
  // Covers only the database beside the migration file. The import can also fall back on
  // db_source, so false here does not rule an import out.
  r.has_db = path_exists(folder_of(path) / database_file_name(file.user_id));
  r.migration_path = path_text;
  return r;
}

void remove_migration_files(const fs::path& migration_file, const std::string& user_id) {
  std::error_code ec;
  fs::remove(migration_file, ec);
  // Only the database beside the migration file goes, with its SQLite side files; one that was
  // read from db_source elsewhere stays.
  fs::path beside = folder_of(migration_file) / database_file_name(user_id);
  fs::remove(beside, ec);
  fs::remove(companion_path(beside, "db-wal"), ec);
  fs::remove(companion_path(beside, "db-shm"), ec);
}

Result<ImportMigrationResult> import_from_file(const std::string& path_text, frame::DbState& db,
                                               frame::SessionState& session) {
  fs::path path(path_text);
  if (!path_exists(path)) return refused("Migration file not found");
  std::string text = TRY(read_text_file(path));
  ElectronMigrationFile file = TRY(parse_migration_file(text));
  if (file.version != 1) return refused("Unsupported version: " + std::to_string(file.version));
  if (!is_safe_user_id(file.user_id))
    return refused("Invalid user id: it must not contain \"/\", \"\\\", \":\" or a NUL character");
  const std::string& u = file.user_id;

  // The database beside the migration file wins; the path recorded in the file is tried only when
  // that one is absent.
  fs::path source = folder_of(path) / database_file_name(u);
  if (!path_exists(source)) {
    if (file.db_source.empty() || !path_exists(file.db_source)) return refused("Database file not found.");
    source = file.db_source;
  }

  fs::path dest;
  {
    // The lock covers the copying and ends with this block, because forget_copy and
    // open_and_prepare take it again.
    auto m = db.lock();
    if (m.poisoned()) return fail(db_lock_error());
    dest = m->data_dir() / database_file_name(u);
    TRY(copy_database(source, dest));
  }

  // A key that does not open the data would leave a library nothing can read, and the clean-up
  // below would then delete the only readable copies: checked before anything is stored.
  auto opens = key_opens_copy(dest, file.encryption_key);
  if (!opens || !*opens) {
    forget_copy(db, u, dest);
    if (!opens) return fail(opens.error());
    return refused(std::string(kKeyDoesNotOpen));
  }

  // From here on a failure removes the copy again and puts the last user and the credential
  // entries back, so that the import can simply be retried.
  auto previous = helpers::read_app_config();
  const std::string key_entry = helpers::encryption_key_entry(u);
  const std::string pin_entry = helpers::pin_hash_entry(u);
  // Both entries must be read before the steps below overwrite them, as undo has no other record
  // of the old values.
  auto previous_key = helpers::keyring_get(key_entry);
  auto previous_pin = helpers::keyring_get(pin_entry);
  auto undo = [&] {
    forget_copy(db, u, dest);
    // Results are discarded during the rollback so that the caller gets the failure that caused
    // it. A configuration that could not be read earlier is not rewritten.
    if (previous) (void)helpers::write_app_config(*previous);
    restore_entry(key_entry, previous_key);
    if (file.pin_hash) restore_entry(pin_entry, previous_pin);
  };
  bool read_back = false;
  // Inside this lambda TRY leaves only the lambda, not the import, so every failing step still
  // reaches undo.
  auto steps = [&]() -> Status {
    TRY(helpers::keyring_set(key_entry, file.encryption_key));
    if (file.pin_hash) TRY(helpers::store_pin_hash(u, *file.pin_hash));
    TRY(helpers::set_last_user_id(u));
    TRY(open_and_prepare(db, u));
    // Needs the key stored and the database opened by the steps above, since it takes both from
    // there and not from the migration file.
    read_back = TRY(reads_back(db, u));
    return {};
  };
  // Two ways to fail: a step returned an error, which is passed on, or all ran but the key did not
  // read the data, which is a refusal.
  if (auto st = steps(); !st || !read_back) {
    undo();
    if (!st) return fail(st.error());
    return refused(std::string(kNoReadBack));
  }
  {
    auto g = session.lock();
    if (g.poisoned()) return fail(session_lock_error());
    g->user_id = u;
    remove_migration_files(path, u);
  }
  return ImportMigrationResult{true, u, std::nullopt};
}

Result<AutoMigrationResult> auto_migrate(const std::optional<fs::path>& roaming, frame::DbState& db,
                                         frame::SessionState& session) {
  // A recorded last user ends the search at once. A configuration that cannot be read does not,
  // and the search goes on.
  if (auto config = helpers::read_app_config(); config && config->last_user_id) return AutoMigrationResult{};
  if (!roaming) return AutoMigrationResult{};

  for (const char* name : {"Ostrane Pennox", "Electron"}) {
    fs::path folder = *roaming / name;
    auto olds = list_old_databases(folder);
    // The first folder holding an old database decides: every path below returns, so "Electron" is
    // looked at only when the first has none.
    if (olds.empty()) continue;

    auto settings = read_secure_config(folder / "secure-config.json");
    auto value = [&](const std::string& key) -> std::optional<std::string> {
      auto it = settings.find(key);
      if (it == settings.end()) return std::nullopt;
      return it->second;
    };
    std::optional<std::string> token = value("token");
    std::string u = olds.front().user_id;
    // The sorted list's first user is the default; a lastUserId in the settings replaces it if it
    // is a safe id and is otherwise ignored.
    if (auto last = value("lastUserId"); last && is_safe_user_id(*last)) u = *last;
    if (!is_safe_user_id(u))
      return fail(AppError::validation("The earlier version's database names an invalid user id."));
    std::optional<std::string> key = value("encryptionKey-" + u);
    std::optional<std::string> pin = value("pinHash-" + u);

    AutoMigrationResult r;
    fs::path dest;
    bool copied = false;
    // Several files can reduce to one id, such as "ostrane-local-7.db" and
    // "ostrane-local-7.db.db"; only the first in order is copied. If no file belongs to u, copied
    // and db_migrated stay false and only the settings are taken over.
    for (const auto& old : olds) {
      if (old.user_id != u) continue;
      {
        auto m = db.lock();
        if (m.poisoned()) return fail(db_lock_error());
        dest = m->data_dir() / database_file_name(u);
        if (!copied) {
          TRY(copy_database(old.path, dest));
          copied = true;
          r.db_migrated = true;
        }
      }
      if (auto st = open_and_prepare(db, u); !st) {
        forget_copy(db, u, dest);
        return fail(st.error());
      }
    }

    // A credential that cannot be stored does not stop the migration; its flag in the result just
    // stays false.
    if (token) r.token_migrated = helpers::keyring_set("token", *token).has_value();
    if (key) r.key_migrated = helpers::store_user_encryption_key(u, *key).has_value();
    if (pin) r.pin_migrated = helpers::store_pin_hash(u, *pin).has_value();
    // Recorded after the copy and the credentials, because this value makes later starts skip the
    // migration. Set earlier, it would block a retry after a failed copy.
    if (auto st = helpers::set_last_user_id(u); !st) {
      if (copied) forget_copy(db, u, dest);
      return fail(st.error());
    }
    TRY(set_session_user(session, u));
    r.migrated = true;
    r.user_id = u;
    return r;
  }
  return AutoMigrationResult{};
}

}  // namespace pennox::migration::MigrationService
