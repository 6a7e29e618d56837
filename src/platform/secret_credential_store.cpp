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

// The GError's own text (it never holds the secret), freed here.
std::string take_message(GError* error) {
  std::string out = error && error->message ? error->message : "unknown secret service failure";
  if (error) g_error_free(error);
  return out;
}

}  // namespace

std::expected<std::optional<std::string>, std::string> SecretCredentialStore::read_entry(
    const std::string& entry) {
  GError* error = nullptr;
  SecretValue* value = secret_password_lookup_binary_sync(schema(), nullptr, &error, "entry",
                                                          entry.c_str(), nullptr);
  if (error) {
    if (value) secret_value_unref(value);
    return std::unexpected(take_message(error));
  }
  if (!value) return std::optional<std::string>{};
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
