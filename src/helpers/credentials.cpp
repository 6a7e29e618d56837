/*
 * Reads and writes a user's secrets in the platform's credential store, keeping encryption keys in
 * memory between reads. user_key serves a kept key only while the store and its stamp are those it
 * was read under. The sign-in token can be read ahead on a thread: read_token_early starts that
 * read, early_token_absent peeks at it, and read_token uses it up. Each of the two shared states
 * has its own mutex.
 */
#include "helpers/credentials.h"

#include <openssl/crypto.h>

#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "platform/credential_store.h"

namespace pennox::helpers {

namespace {

struct Kept {
  std::shared_ptr<const UserKey> key;
  const platform::CredentialStore* store;
  uint64_t stamp;  // the store's stamp before the key was read
};

// Destroyed, and every key wiped, when the process ends.
struct KeyCache {
  std::mutex mutex;
  std::map<std::string, Kept, std::less<>> keys;
} g_cache;

// The pending early read, empty before read_token_early and again once read_token has taken it.
struct EarlyToken {
  std::mutex mutex;
  std::optional<std::shared_future<Result<std::optional<std::string>>>> read;
  const platform::CredentialStore* store = nullptr;
  uint64_t stamp = 0;  // the store's stamp before the read
} g_early_token;

AppError missing_key(std::string_view user_id) {
  return AppError::keyring(std::string(kNoEncryptionKey) + std::string(user_id));
}

}  // namespace

// Members are initialised in declaration order, so material must be declared before field_key,
// which is decoded from it.
UserKey::UserKey(std::string m) : material(std::move(m)), field_key(decode_field_key(material)) {}

UserKey::~UserKey() { OPENSSL_cleanse(material.data(), material.size()); }

Result<std::shared_ptr<const UserKey>> user_key(std::string_view user_id) {
  platform::CredentialStore& store = platform::credential_store();
  // Taken before the read: if the stamp moves while the store is being read, the key is kept under
  // the old stamp and the next call reads again.
  const uint64_t stamp = store.stamp();
  {
    std::lock_guard lock(g_cache.mutex);
    auto it = g_cache.keys.find(user_id);
    if (it != g_cache.keys.end() && it->second.store == &store && it->second.stamp == stamp) {
      return it->second.key;
    }
  }
  // Read outside the lock: a slow store holds up no other user.
  auto value = TRY(store.read(encryption_key_entry(user_id)));
  if (!value) return fail(missing_key(user_id));
  auto key = std::make_shared<const UserKey>(std::move(*value));
  OPENSSL_cleanse(value->data(), value->size());
  std::lock_guard lock(g_cache.mutex);
  // Say this thread read at stamp 4 and another has since kept a key from stamp 5: 5 <= 4 fails,
  // so the newer key stays, and this call still returns the one it read.
  auto& kept = g_cache.keys[std::string(user_id)];
  // A newer key read meanwhile by another thread stays.
  if (!kept.key || kept.store != &store || kept.stamp <= stamp) kept = Kept{key, &store, stamp};
  return key;
}

void forget_user_key(std::string_view user_id) {
  // Declared before the lock because locals are destroyed in reverse order. A caller still holding
  // the key keeps it alive, and the wipe waits for the last holder.
  std::shared_ptr<const UserKey> dropped;  // wiped after the lock is released
  std::lock_guard lock(g_cache.mutex);
  auto it = g_cache.keys.find(user_id);
  if (it == g_cache.keys.end()) return;
  dropped = std::move(it->second.key);
  g_cache.keys.erase(it);
}

void forget_user_keys() {
  // Declared ahead of the lock for the same reason as in forget_user_key.
  std::map<std::string, Kept, std::less<>> dropped;
  std::lock_guard lock(g_cache.mutex);
  dropped.swap(g_cache.keys);
}

std::string encryption_key_entry(std::string_view user_id) {
  return "encryption_key:" + std::string(user_id);
}

std::string pin_hash_entry(std::string_view user_id) {
  return "pin_hash:" + std::string(user_id);
}

void read_token_early() {
  platform::CredentialStore& store = platform::credential_store();
  // Shared with the thread, so the promise outlives this function.
  auto promise = std::make_shared<std::promise<Result<std::optional<std::string>>>>();
  {
    std::lock_guard lock(g_early_token.mutex);
    // Recorded before the thread starts, so a later change of stamp shows that the result may be
    // stale.
    g_early_token.stamp = store.stamp();
    g_early_token.store = &store;
    g_early_token.read = promise->get_future().share();
  }
  // Detached: a store that never answers must not hold up the program's end.
  std::thread([promise, &store] { promise->set_value(store.read(kTokenEntry)); }).detach();
}

// True only when the read finished, succeeded and found no token. No read, a timeout, an error or
// a token all give false, so false does not mean that a token exists.
bool early_token_absent(std::chrono::milliseconds wait) {
  std::shared_future<Result<std::optional<std::string>>> read;
  {
    std::lock_guard lock(g_early_token.mutex);
    if (!g_early_token.read) return false;
    // Copies the future and leaves the original in place for read_token; the wait then runs
    // without the lock.
    read = *g_early_token.read;
  }
  if (read.wait_for(wait) != std::future_status::ready) return false;
  const auto& value = read.get();
  return value.has_value() && !value->has_value();
}

Result<std::optional<std::string>> read_token() {
  platform::CredentialStore& store = platform::credential_store();
  std::optional<std::shared_future<Result<std::optional<std::string>>>> early;
  const platform::CredentialStore* from = nullptr;
  uint64_t stamp = 0;
  {
    std::lock_guard lock(g_early_token.mutex);
    if (g_early_token.read) {
      early = std::move(g_early_token.read);
      from = g_early_token.store;
      stamp = g_early_token.stamp;
    }
    // Moving from an optional leaves it engaged, so it is emptied here. The early result thus
    // serves one call at most, and later calls go to the store.
    g_early_token.read.reset();
  }
  if (early) {
    // Waited for even when it is not taken: its store may be taken down once this returns.
    auto value = early->get();
    // Taken only if store and stamp are unchanged since the early read began; otherwise the token
    // is read afresh.
    if (from == &store && store.stamp() == stamp) return value;
  }
  return store.read(kTokenEntry);
}

Result<std::optional<std::string>> keyring_get(std::string_view entry) {
  return platform::credential_store().read(entry);
}

Status keyring_set(std::string_view entry, std::string_view value) {
  return platform::credential_store().write(entry, value);
}

Status delete_token() {
  return platform::credential_store().remove(kTokenEntry);
}

Status store_pin_hash(std::string_view user_id, std::string_view digest) {
  return keyring_set(pin_hash_entry(user_id), digest);
}

Result<std::string> read_user_encryption_key(std::string_view user_id) {
  auto key = TRY(user_key(user_id));
  return key->material;
}

// A missing key is an answer, false; other failures of the store are passed on as errors.
Result<bool> has_user_encryption_key(std::string_view user_id) {
  auto key = user_key(user_id);
  if (key) return true;
  if (is_missing_encryption_key(key.error())) return false;
  return fail(std::move(key.error()));
}

Status store_user_encryption_key(std::string_view user_id, std::string_view key_material) {
  // The key cache is not touched: user_key picks up the new key when the store's stamp differs, or
  // after a forget call.
  return keyring_set(encryption_key_entry(user_id), key_material);
}

bool is_missing_encryption_key(const AppError& e) {
  // Matches on wording, so kNoEncryptionKey must contain this phrase, or has_user_encryption_key
  // would return an error instead of false.
  return e.kind() == ErrorKind::Keyring &&
         e.message().find("No encryption key") != std::string::npos;
}

}  // namespace pennox::helpers
