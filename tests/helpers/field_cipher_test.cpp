/*
 * Exercises FieldCipher, which binds one user's key material and encrypts or decrypts many fields
 * with it. Its results are compared with encrypt_field and decrypt_field, since fields written by
 * one route have to be readable by the other. Further checks cover how absent and empty values are
 * treated, when a bad key is reported and how the key is fetched from the credential store.
 */
#include "helpers/field_cipher.h"

#include <gtest/gtest.h>

#include "helpers/credentials.h"
#include "helpers/crypto.h"
#include "platform/memory_credential_store.h"

namespace pennox::helpers {
namespace {

// Fixed material: deriving a key costs 100,000 rounds, too slow to repeat per test.
const std::string kKey =
    "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+"
    "P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5f";
const std::string kFormat = "Invalid encrypted data format, expected 'iv:data'";

// The writers differ on empties: encrypt makes a 65-character field of "", encrypt_non_empty
// returns "" as it is, and encrypt_optional keeps an absent value absent but encrypts a present
// empty one.
TEST(FieldCipherTest, WritePolicies) {
  FieldCipher c(kKey);
  std::string always = c.encrypt("").value();
  EXPECT_EQ(always.size(), 65u);
  EXPECT_EQ(decrypt_field(always, kKey).value(), "");
  EXPECT_EQ(c.encrypt_non_empty("").value(), "");
  EXPECT_EQ(decrypt_field(c.encrypt_non_empty("x").value(), kKey).value(), "x");
  EXPECT_EQ(c.encrypt_optional(std::nullopt).value(), std::nullopt);
  auto present_empty = c.encrypt_optional(std::string("")).value();
  ASSERT_TRUE(present_empty);
  EXPECT_EQ(decrypt_field(*present_empty, kKey).value(), "");
}

// An empty string is not a field, so decrypt and decrypt_optional report a format error for it.
// decrypt_or_empty turns absent and empty into "", and decrypt_non_empty_optional turns both into
// an absent value.
TEST(FieldCipherTest, ReadPolicies) {
  FieldCipher c(kKey);
  const std::string f = encrypt_field("text", kKey).value();
  using Opt = std::optional<std::string>;
  EXPECT_EQ(c.decrypt(f).value(), "text");
  EXPECT_EQ(c.decrypt("").error().message(), kFormat);

  EXPECT_EQ(c.decrypt_or_empty(std::nullopt).value(), "");
  EXPECT_EQ(c.decrypt_or_empty(std::string("")).value(), "");
  EXPECT_EQ(c.decrypt_or_empty(f).value(), "text");
  EXPECT_EQ(c.decrypt_or_empty(std::string("junk")).error().message(), kFormat);

  EXPECT_EQ(c.decrypt_optional(std::nullopt).value(), std::nullopt);
  EXPECT_EQ(c.decrypt_optional(Opt(f)).value(), Opt("text"));
  EXPECT_EQ(c.decrypt_optional(Opt("")).error().message(), kFormat);

  EXPECT_EQ(c.decrypt_non_empty_optional(std::nullopt).value(), std::nullopt);
  EXPECT_EQ(c.decrypt_non_empty_optional(Opt("")).value(), std::nullopt);
  EXPECT_EQ(c.decrypt_non_empty_optional(Opt(f)).value(), Opt("text"));
}

TEST(FieldCipherTest, ABadKeyFailsWhereThePerFieldHelpersWould) {
  // Every result must equal that of encrypt_field / decrypt_field with the same material.
  const std::string good = encrypt_field("text", kKey).value();
  for (const std::string& material : {std::string("short"), std::string("!!!!"), std::string("")}) {
    // Construction accepts unusable material, and the fault appears on use. The first two fields
    // below are malformed, so their own error must come before the key's; only the good field gets
    // far enough to show the key error.
    FieldCipher c(material);
    EXPECT_EQ(c.encrypt("x").error(), encrypt_field("x", material).error());
    for (const std::string& f : {std::string("no colon"), std::string("zz:00"), good}) {
      EXPECT_EQ(c.decrypt(f).error(), decrypt_field(f, material).error()) << material << " " << f;
    }
    // Empty stays empty without touching the key.
    EXPECT_EQ(c.decrypt_or_empty(std::string("")).value(), "");
    EXPECT_EQ(c.encrypt_non_empty("").value(), "");
  }
}

TEST(FieldCipherTest, ManyFieldsUnderOneBindingStayIndependent) {
  // The key schedule is reused between fields; each field must still start from its own IV.
  FieldCipher c(kKey);
  std::vector<std::pair<std::string, std::string>> written;
  // Steps of 7 give 29 lengths from 0 to 196 that take in every remainder modulo 16, with whole
  // blocks such as 112 included.
  for (size_t n = 0; n < 200; n += 7) {
    std::string clear(n, static_cast<char>('a' + n % 26));
    written.emplace_back(clear, c.encrypt(clear).value());
    ASSERT_EQ(c.decrypt(written.back().second).value(), clear);
  }
  // Reading everything again after the last write shows that no field depends on the call just
  // before it.
  for (const auto& [clear, f] : written) {
    EXPECT_EQ(c.decrypt(f).value(), clear);
    EXPECT_EQ(decrypt_field(f, kKey).value(), clear);
  }
  FieldCipher moved = std::move(c);
  EXPECT_EQ(moved.decrypt(written[3].second).value(), written[3].first);
}

TEST(FieldCipherTest, BindsToTheUsersStoredKey) {
  auto previous =
      platform::set_credential_store(std::make_unique<platform::MemoryCredentialStore>());
  // With no key stored, for_user itself fails with the credentials helper's error, so no cipher is
  // made.
  auto missing = FieldCipher::for_user("u1");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), AppError::keyring("No encryption key for user u1"));
  ASSERT_TRUE(store_user_encryption_key("u1", kKey));
  auto c = FieldCipher::for_user("u1");
  ASSERT_TRUE(c);
  EXPECT_EQ(decrypt_field(c->encrypt("hello").value(), kKey).value(), "hello");
  platform::set_credential_store(std::move(previous));
}

}  // namespace
}  // namespace pennox::helpers
