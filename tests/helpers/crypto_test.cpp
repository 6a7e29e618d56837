/*
 * Pins down the encryption of text fields, the key material behind it and the hashing of names. A
 * field is the IV and the AES-256-CBC data, both in hex and joined by a colon. Its key is bytes 64
 * to 95 of the base64-decoded material; in generated material those are derived from the user id
 * and the 64 bytes before them. Fixed ciphertexts, keys and digests guard the format, while round
 * trips cover random IVs.
 */
#include "helpers/crypto.h"

#include <gtest/gtest.h>

#include <numeric>

#include "helpers/encoding.h"

namespace pennox::helpers {
namespace {

// Key material whose 96 bytes are 0, 1, ..., 95: the field key is 0x40..0x5f.
std::string counting_material(size_t n = 96, uint8_t first = 0) {
  std::vector<uint8_t> b(n);
  std::iota(b.begin(), b.end(), first);
  return base64_encode(b);
}

// Fields made with `openssl enc -aes-256-cbc` under that key and the IV 00..0f.
constexpr std::string_view kIv = "000102030405060708090a0b0c0d0e0f";
std::string field(std::string_view data_hex) {
  return std::string(kIv) + ":" + std::string(data_hex);
}

TEST(CryptoTest, DecryptsKnownFields) {
  const std::string key = counting_material();
  struct Case {
    std::string data, clear;
  };
  // The second text fills one 16-byte block exactly, so the padding adds a whole block and the
  // data grows to 64 digits.
  const std::vector<Case> cases = {
      {"90f10b5b458bb8e55e39e6c398e9d5d0", "Hello, World!"},
      {"a84e84361164c3db7f7ff69e4cbd751c60562e2d32a9eefe3a67d46998412d95", "0123456789abcdef"},
      {"daff74b32284df190a3d2ac428cbc6131f0645e0c2afb24140dc23947c1cc4c4",
       "\xC3\x89lodie \xC3\xA9"
       "crit \xE2\x98\x83"},
      {"90F10B5B458BB8E55E39E6C398E9D5D0", "Hello, World!"},  // upper-case digits read alike
  };
  for (const auto& c : cases) {
    auto r = decrypt_field(field(c.data), key);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(*r, c.clear);
  }
}

TEST(CryptoTest, EncryptionRoundTripsWithTheDocumentedShape) {
  const std::string key = counting_material();
  for (std::string clear :
       {std::string(""), std::string("0123456789abcdef"),
        std::string("\xC3\x89lodie \xF0\x9F\x93\x96 \xE2\x98\x83"), std::string(100000, 'x')}) {
    auto f = encrypt_field(clear, key);
    ASSERT_TRUE(f) << f.error().message();
    // 32 IV digits and the colon make 33, then each 16-byte block takes 32 digits. The +1 is there
    // because padding is added even to whole blocks: 16 bytes give 33 + 32 * 2 = 97, and empty
    // text gives 65.
    EXPECT_EQ(f->size(), 33 + 32 * (clear.size() / 16 + 1));
    EXPECT_EQ((*f)[32], ':');
    EXPECT_EQ(f->find_first_not_of("0123456789abcdef:"), std::string::npos);
    EXPECT_EQ(decrypt_field(*f, key).value(), clear);
  }
  EXPECT_EQ(encrypt_field("", key)->size(), 65u);
}

TEST(CryptoTest, TwoEncryptionsOfOneTextDifferInIvAndData) {
  const std::string key = counting_material();
  std::string a = encrypt_field("same text", key).value();
  std::string b = encrypt_field("same text", key).value();
  // Equal texts must not yield equal fields. Under CBC a different IV changes the first block and,
  // through chaining, the blocks after it.
  EXPECT_NE(a.substr(0, 32), b.substr(0, 32));
  EXPECT_NE(a.substr(33), b.substr(33));
}

TEST(CryptoTest, DecryptionFailuresInTheirOrder) {
  const std::string key = counting_material();
  const std::string bad_key = "not base64!";
  // Thirty digits are valid hex for 15 bytes, one short of an IV, so the hex check passes and the
  // length check has to catch it.
  const std::string iv15 = std::string(kIv.substr(0, 30));
  struct Case {
    std::string field, key, want;
  };
  // Rows with two faults fix the order of the checks: the data "abc" with bad_key reports the hex,
  // iv15 with bad_key reports the base64, and iv15 with 95 bytes of material reports the short
  // key. The IV length shows only once the key is good.
  const std::vector<Case> cases = {
      {"", key, "Invalid encrypted data format, expected 'iv:data'"},
      {"no colon", key, "Invalid encrypted data format, expected 'iv:data'"},
      {"a:b:c", key, "Invalid encrypted data format, expected 'iv:data'"},
      {"0:00", key, "Invalid IV hex: Odd number of digits"},
      {"z0:00", key, "Invalid IV hex: Invalid character 'z' at position 0"},
      {field("0g"), key, "Invalid encrypted hex: Invalid character 'g' at position 1"},
      {field("abc"), bad_key, "Invalid encrypted hex: Odd number of digits"},  // before the key
      {iv15 + ":90f10b5b458bb8e55e39e6c398e9d5d0", bad_key,
       "Invalid base64 key: Invalid symbol 32, offset 3."},  // the key before the IV length
      {iv15 + ":90f10b5b458bb8e55e39e6c398e9d5d0", counting_material(95), "Stored key too short"},
      {iv15 + ":90f10b5b458bb8e55e39e6c398e9d5d0", key, "Invalid IV length"},
      {field(""), key, "Decryption failed: Unpad Error"},
      {field("90f10b5b458bb8e55e39e6c398e9d5"), key, "Decryption failed: Unpad Error"},  // 15 bytes
      {field("70a537f3d896f2814fd1059c2aa12dc2"), key, "Decryption failed: Unpad Error"},  // pad 0
      {field("763e40cbbd7fdfac4e44765613cf3cbf"), key, "Decryption failed: Unpad Error"},  // 3,2
      {field("e4fa0c76f7232249d07d3d4315767244"), key,
       "Invalid UTF-8 after decryption: invalid utf-8 sequence of 1 bytes from index 2"},
  };
  for (const auto& c : cases) {
    auto r = decrypt_field(c.field, c.key);
    ASSERT_FALSE(r) << c.field;
    EXPECT_EQ(r.error(), AppError::encryption(c.want)) << c.field;
  }
}

TEST(CryptoTest, AnotherUsersKeyDoesNotGiveTheText) {
  const std::string mine = generate_user_key("alice");
  const std::string theirs = generate_user_key("bob");
  int unpad_errors = 0;
  // Both keys are random, so single outcomes vary: wrong padding, bad UTF-8 or, rarely, some other
  // text. Requiring 15 padding errors in twenty tries leaves room for chance, and a success only
  // has to differ from the plaintext.
  for (int i = 0; i < 20; ++i) {
    std::string f = encrypt_field("a secret line of the chapter", mine).value();
    auto r = decrypt_field(f, theirs);
    if (!r && r.error().message() == "Decryption failed: Unpad Error") ++unpad_errors;
    if (r) {
      EXPECT_NE(*r, "a secret line of the chapter");
    }
  }
  EXPECT_GE(unpad_errors, 15);  // a wrong key passes the padding check about once in 256
}

TEST(CryptoTest, KeyMaterialDecoding) {
  EXPECT_EQ(decode_field_key(counting_material(95)).error(),
            AppError::encryption("Stored key too short"));
  EXPECT_EQ(decode_field_key("").error(), AppError::encryption("Stored key too short"));
  EXPECT_EQ(decode_field_key("AAAA=").error(),
            AppError::encryption("Invalid base64 key: Invalid symbol 61, offset 4."));
  // Material of 96 bytes is 128 symbols without padding. Cutting it to 126 leaves two symbols in
  // the last group, which needs two '=' and gets one.
  EXPECT_EQ(decode_field_key(counting_material().substr(0, 126) + "=").error(),
            AppError::encryption("Invalid base64 key: Invalid padding"));
  // 100 bytes are accepted and bytes 64..95 are the key.
  auto long_key = decode_field_key(counting_material(100));
  ASSERT_TRUE(long_key);
  EXPECT_EQ(hex_encode(long_key->bytes()),
            "404142434445464748494a4b4c4d4e4f505152535455565758595a5b5c5d5e5f");
  auto f = encrypt_field("via the long material", counting_material(100)).value();
  EXPECT_EQ(decrypt_field(f, counting_material()).value(), "via the long material");
}

TEST(CryptoTest, GeneratedKeyMaterial) {
  const std::string a = generate_user_key("user-1");
  const std::string b = generate_user_key("user-1");
  ASSERT_EQ(a.size(), 128u);
  EXPECT_EQ(a.find('='), std::string::npos);
  EXPECT_NE(a, b);
  // The field key is PBKDF2 of the user id and the material's own salt.
  auto bytes = base64_decode(a).value();
  ASSERT_EQ(bytes.size(), 96u);
  // The first 64 bytes are the salt. Deriving again from them must give the last 32, and another
  // user id must not.
  FieldKey derived = derive_field_key("user-1", std::span<const uint8_t, 64>(bytes.data(), 64));
  EXPECT_EQ(derived, decode_field_key(a).value());
  EXPECT_NE(derive_field_key("user-2", std::span<const uint8_t, 64>(bytes.data(), 64)), derived);
}

TEST(CryptoTest, KeyDerivationMatchesPbkdf2HmacSha512) {
  std::vector<uint8_t> salt(64);
  std::iota(salt.begin(), salt.end(), 0);
  // A fixed result is needed because the test on generated material relies on the same derivation
  // for both sides of its comparison, and so would not notice a change of rounds or hash.
  FieldKey k = derive_field_key("user-1", std::span<const uint8_t, 64>(salt.data(), 64));
  EXPECT_EQ(hex_encode(k.bytes()),
            "9eb94f7ae0645721d4911908b86a052ab3aa24df4dda09728ac83e54e8a7a057");
}

TEST(CryptoTest, NameDigests) {
  const std::string empty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  struct Case {
    std::string name, want;
  };
  const std::vector<Case> cases = {
      {"  \xC3\x89lodie\xE3\x80\x80",
       "36bac2631d17463d569eaf1b869e7bf8d40e4636fd8b2b778ee93f504baf6691"},
      {"\xC3\xA9lodie", "36bac2631d17463d569eaf1b869e7bf8d40e4636fd8b2b778ee93f504baf6691"},
      // ΟΔΟΣ ΣΟΦΟΣ -> οδος σοφος: a capital sigma ending a word becomes the final sigma.
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 \xCE\xA3\xCE\x9F\xCE\xA6\xCE\x9F\xCE\xA3",
       "bb27bd2327e9e2f6f451e7adf840988c56e63425e97d1f412eb73802324e7a8a"},
      {"", empty},
      {" \t\n\xC2\xA0\xE3\x80\x80 ", empty},
  };
  for (const auto& c : cases) EXPECT_EQ(hash_name(c.name), c.want) << c.name;
  // Case and outer whitespace do not count, but inner spaces do: one space differs from none and
  // from two.
  EXPECT_EQ(hash_name("  Alice  "), hash_name("alice"));
  EXPECT_NE(hash_name("Jean Luc"), hash_name("JeanLuc"));
  EXPECT_NE(hash_name("Jean Luc"), hash_name("Jean  Luc"));
}

}  // namespace
}  // namespace pennox::helpers
