#include "service/core/service.h"

#include <sys/stat.h>

#include <iostream>

#include "platform/credential_store.h"
#include "service/core/accounts.h"
#include "service/core/auth.h"
#include "service/core/context.h"
#include "service/core/files.h"
#include "service/core/key_store.h"
#include "service/core/passwords.h"
#include "service/core/routes.h"
#include "service/core/storage_condition.h"

#if __has_include("service/data/routes.h")
#include "service/data/routes.h"
#define PENNOX_HAS_DATA_ROUTES 1
#endif
#if __has_include("service/tools/routes.h")
#include "service/tools/routes.h"
#define PENNOX_HAS_TOOL_ROUTES 1
#endif
#if __has_include("service/sync/routes.h")
#include "service/sync/routes.h"
#define PENNOX_HAS_SYNC_ROUTES 1
#endif

namespace pennox::service {

namespace {
std::unique_ptr<KeyStore> g_keys;
}

KeyStore& key_store() { return *g_keys; }

Status open_storage(Config c) {
  // Everything the service writes is for its own user only.
  ::umask(077);
  std::error_code ec;
  TRY(make_folder(c.data_dir));
  TRY(make_folder(c.data_dir / "authors"));
  // What a write cut off left beside the files it was replacing.
  for (const char* folder : {".", "keys", "outbox"}) remove_stale_temporaries(c.data_dir / folder);
  TRY(accounts::open(c.data_dir / "accounts.db"));
  // A new master key only for a folder with nothing under the old one: a replaced key would
  // leave every author's data unreadable, so a missing or wrong key stops the start instead.
  bool holds_data = KeyStore::holds_keys(c.data_dir / "keys") || TRY(accounts::any_account());
  bool default_master = c.master_key_file == c.data_dir / "master.key";
  if (holds_data && !std::filesystem::exists(c.master_key_file, ec)) {
    return fail(AppError::io("Master key file not found: " + c.master_key_file.string() +
                             ". The data folder " + c.data_dir.string() +
                             " holds accounts and keys that only their master key opens: put that "
                             "file back, or name it with --master-key."));
  }
  g_keys = TRY(KeyStore::open(c.master_key_file, c.data_dir / "keys", default_master && !holds_data));
  TRY(g_keys->check_master(TRY(accounts::stored_secret(auth::kCodeKeyName)), auth::kCodeKeyName,
                           c.master_key_file));
  TRY(auth::open_code_key());
  passwords::configure_pool(c.hash_workers);
  set_config(std::move(c));
  platform::set_credential_store(std::make_unique<ServiceCredentialStore>(*g_keys));
  return {};
}

Status start_service(Config c) {
  storage::watch_sqlite_errors();
  TRY(open_storage(std::move(c)));
  // A key that does not open stops its author alone: the operator learns which, here.
  for (const auto& [id, why] : g_keys->unopened_keys()) {
    std::cerr << "author " << id << ": its key does not open (" << why
              << "); that author's requests fail until the key is put back\n";
  }
  // The decoy hash of sign-ins without an account is made now, so the first one is not slower.
  (void)passwords::verify("", std::nullopt);
  register_core_routes();
#ifdef PENNOX_HAS_DATA_ROUTES
  register_data_routes();
#endif
#ifdef PENNOX_HAS_TOOL_ROUTES
  register_tool_routes();
#endif
#ifdef PENNOX_HAS_SYNC_ROUTES
  register_sync_routes();
#endif
  return {};
}

}  // namespace pennox::service
