#include "platform/credential_store.h"

#include <mutex>

#include "helpers/encoding.h"
#include "platform/secret_credential_store.h"

namespace pennox::platform {

namespace {

// An entry name is passed to the backend as a C string: a NUL would silently address another
// entry, and the secret service only carries UTF-8.
std::optional<std::string> entry_name_problem(std::string_view entry) {
  if (entry.find('\0') != std::string_view::npos) return "entry name contains a NUL character";
  if (!helpers::is_valid_utf8(entry)) return "entry name is not valid UTF-8";
  return std::nullopt;
}

// The operation's prefix before the backend's description, except for a locked keyring, which
// has its own text whatever the operation.
AppError backend_error(std::string_view prefix, const std::string& why) {
  if (why == kLockedDescription) return AppError::keyring(std::string(kKeyringLocked));
  return AppError::keyring(std::string(prefix) + why);
}

AppError entry_error(const std::string& why) {
  return AppError::keyring("Keyring entry error: " + why);
}

std::atomic<uint64_t> g_stamps{1};
std::mutex g_store_mutex;
std::unique_ptr<CredentialStore> g_installed;
// Never destroyed: a read on its way on another thread (the start's early token read) may still
// use it while the process ends.
CredentialStore* g_system = nullptr;

}  // namespace

uint64_t CredentialStore::next_stamp() { return g_stamps.fetch_add(1, std::memory_order_relaxed); }

// After the backend's step, so that a value read before or during the change is never taken
// for current.
void CredentialStore::changed() { stamp_.store(next_stamp(), std::memory_order_release); }

Result<std::optional<std::string>> CredentialStore::read(std::string_view entry) {
  if (auto why = entry_name_problem(entry)) return fail(entry_error(*why));
  auto r = read_entry(std::string(entry));
  if (!r) return fail(backend_error("Keyring read error: ", r.error()));
  if (*r && !helpers::is_valid_utf8(**r)) {
    return fail(AppError::keyring("Keyring read error: the stored value is not valid UTF-8"));
  }
  return std::move(*r);
}

Status CredentialStore::write(std::string_view entry, std::string_view value) {
  if (auto why = entry_name_problem(entry)) return fail(entry_error(*why));
  auto r = write_entry(std::string(entry), value);
  changed();
  if (!r) return fail(backend_error("Keyring write error: ", r.error()));
  return {};
}

Status CredentialStore::remove(std::string_view entry) {
  if (auto why = entry_name_problem(entry)) return fail(entry_error(*why));
  auto r = remove_entry(std::string(entry));
  changed();
  if (!r) return fail(backend_error("Keyring delete error: ", r.error()));
  return {};
}

CredentialStore& credential_store() {
  std::lock_guard lock(g_store_mutex);
  if (g_installed) return *g_installed;
  if (!g_system) g_system = new SecretCredentialStore();
  return *g_system;
}

std::unique_ptr<CredentialStore> set_credential_store(std::unique_ptr<CredentialStore> store) {
  std::lock_guard lock(g_store_mutex);
  auto previous = std::move(g_installed);
  g_installed = std::move(store);
  return previous;
}

}  // namespace pennox::platform
