#include "domains/user/commands.h"

#include <cstdio>

#include <fstream>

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

// Why this computer's library cannot be opened, on a last line the front end reads: its kind
// ("damaged", "empty", "wrong-key", "missing-key") and the file's place.
AppError unopened(AppError e, std::string_view kind, const std::filesystem::path& file) {
  std::string m = e.message();
  m += "\n[library:";
  m += kind;
  m += "] ";
  m += file.string();
  return AppError(e.kind(), std::move(m));
}

bool nonempty_file(const std::filesystem::path& p) {
  std::error_code ec;
  auto size = std::filesystem::file_size(p, ec);
  return !ec && size > 0;
}

// What SQLite cannot see: it takes a file cut short for a smaller database. The page count in
// the header is trusted only where SQLite trusts it (the version stamps agree), and only without
// a write-ahead log, which may hold the pages a checkpoint had not yet written.
bool cut_short(const std::filesystem::path& file, uint64_t size) {
  std::ifstream in(file, std::ios::binary);
  unsigned char h[100] = {};
  if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return false;
  auto be32 = [&](int at) {
    return (uint32_t{h[at]} << 24) | (uint32_t{h[at + 1]} << 16) | (uint32_t{h[at + 2]} << 8) |
           uint32_t{h[at + 3]};
  };
  uint32_t page_size = (uint32_t{h[16]} << 8) | h[17];
  if (page_size == 1) page_size = 65536;
  uint32_t pages = be32(28);
  if (pages == 0 || be32(24) != be32(92)) return false;
  return uint64_t{pages} * page_size > size;
}

// An existing file that a new library must not silently replace: an empty one where a key says a
// library was kept, or one cut short.
Status check_existing_file(const std::filesystem::path& file, const std::string& user_id) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return {};
  auto wal = file;
  wal += "-wal";
  if (nonempty_file(wal)) return {};
  auto size = std::filesystem::file_size(file, ec);
  if (ec) return {};
  if (size == 0) {
    if (!TRY(helpers::has_user_encryption_key(user_id))) return {};
    return fail(unopened(AppError::database("The library file of user " + user_id +
                                            " is empty although its key is kept: it was not "
                                            "made into a new library. Nothing was changed."),
                         "empty", file));
  }
  if (cut_short(file, size))
    return fail(unopened(AppError::database("The library file of user " + user_id +
                                            " is shorter than its own header says: it was cut "
                                            "short. Nothing was changed."),
                         "damaged", file));
  return {};
}

// SQLite's own words for a file that is not (or no longer) a sound database.
bool damaged(const AppError& e) {
  const auto& m = e.message();
  return e.kind() == ErrorKind::Database &&
         (m.find("malformed") != std::string::npos || m.find("not a database") != std::string::npos);
}

AppError key_missing(const std::string& user_id, const std::filesystem::path& file) {
  return unopened(AppError::keyring(
      "The key of this library is missing from the keyring: the database of user " + user_id +
      " holds encrypted data that only its own key can read, so no new key was made and the "
      "database was left as it was. Sign in again with the library's key to recover it."),
                  "missing-key", file);
}

