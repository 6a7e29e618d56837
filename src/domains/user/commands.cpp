#include "domains/user/commands.h"

#include "db/schema/migrations.h"
#include "db/schema/schema.h"
#include "domains/sync_state/commands.h"
#include "domains/user/service.h"
#include "helpers/app_config.h"
#include "helpers/credentials.h"
#include "helpers/crypto.h"
#include "helpers/file_lock.h"
#include "helpers/file_modes.h"
#include "helpers/pin_hash.h"
#include "frame/user_db.h"

namespace pennox::domains::user {

namespace {

// Brings an opened database's schema up to date; the manager lock is held.
Status prepare_schema(db::Connection& c) {
  TRY(db::schema::create_schema(c));
  TRY(db::schema::run_migrations(c));
  return {};
}

Status set_session_user(SessionState& session, const std::string& user_id) {
  auto g = session.lock();
  if (g.poisoned()) return fail(helpers::session_lock_error());
  g->set_user(user_id);
  return {};
}

// A few stored fields that are always encrypted, to tell whether a database holds encrypted
// data and whether a key opens it. Fixed statements: a table may be missing in an old file.
constexpr std::string_view kTableExists =
    "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1";
struct SampleSource {
  std::string_view table;
  std::string_view sql;
};
constexpr SampleSource kSampleSources[] = {
    {"zorv_books", "SELECT title FROM zorv_books WHERE title LIKE '%:%' LIMIT 3"},
    {"book_chapters", "SELECT title FROM book_chapters WHERE title LIKE '%:%' LIMIT 3"},
    {"book_series", "SELECT name FROM book_series WHERE name LIKE '%:%' LIMIT 3"},
    {"book_characters",
     "SELECT first_name FROM book_characters WHERE first_name LIKE '%:%' LIMIT 3"},
    {"notes", "SELECT title FROM notes WHERE title LIKE '%:%' LIMIT 3"},
};

Result<std::vector<std::string>> encrypted_samples(db::Connection& c) {
  std::vector<std::string> samples;
  for (const auto& source : kSampleSources) {
    if (!TRY(db::exists(c, kTableExists, source.table))) continue;
    auto found = TRY(db::query_all(c, source.sql, [](db::Row& r) { return r.text(0); }));
    for (auto& f : found) samples.push_back(std::move(f));
  }
  return samples;
}

// Without an integrity check a wrong key shows only as fields that do not decrypt; a few
// samples make a wrong key that passes them all vanishingly unlikely.
bool opens(const std::vector<std::string>& samples, const std::string& key) {
  for (const auto& s : samples)
    if (!helpers::decrypt_field(s, key)) return false;
  return true;
}

AppError key_missing(const std::string& user_id) {
  return AppError::keyring(
      "The key of this library is missing from the keyring: the database of user " + user_id +
      " holds encrypted data that only its own key can read, so no new key was made and the "
      "database was left as it was. Sign in again with the library's key to recover it.");
}

AppError key_wrong(const std::string& user_id) {
  return AppError::keyring("This key does not open the library of user " + user_id +
                           ": its encrypted data does not decrypt with it. Nothing was stored "
                           "or written.");
}

// Held by a sign-in from opening the database to its schema being ready, by every process of
// the user: two sign-ins at once would otherwise each make a key, or race on the schema.
Result<helpers::FileLock> lock_user_sign_in(db::DatabaseManager& m, const std::string& user_id) {
  TRY(db::DatabaseManager::check_user_id(user_id));
  helpers::make_private_dir(m.data_dir());  // a failure shows in the lock's own error
  auto path = m.database_path(user_id);
  path += ".key-lock";
  return helpers::FileLock::acquire(path);
}

// The user's key, checked against what the database holds; when the credential store has
// none, `given` (or, when empty, new material) is stored, but never over a database whose data
// another key encrypted.
Status ensure_user_key(db::Connection& c, const std::string& user_id, const std::string& given) {
  auto samples = TRY(encrypted_samples(c));
  auto key = helpers::read_user_encryption_key(user_id);
  if (key) {
    if (!opens(samples, *key)) return fail(key_wrong(user_id));
    return {};
  }
  if (!helpers::is_missing_encryption_key(key.error())) return fail(key.error());
  std::string material;
  if (!given.empty()) {
    if (!opens(samples, given)) return fail(key_wrong(user_id));
    material = given;
  } else {
    if (!samples.empty()) return fail(key_missing(user_id));
    material = helpers::generate_user_key(user_id);
  }
  TRY(helpers::store_user_encryption_key(user_id, material));
  // Read back: what the store now holds is what every later command will use.
  auto stored = TRY(helpers::read_user_encryption_key(user_id));
  if (stored != material)
    return fail(AppError::keyring("Keyring write error: the stored key did not read back"));
  return {};
}

}  // namespace

// The key is settled before the schema is touched: a database refused for its key is left as it
// was, and no session or last user is recorded.
Result<InitUserResult> init_user(InitUserData data, DbState& db, SessionState& session) {
  auto m = TRY(helpers::lock_db(db));
  auto sign_in = TRY(lock_user_sign_in(*m, data.user_id));
  TRY(m->open_user_database(data.user_id));
  db::Connection& c = TRY(m->get_connection(data.user_id));
  TRY(ensure_user_key(c, data.user_id, ""));
  TRY(prepare_schema(c));
  TRY(set_session_user(session, data.user_id));
  TRY(helpers::set_last_user_id(data.user_id));
  return InitUserResult{true, std::nullopt};
}

Result<bool> db_initialize(std::string user_id, std::string encryption_key, DbState& db,
                           SessionState& session) {
  auto m = TRY(helpers::lock_db(db));
  auto sign_in = TRY(lock_user_sign_in(*m, user_id));
  TRY(m->open_user_database(user_id));
  db::Connection& c = TRY(m->get_connection(user_id));
  TRY(ensure_user_key(c, user_id, encryption_key));
  TRY(prepare_schema(c));
  TRY(set_session_user(session, user_id));
  // Stamps follow this author's offset to the service's clock from the first command on.
  TRY(sync_state::load_clock_offset(c, user_id, false));
  return true;
}

Result<std::optional<std::string>> get_token() { return helpers::keyring_get("token"); }

Status set_token(std::string token) { return helpers::keyring_set("token", token); }

Status remove_token(DbState& db, SessionState& session) {
  // The user id is copied out and the session released first: the manager lock always comes
  // before the session lock when both are needed.
  std::optional<std::string> user_id;
  {
    auto g = session.lock();
    if (g.poisoned()) return fail(helpers::session_lock_error());
    if (auto id = g->get_user_id()) user_id = *id;
  }
  if (user_id) {
    auto m = TRY(helpers::lock_db(db));
    m->close_user_database(*user_id);
  }
  // Signed out: no key material stays in memory.
  helpers::forget_user_keys();
  return helpers::delete_token();
}

Result<std::optional<std::string>> get_user_encryption_key(std::string user_id) {
  auto key = helpers::read_user_encryption_key(user_id);
  if (key) return std::optional<std::string>(std::move(*key));
  if (helpers::is_missing_encryption_key(key.error())) return std::optional<std::string>();
  return fail(key.error());
}

Result<UserInfo> get_user_info(DbState& db, SessionState& session) {
  return with_user_db(session, db, [](UserDb& u) {
    return UserService::get_user_info(u.conn, u.user_id, u.is_english);
  });
}

Result<bool> sync_user(SyncUserData data, DbState& db, SessionState& session) {
  bool en = false;
  {
    auto g = session.lock();
    if (g.poisoned()) return fail(helpers::session_lock_error());
    en = g->is_english;
  }
  auto m = TRY(helpers::lock_db(db));
  TRY(m->open_user_database(data.user_id));
  db::Connection& c = TRY(m->get_connection(data.user_id));
  TRY(UserService::sync_user(c, data.user_id, data.username, data.email, en));
  return true;
}

Result<bool> update_user_info(UpdateUserData data, DbState& db, SessionState& session) {
  SessionUser user = TRY(Session::require_user(session));
  std::string key = TRY(helpers::read_user_encryption_key(user.user_id));
  auto m = TRY(helpers::lock_db(db));
  db::Connection& c = TRY(m->get_connection(user.user_id));
  return UserService::update_user_info(c, key, user.user_id, data.username, data.email,
                                       data.author_name, user.is_english);
}

Result<bool> dev_reset_all(DbState&, SessionState&) {
  return fail(AppError::internal("dev_reset_all is only available in dev mode"));
}

// ---- offline PIN ------------------------------------------------------------------------------

Result<PinResult> offline_pin_set(PinData data, SessionState& session) {
  SessionUser user = TRY(Session::require_user(session));
  std::string digest = TRY(helpers::hash_pin(data.pin));
  TRY(helpers::store_pin_hash(user.user_id, digest));
  return PinResult{true, std::nullopt, std::nullopt};
}

Result<PinResult> offline_pin_verify(PinData data, DbState& db, SessionState& session) {
  TRY(helpers::check_pin_lock());
  auto config = TRY(helpers::read_app_config());
  if (!config.last_user_id) return PinResult{false, "No offline account found", std::nullopt};
  const std::string user_id = *config.last_user_id;
  auto digest = TRY(helpers::keyring_get("pin_hash:" + user_id));
  if (!digest) return PinResult{false, "No PIN configured", std::nullopt};
  bool right = TRY(helpers::verify_pin(data.pin, *digest));
  if (!right) {
    TRY(helpers::record_pin_failure());
    return PinResult{false, "Invalid PIN", std::nullopt};
  }
  TRY(helpers::reset_pin_attempts());
  bool has_key = TRY(helpers::has_user_encryption_key(user_id));
  if (!has_key) return PinResult{false, "No encryption key found", std::nullopt};
  auto m = TRY(helpers::lock_db(db));
  TRY(m->open_user_database(user_id));
  db::Connection& c = TRY(m->get_connection(user_id));
  TRY(db::schema::run_migrations(c));
  TRY(set_session_user(session, user_id));
  return PinResult{true, std::nullopt, user_id};
}

Result<OfflineModeStatus> offline_mode_get() {
  auto config = TRY(helpers::read_app_config());
  OfflineModeStatus status;
  if (config.last_user_id) {
    auto digest = TRY(helpers::keyring_get("pin_hash:" + *config.last_user_id));
    status.has_pin = digest.has_value();
  }
  status.last_user_id = config.last_user_id;
  return status;
}

Result<bool> offline_mode_set(OfflineModeData) { return true; }

Result<OfflineSyncStatus> offline_sync_check() { return OfflineSyncStatus{}; }

}  // namespace pennox::domains::user
