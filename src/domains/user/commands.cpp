#include "domains/user/commands.h"

#include "db/schema/migrations.h"
#include "db/schema/schema.h"
#include "domains/user/service.h"
#include "helpers/app_config.h"
#include "helpers/credentials.h"
#include "helpers/crypto.h"
#include "helpers/pin_hash.h"
#include "lib/user_db.h"

namespace pennox::domains::user {

namespace {

// Opens the user's database and brings its schema up to date; the manager lock is held.
Result<db::Connection*> open_prepared(db::DatabaseManager& m, const std::string& user_id) {
  TRY(m.open_user_database(user_id));
  db::Connection& c = TRY(m.get_connection(user_id));
  TRY(db::schema::create_schema(c));
  TRY(db::schema::run_migrations(c));
  return &c;
}

Status set_session_user(SessionState& session, const std::string& user_id) {
  auto g = session.lock();
  if (g.poisoned()) return fail(helpers::session_lock_error());
  g->set_user(user_id);
  return {};
}

// The user's key material if stored; otherwise stores `fresh()` as the new material.
template <class Fresh>
Status ensure_user_key(const std::string& user_id, Fresh&& fresh) {
  auto key = helpers::read_user_encryption_key(user_id);
  if (key) return {};
  if (!helpers::is_missing_encryption_key(key.error())) return fail(key.error());
  return helpers::store_user_encryption_key(user_id, fresh());
}

}  // namespace

Result<InitUserResult> init_user(InitUserData data, DbState& db, SessionState& session) {
  auto m = TRY(helpers::lock_db(db));
  TRY(open_prepared(*m, data.user_id));
  TRY(set_session_user(session, data.user_id));
  TRY(helpers::set_last_user_id(data.user_id));
  TRY(ensure_user_key(data.user_id, [&] { return helpers::generate_user_key(data.user_id); }));
  return InitUserResult{true, std::nullopt};
}

Result<bool> db_initialize(std::string user_id, std::string encryption_key, DbState& db,
                           SessionState& session) {
  auto m = TRY(helpers::lock_db(db));
  TRY(open_prepared(*m, user_id));
  TRY(ensure_user_key(user_id, [&] {
    return encryption_key.empty() ? helpers::generate_user_key(user_id) : encryption_key;
  }));
  TRY(set_session_user(session, user_id));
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
