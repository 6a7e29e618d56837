/*
 * Runs one set of checks against both an in-memory and a secret service credential store, then
 * tests injected failures, the process-wide store and the user key helpers. The fixture picks the
 * store from the test parameter, and its tests take the names they expect to store from entry(),
 * so that TearDown can remove them. Tests that need the secret service first ask the session bus
 * for it and are skipped with the reason when it is absent.
 */
#include "platform/credential_store.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "helpers/credentials.h"
#include "helpers/ids.h"
#include "platform/memory_credential_store.h"
#include "platform/secret_credential_store.h"

namespace pennox::platform {
namespace {

// Whether a secret service answers on the session bus. Without a bus address GLib would try to
// autolaunch one, so that case is answered without asking.
std::optional<std::string> secret_service_missing() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address == nullptr || *address == '\0') {
    return "no session bus (run the tests inside scripts/with-test-keyring)";
  }
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::string why = error->message;
    g_error_free(error);
    return "session bus unreachable: " + why;
  }
  // NameHasOwner only asks the bus daemon and does not start the service, so one that is installed
  // but not running counts as missing. The wait is capped at 5000 ms, and the call consumes the
  // floating argument variant.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  // The reply does not depend on the connection, so our reference is dropped here, before the
  // error branch can return.
  g_object_unref(bus);
  if (!reply) {
    std::string why = error->message;
    g_error_free(error);
    return "session bus unreachable: " + why;
  }
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  if (!owned) return "no secret service on the session bus";
  // An empty result means the service is there; callers skip on a value and go on without one.
  return std::nullopt;
}

// The behaviour every store shares, run against each implementation.
class CredentialStoreContract : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "secret") {
      // GTEST_SKIP returns from SetUp, leaving store_ null. TearDown still runs after a skip,
      // hence its null check.
      if (auto why = secret_service_missing()) GTEST_SKIP() << *why;
      store_ = std::make_unique<SecretCredentialStore>();
    } else {
      store_ = std::make_unique<MemoryCredentialStore>();
    }
    // Entry names of this run only, so parallel runs against one keyring never meet.
    prefix_ = "test-" + helpers::new_uuid() + ":";
  }
  void TearDown() override {
    for (const auto& e : used_) {
      if (store_) (void)store_->remove(e);
    }
  }
  std::string entry(std::string_view name) {
    // The name is recorded before the test writes it, so the entry is removed even when an
    // assertion ends the test early.
    used_.push_back(prefix_ + std::string(name));
    return used_.back();
  }

  std::unique_ptr<CredentialStore> store_;
  std::string prefix_;
  std::vector<std::string> used_;
};

TEST_P(CredentialStoreContract, NeverWrittenEntryReadsAsNone) {
  auto r = store_->read(entry("never"));
  // The outer result says whether the read worked, the inner optional whether the entry exists, so
  // absence is not an error.
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_FALSE(r->has_value());
}

TEST_P(CredentialStoreContract, SecondWriteReplacesTheFirst) {
  auto name = entry("token");
  ASSERT_TRUE(store_->write(name, "first"));
  ASSERT_TRUE(store_->write(name, "second"));
  EXPECT_EQ(store_->read(name).value(), "second");
}

TEST_P(CredentialStoreContract, ValuesComeBackByteForByte) {
  // The explicit length 8 keeps the bytes after the NUL (4 + 1 + 3); built from the bare literal,
  // the string would end after "with".
  const std::vector<std::string> values = {
      "", "plain", std::string("with\0nul", 8), "emoji \xF0\x9F\x93\x96 beyond the BMP",
      std::string(1281, 'x')};  // longer than the Windows limit, which is not emulated
  for (size_t i = 0; i < values.size(); ++i) {
    auto name = entry("value-" + std::to_string(i));
    ASSERT_TRUE(store_->write(name, values[i])) << i;
    auto back = store_->read(name);
    ASSERT_TRUE(back) << back.error().message();
    // The fallback text tells a missing entry from a stored empty string, which is the case at i =
    // 0.
    EXPECT_EQ(back->value_or("<none>"), values[i]) << i;
  }
}

