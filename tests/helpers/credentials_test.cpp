/*
 * Runs the keyring helpers for tokens, user encryption keys and PIN hashes against an in-memory
 * credential store. The fixture installs a new store before each test and puts the previous one
 * back afterwards, because the installed store is shared by the whole process. Tests go through
 * the helpers or reach into the store directly, for instance to make it fail, and compare exact
 * error texts.
 */
#include "helpers/credentials.h"

#include <gtest/gtest.h>

#include "platform/memory_credential_store.h"

namespace pennox::helpers {
namespace {

class CredentialsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = std::make_unique<platform::MemoryCredentialStore>();
    // Ownership passes to the platform on the next line, so the raw pointer is taken first; it
    // stays usable while that store is installed or held by a test.
    store_ = s.get();
    previous_ = platform::set_credential_store(std::move(s));
  }
  void TearDown() override { platform::set_credential_store(std::move(previous_)); }

  platform::MemoryCredentialStore* store_ = nullptr;
  std::unique_ptr<platform::CredentialStore> previous_;
};

TEST_F(CredentialsTest, TheEarlyTokenReadIsTakenOnceAndOnlyWhileTheStoreIsUnchanged) {
  ASSERT_TRUE(keyring_set(kTokenEntry, "tok"));
  read_token_early();
  EXPECT_EQ(read_token().value(), "tok");
  // Taken once: the next read asks the store, which a failure shows.
  store_->set_failure("down");
  EXPECT_FALSE(read_token());
  store_->set_failure(std::nullopt);

  // Written after the early read: the early read is not taken.
  read_token_early();
  ASSERT_TRUE(keyring_set(kTokenEntry, "newer"));
  EXPECT_EQ(read_token().value(), "newer");
  read_token_early();
  // Deleting must also discard the early read, which holds "newer" here; otherwise the read below
  // would still return a deleted token.
  ASSERT_TRUE(delete_token());
  EXPECT_EQ(read_token().value(), std::nullopt);

  // Read from a store no longer installed: not taken either.
  ASSERT_TRUE(keyring_set(kTokenEntry, "first"));
  read_token_early();
  auto first = platform::set_credential_store(std::make_unique<platform::MemoryCredentialStore>());
  // Writing through the store itself bypasses keyring_set, so the change of store alone has to
  // rule out the early read of "first".
  ASSERT_TRUE(platform::credential_store().write(kTokenEntry, "second"));
  EXPECT_EQ(read_token().value(), "second");
  platform::set_credential_store(std::move(first));
}

TEST_F(CredentialsTest, MissingUserKey) {
  EXPECT_EQ(keyring_get("encryption_key:u1").value(), std::nullopt);
  EXPECT_FALSE(has_user_encryption_key("u1").value());
  // The same absence is an empty value for keyring_get, a plain false for has_user_encryption_key
  // and an error here, which is_missing_encryption_key tells apart from other keyring errors.
  auto r = read_user_encryption_key("u1");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), AppError::keyring("No encryption key for user u1"));
  EXPECT_TRUE(is_missing_encryption_key(r.error()));
}

TEST_F(CredentialsTest, EntriesUseTheirFixedNames) {
  ASSERT_TRUE(store_user_encryption_key("u1", "material-1"));
  ASSERT_TRUE(store_pin_hash("u1", "$2b$10$digest"));
  ASSERT_TRUE(keyring_set(kTokenEntry, "tok"));
  EXPECT_EQ(keyring_get("encryption_key:u1").value(), "material-1");
  EXPECT_EQ(keyring_get("pin_hash:u1").value(), "$2b$10$digest");
  EXPECT_EQ(keyring_get("token").value(), "tok");
  EXPECT_EQ(read_user_encryption_key("u1").value(), "material-1");
  EXPECT_TRUE(has_user_encryption_key("u1").value());
  // Another user's entries are their own.
  EXPECT_FALSE(has_user_encryption_key("u2").value());
  EXPECT_EQ(keyring_get(pin_hash_entry("u2")).value(), std::nullopt);
}

TEST_F(CredentialsTest, RewritingReplacesAndDeletingTheTokenIsIdempotent) {
  ASSERT_TRUE(store_user_encryption_key("u1", "old"));
  ASSERT_TRUE(store_user_encryption_key("u1", "new"));
  EXPECT_EQ(read_user_encryption_key("u1").value(), "new");
  ASSERT_TRUE(keyring_set(kTokenEntry, "tok"));
  EXPECT_TRUE(delete_token());
  EXPECT_TRUE(delete_token());
  EXPECT_EQ(keyring_get(kTokenEntry).value(), std::nullopt);
}

TEST_F(CredentialsTest, AUserIdWithANulCannotReachAnotherUsersEntry) {
  ASSERT_TRUE(store_user_encryption_key("u1", "material-1"));
  // The explicit length keeps all four bytes: u, 1, NUL and x. A name cut at the NUL would become
  // encryption_key:u1 and hit the first user's key.
  const std::string sneaky("u1\0x", 4);
  EXPECT_EQ(read_user_encryption_key(sneaky).error(),
            AppError::keyring("Keyring entry error: entry name contains a NUL character"));
  EXPECT_FALSE(store_user_encryption_key(sneaky, "other"));
  EXPECT_EQ(read_user_encryption_key("u1").value(), "material-1");
}

TEST_F(CredentialsTest, StoreFailuresPassThroughUnchanged) {
  store_->set_failure("collection is locked");
  const auto read_error = AppError::keyring("Keyring read error: collection is locked");
  EXPECT_EQ(read_user_encryption_key("u1").error(), read_error);
  // A locked store must not pass for a missing key, since the key may still be there.
  EXPECT_FALSE(is_missing_encryption_key(read_error));
  EXPECT_EQ(has_user_encryption_key("u1").error(), read_error);
  EXPECT_EQ(keyring_get("token").error(), read_error);
  EXPECT_EQ(store_pin_hash("u1", "d").error(),
            AppError::keyring("Keyring write error: collection is locked"));
  EXPECT_EQ(delete_token().error(),
            AppError::keyring("Keyring delete error: collection is locked"));
}

}  // namespace
}  // namespace pennox::helpers
