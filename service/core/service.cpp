#include "service/core/service.h"

#include <sys/stat.h>

#include "platform/credential_store.h"
#include "service/core/accounts.h"
#include "service/core/context.h"
#include "service/core/key_store.h"
#include "service/core/routes.h"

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
  std::filesystem::create_directories(c.data_dir, ec);
  if (ec) return fail(AppError::io("Cannot create " + c.data_dir.string() + ": " + ec.message()));
  std::filesystem::create_directories(c.data_dir / "authors", ec);
  bool default_master = c.master_key_file == c.data_dir / "master.key";
  g_keys = TRY(KeyStore::open(c.master_key_file, c.data_dir / "keys", default_master));
  set_config(std::move(c));
  platform::set_credential_store(std::make_unique<ServiceCredentialStore>(*g_keys));
  TRY(accounts::open(config().data_dir / "accounts.db"));
  return {};
}

Status start_service(Config c) {
  TRY(open_storage(std::move(c)));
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