AppError key_wrong(const std::string& user_id, const std::filesystem::path& file) {
  return unopened(AppError::keyring("This key does not open the library of user " + user_id +
                                    ": its encrypted data does not decrypt with it. Nothing was "
                                    "stored or written."),
                  "wrong-key", file);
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
Status ensure_user_key(db::Connection& c, const std::string& user_id, const std::string& given,
                       const std::filesystem::path& file) {
  auto key = helpers::read_user_encryption_key(user_id);
  if (key) {
    if (!TRY(UserService::key_opens_library(c, *key))) return fail(key_wrong(user_id, file));
    return {};
  }
  if (!helpers::is_missing_encryption_key(key.error())) return fail(key.error());
  std::string material;
  if (!given.empty()) {
    if (!TRY(UserService::key_opens_library(c, given))) return fail(key_wrong(user_id, file));
    material = given;
  } else {
    if (TRY(UserService::holds_encrypted_data(c))) return fail(key_missing(user_id, file));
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

// Opens the user's library for a sign-in, with its key settled before the schema is touched: a
// library refused (damaged, empty, or not opened by the key) is left as it was and closed again,
// and the error says why and where the file is.
Status open_library(db::DatabaseManager& m, const std::string& user_id, const std::string& given) {
  const auto file = m.database_path(user_id);
  TRY(check_existing_file(file, user_id));
  auto refused = [&](AppError e) {
    m.close_user_database(user_id);
    return damaged(e) ? unopened(std::move(e), "damaged", file) : std::move(e);
  };
  if (auto st = m.open_user_database(user_id); !st) return fail(refused(st.error()));
  db::Connection& c = TRY(m.get_connection(user_id));
  if (auto st = ensure_user_key(c, user_id, given, file); !st) return fail(refused(st.error()));
  if (auto st = prepare_schema(c); !st) return fail(refused(st.error()));
  // Stamps follow this author's offset to the service's clock from the first command on, on every
  // way in (a stored session, a sign-in, the PIN). A store that cannot tell it stamps by this
  // machine's clock until the next exchange corrects it.
  if (auto st = sync_state::load_clock_offset(c, user_id, false); !st)
    std::fprintf(stderr, "clock offset not loaded: %s\n", st.error().message().c_str());
  return {};
}

// No session or last user is recorded for a library refused.
Result<InitUserResult> init_user(InitUserData data, DbState& db, SessionState& session) {
  auto m = TRY(helpers::lock_db(db));
  auto sign_in = TRY(lock_user_sign_in(*m, data.user_id));
  TRY(open_library(*m, data.user_id, ""));
  TRY(set_session_user(session, data.user_id));
  // Only the offline PIN's memory of who was here: a full disk must not stop the start.
  if (auto st = helpers::set_last_user_id(data.user_id); !st)
    helpers::note_unremembered(helpers::kLastUserNote, st.error(), helpers::app_config_path());
  return InitUserResult{true, std::nullopt};
}

Result<bool> db_initialize(std::string user_id, std::string encryption_key, DbState& db,
                           SessionState& session) {
  auto m = TRY(helpers::lock_db(db));
  auto sign_in = TRY(lock_user_sign_in(*m, user_id));
  TRY(open_library(*m, user_id, encryption_key));
  TRY(set_session_user(session, user_id));
  return true;
}

Result<std::optional<std::string>> get_token() { return helpers::read_token(); }

Status set_token(std::string token) { return helpers::keyring_set("token", token); }

Status set_language(std::string lang, SessionState& session) {
  auto g = session.lock();
  if (g.poisoned()) return fail(helpers::session_lock_error());
  g->is_english = lang == "en";
  return {};
}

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
  // The count of failures only ever makes the lock-out stricter: not putting it back to zero on a
  // full disk must not refuse the right PIN.
  if (auto st = helpers::reset_pin_attempts(); !st)
    helpers::note_unremembered(helpers::kLastUserNote, st.error(), helpers::app_config_path());
  bool has_key = TRY(helpers::has_user_encryption_key(user_id));
  if (!has_key) return PinResult{false, "No encryption key found", std::nullopt};
  auto m = TRY(helpers::lock_db(db));
  const auto file = m->database_path(user_id);
  TRY(check_existing_file(file, user_id));
  auto opened = [&]() -> Status {
    TRY(m->open_user_database(user_id));
    db::Connection& c = TRY(m->get_connection(user_id));
    return db::schema::run_migrations(c);
  }();
  if (!opened) {
    m->close_user_database(user_id);
    auto e = opened.error();
    return fail(damaged(e) ? unopened(std::move(e), "damaged", file) : std::move(e));
  }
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

Result<std::optional<helpers::StorageNotice>> take_storage_notice() {
  return helpers::take_storage_notice();
}

Result<OfflineSyncStatus> offline_sync_check() { return OfflineSyncStatus{}; }

}  // namespace pennox::domains::user
