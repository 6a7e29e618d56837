#include "platform/secret_credential_store.h"

#include <libsecret/secret.h>

#include <string>

#include "platform/folders.h"

namespace pennox::platform {

namespace {

const SecretSchema* schema() {
  static const SecretSchema kSchema = [] {
    SecretSchema s{};
    s.name = "com.ostrane.pennox.desktop";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {"entry", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &kSchema;
}

// The GError's own text (it never holds the secret), freed here; a locked collection is described
// as such, so that it is never taken for another failure.
std::string take_message(GError* error) {
  if (error && g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) {
    g_error_free(error);
    return std::string(kLockedDescription);
  }
  std::string out = error && error->message ? error->message : "unknown secret service failure";
  if (error) g_error_free(error);
  return out;
}

// Asks the system to unlock the item (the secret service shows its own prompt); whether it is
// unlocked now. A prompt dismissed or impossible (no display) leaves it locked.
bool unlock(gpointer item) {
  GList objects{};
  objects.data = item;
  GError* error = nullptr;
  gint unlocked = secret_service_unlock_sync(nullptr, &objects, nullptr, nullptr, &error);
  if (error) g_error_free(error);
  return unlocked > 0;
}

}  // namespace

std::expected<std::optional<std::string>, std::string> SecretCredentialStore::read_entry(
    const std::string& entry) {
  GError* error = nullptr;
  // Searched without unlocking: a lookup that meets a locked item answers "no such entry", and a
  // locked keyring would read as a missing token or a missing key.
  GList* items = secret_password_search_sync(schema(), SECRET_SEARCH_ALL, nullptr, &error, "entry",
                                             entry.c_str(), nullptr);
  if (error) {
    g_list_free_full(items, g_object_unref);
    return std::unexpected(take_message(error));
  }
  if (!items) return std::optional<std::string>{};
  gpointer item = items->data;
  if (SECRET_IS_ITEM(item) && secret_item_get_locked(SECRET_ITEM(item)) && !unlock(item)) {
    g_list_free_full(items, g_object_unref);
    return std::unexpected(std::string(kLockedDescription));
  }
  SecretValue* value =
      secret_retrievable_retrieve_secret_sync(SECRET_RETRIEVABLE(item), nullptr, &error);
  g_list_free_full(items, g_object_unref);
  if (error) {
    if (value) secret_value_unref(value);
    return std::unexpected(take_message(error));
  }
  // An item whose secret cannot be had is locked still (unlocked elsewhere and locked again).
  if (!value) return std::unexpected(std::string(kLockedDescription));
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  std::optional<std::string> out(std::in_place, bytes, length);
  secret_value_unref(value);
  return out;
}

CredentialStore::Described SecretCredentialStore::write_entry(const std::string& entry,
                                                              std::string_view value) {
  // The label is what a keyring manager shows: the entry name and the application, no secret.
  std::string label = entry + "." + std::string(kAppIdentifier);
  SecretValue* secret =
      secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain");
  GError* error = nullptr;
  gboolean ok =
      secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret,
                                        nullptr, &error, "entry", entry.c_str(), nullptr);
  secret_value_unref(secret);
  if (!ok || error) return std::unexpected(take_message(error));
  return {};
}

CredentialStore::Described SecretCredentialStore::remove_entry(const std::string& entry) {
  GError* error = nullptr;
  // FALSE without an error means there was nothing to remove: that counts as removed.
  secret_password_clear_sync(schema(), nullptr, &error, "entry", entry.c_str(), nullptr);
  if (error) return std::unexpected(take_message(error));
  return {};
}

}  // namespace pennox::platform
