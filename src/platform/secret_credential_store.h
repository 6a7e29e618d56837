// The credential store of a Linux desktop: the freedesktop secret service (GNOME Keyring,
// KWallet) through libsecret. One item per entry, in the default collection, under our own
// schema "com.ostrane.pennox.desktop" with the single attribute "entry" = the entry name.
#pragma once

#include "platform/credential_store.h"

namespace pennox::platform {

class SecretCredentialStore : public CredentialStore {
 protected:
  std::expected<std::optional<std::string>, std::string> read_entry(
      const std::string& entry) override;
  Described write_entry(const std::string& entry, std::string_view value) override;
  Described remove_entry(const std::string& entry) override;
};

}  // namespace pennox::platform
