// The user's key material kept in memory: read from the store once, replaced when the store
// changes, forgotten at sign-out and when another user signs in, never mixed between users.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "helpers/credentials.h"
#include "helpers/crypto.h"
#include "helpers/encoding.h"
#include "helpers/field_cipher.h"
#include "platform/memory_credential_store.h"
#include "support/test_store.h"

namespace pennox::helpers {
namespace {

// A memory store that counts the reads reaching it.
class CountingStore : public platform::MemoryCredentialStore {
 public:
  std::atomic<int> reads{0};

 protected:
  std::expected<std::optional<std::string>, std::string> read_entry(
      const std::string& entry) override {
    ++reads;
    return MemoryCredentialStore::read_entry(entry);
  }
};

// Valid key materials without the slow derivation: 96 bytes, the last 32 the field key.
std::string material(uint8_t fill) {
  std::vector<uint8_t> bytes(kKeyMaterialSize, fill);
  return base64_encode(bytes);
}

class KeyCache : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = std::make_unique<CountingStore>();
    store = s.get();
    previous = platform::set_credential_store(std::move(s));
  }
  void TearDown() override {
    forget_user_keys();
    platform::set_credential_store(std::move(previous));
  }
  CountingStore* store = nullptr;
  std::unique_ptr<platform::CredentialStore> previous;
};

TEST_F(KeyCache, IsReadOnceAndReplacedWhenTheStoreChanges) {
  ASSERT_TRUE(store_user_encryption_key("u1", material(1)));
  std::string field = FieldCipher::for_user("u1")->encrypt("texte").value();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(FieldCipher::for_user("u1")->decrypt(field).value(), "texte");
  EXPECT_EQ(read_user_encryption_key("u1").value(), material(1));
  EXPECT_EQ(store->reads, 1);

  // A key stored later (db_initialize, an import) is the one used next.
  ASSERT_TRUE(store_user_encryption_key("u1", material(2)));
  EXPECT_EQ(read_user_encryption_key("u1").value(), material(2));
  EXPECT_FALSE(FieldCipher::for_user("u1")->decrypt(field));
  EXPECT_EQ(store->reads, 2);

  // A removed entry is missing at once.
  ASSERT_TRUE(platform::credential_store().remove(encryption_key_entry("u1")));
  EXPECT_EQ(FieldCipher::for_user("u1").error(), AppError::keyring("No encryption key for user u1"));
  EXPECT_FALSE(has_user_encryption_key("u1").value());
}

TEST_F(KeyCache, AnotherStoreIsAskedAgain) {
  ASSERT_TRUE(store_user_encryption_key("u1", material(1)));
  ASSERT_TRUE(read_user_encryption_key("u1"));
  auto other = std::make_unique<platform::MemoryCredentialStore>();
  ASSERT_TRUE(other->write(encryption_key_entry("u1"), material(3)));
  auto mine = platform::set_credential_store(std::move(other));
  EXPECT_EQ(read_user_encryption_key("u1").value(), material(3));
  platform::set_credential_store(std::move(mine));
  EXPECT_EQ(read_user_encryption_key("u1").value(), material(1));
}

TEST_F(KeyCache, ForgottenKeysAreReadAgain) {
  ASSERT_TRUE(store_user_encryption_key("u1", material(1)));
  ASSERT_TRUE(store_user_encryption_key("u2", material(2)));
  ASSERT_TRUE(read_user_encryption_key("u1"));
  ASSERT_TRUE(read_user_encryption_key("u2"));
  forget_user_key("u1");
  ASSERT_TRUE(read_user_encryption_key("u1"));
  ASSERT_TRUE(read_user_encryption_key("u2"));
  EXPECT_EQ(store->reads, 3);
  forget_user_keys();
  ASSERT_TRUE(read_user_encryption_key("u2"));
  EXPECT_EQ(store->reads, 4);
}

// Many authors at once, as the writing service runs them: each thread always gets its own
// author's key, whatever the others read or forget meanwhile.
TEST_F(KeyCache, ParallelAuthorsNeverGetEachOthersKey) {
  constexpr int kAuthors = 8;
  for (int a = 0; a < kAuthors; ++a)
    ASSERT_TRUE(store_user_encryption_key("a" + std::to_string(a), material(static_cast<uint8_t>(a + 1))));
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int a = 0; a < kAuthors; ++a) {
    threads.emplace_back([a, &wrong] {
      const std::string id = "a" + std::to_string(a);
      const std::string mine = material(static_cast<uint8_t>(a + 1));
      for (int i = 0; i < 300; ++i) {
        auto c = FieldCipher::for_user(id);
        if (!c || decrypt_field(c->encrypt("x").value(), mine).value_or("") != "x") ++wrong;
        if (i % 50 == 0) forget_user_key("a" + std::to_string((a + 1) % kAuthors));
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
}

// Through the commands: signing in as another user forgets the first one's key, signing out
// forgets every key; the next use reads the store again.
TEST(KeyCacheSession, SignOutAndAnotherUserForgetTheKey) {
  testing::TestStore t;
  auto counting = std::make_unique<CountingStore>();
  CountingStore* store = counting.get();
  platform::set_credential_store(std::move(counting));
  t.sign_in("u1");
  t.ok("create_book", R"({"data":{"title":"T","subTitle":"aube"}})");
  const int signed_in = store->reads;
  t.ok("get_books");
  t.ok("get_books");
  EXPECT_EQ(store->reads, signed_in);

  // Another user: the first one's key is no longer kept.
  t.sign_in("u2");
  int before = store->reads;
  ASSERT_TRUE(read_user_encryption_key("u1"));
  EXPECT_EQ(store->reads, before + 1);

  t.sign_in("u1");
  t.ok("get_books");
  before = store->reads;
  t.ok("remove_token");
  ASSERT_TRUE(read_user_encryption_key("u1"));
  EXPECT_EQ(store->reads, before + 1);
}

}  // namespace
}  // namespace pennox::helpers
