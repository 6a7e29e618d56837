#include "platform/secret_credential_store.h"

// The search by path, which tells locked items apart, is in the part libsecret calls unstable.
#define SECRET_API_SUBJECT_TO_CHANGE 1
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

}  // namespace

std::expected<std::optional<std::string>, std::string> SecretCredentialStore::read_entry(
    const std::string& entry) {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (!service) return std::unexpected(take_message(error));
  // Searched by path, locked and unlocked apart: a lookup that meets a locked item answers "no
  // such entry", and a locked keyring would read as a missing token or a missing key.
  GHashTable* attributes = secret_attributes_build(schema(), "entry", entry.c_str(), nullptr);
  gchar** unlocked = nullptr;
  gchar** locked = nullptr;
  gboolean searched = secret_service_search_for_dbus_paths_sync(
      service, schema(), attributes, nullptr, &unlocked, &locked, &error);
  g_hash_table_unref(attributes);
  std::string path;
  bool found = false;
  if (searched && unlocked && unlocked[0]) {
    path = unlocked[0];
    found = true;
  } else if (searched && locked && locked[0]) {
    found = true;
    // The system is asked to unlock it (the secret service shows its own prompt); a prompt
    // dismissed, or impossible (no display), leaves it locked.
    gchar** opened = nullptr;
    GError* unlock_error = nullptr;
    secret_service_unlock_dbus_paths_sync(service, const_cast<const gchar**>(locked), nullptr,
                                          &opened, &unlock_error);
    if (unlock_error) g_error_free(unlock_error);
    if (opened && opened[0]) path = opened[0];
    g_strfreev(opened);
  }
  g_strfreev(unlocked);
  g_strfreev(locked);
  if (!searched) {
    g_object_unref(service);
    return std::unexpected(take_message(error));
  }
  if (!found) {
    g_object_unref(service);
    return std::optional<std::string>{};
  }
  if (path.empty()) {
    g_object_unref(service);
    return std::unexpected(std::string(kLockedDescription));
  }
  SecretValue* value =
      secret_service_get_secret_for_dbus_path_sync(service, path.c_str(), nullptr, &error);
  g_object_unref(service);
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