TEST_P(CredentialStoreContract, RemovingTwiceSucceedsBothTimes) {
  auto name = entry("token");
  ASSERT_TRUE(store_->write(name, "t"));
  EXPECT_TRUE(store_->remove(name));
  EXPECT_TRUE(store_->remove(name));
  EXPECT_FALSE(store_->read(name).value().has_value());
}

TEST_P(CredentialStoreContract, EntriesWithDifferentNamesDoNotMeet) {
  auto a = entry("encryption_key:user-a");
  auto b = entry("encryption_key:user-b");
  ASSERT_TRUE(store_->write(a, "key a"));
  ASSERT_TRUE(store_->write(b, "key b"));
  EXPECT_EQ(store_->read(a).value(), "key a");
  EXPECT_EQ(store_->read(b).value(), "key b");
  ASSERT_TRUE(store_->remove(a));
  EXPECT_EQ(store_->read(b).value(), "key b");
}

TEST_P(CredentialStoreContract, NamesThatWouldAddressAnotherEntryAreRefused) {
  struct Case {
    std::string name;
    std::string why;
  };
  // Length 18 is 15 for "encryption_key:" plus a, NUL and b. Cut at the NUL, the name would turn
  // into encryption_key:a, a different valid entry.
  const std::vector<Case> cases = {
      {std::string("encryption_key:a\0b", 18),
       "Keyring entry error: entry name contains a NUL character"},
      {"encryption_key:\xFF", "Keyring entry error: entry name is not valid UTF-8"},
  };
  for (const auto& c : cases) {
    auto r = store_->read(c.name);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), AppError::keyring(c.why));
    EXPECT_EQ(store_->write(c.name, "v").error(), AppError::keyring(c.why));
    EXPECT_EQ(store_->remove(c.name).error(), AppError::keyring(c.why));
  }
}

// The parameter both selects the store in SetUp and becomes the test name's suffix, so it must
// stay a valid test name.
INSTANTIATE_TEST_SUITE_P(Stores, CredentialStoreContract, ::testing::Values("memory", "secret"),
                         [](const auto& info) { return info.param; });

TEST(MemoryCredentialStoreTest, FailuresCarryTheOperationsPrefix) {
  MemoryCredentialStore store;
  // One call makes all three operations below fail, and the read reports the failure rather than
  // an absent entry.
  store.set_failure("the keyring is locked");
  EXPECT_EQ(store.read("token").error(),
            AppError::keyring("Keyring read error: the keyring is locked"));
  EXPECT_EQ(store.write("token", "secret-value").error(),
            AppError::keyring("Keyring write error: the keyring is locked"));
  EXPECT_EQ(store.remove("token").error(),
            AppError::keyring("Keyring delete error: the keyring is locked"));
}

TEST(CredentialStoreAccessTest, AnInstalledStoreServesTheProcessUntilRemoved) {
  // The raw pointer is kept only to compare identity; ownership moves into the process-wide slot
  // and comes back through the second call, which also reinstates the earlier store.
  auto* mine = new MemoryCredentialStore;
  auto before = set_credential_store(std::unique_ptr<CredentialStore>(mine));
  EXPECT_EQ(&credential_store(), mine);
  auto back = set_credential_store(std::move(before));
  EXPECT_EQ(back.get(), mine);
}

// The helpers over the system store, end to end: what the application and ostrane-ipc use.
TEST(SecretCredentialStoreTest, UserKeyHelpersWorkOnTheSystemStore) {
  if (auto why = secret_service_missing()) GTEST_SKIP() << *why;
  auto previous = set_credential_store(nullptr);
  const std::string user = "test-" + helpers::new_uuid();
  // The store reports an absent entry as success without a value; the helper turns that into an
  // error naming the user. The fresh id ensures no key exists yet.
  auto missing = helpers::read_user_encryption_key(user);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), AppError::keyring("No encryption key for user " + user));
  ASSERT_TRUE(helpers::store_user_encryption_key(user, "material"));
  EXPECT_EQ(helpers::read_user_encryption_key(user).value(), "material");
  EXPECT_TRUE(helpers::has_user_encryption_key(user).value());
  (void)credential_store().remove(helpers::encryption_key_entry(user));
  set_credential_store(std::move(previous));
}

}  // namespace
}  // namespace pennox::platform
