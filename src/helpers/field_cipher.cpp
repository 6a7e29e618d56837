#include "helpers/field_cipher.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "helpers/credentials.h"
#include "helpers/crypto.h"
#include "helpers/encoding.h"
#include "platform/random.h"

namespace pennox::helpers {

namespace {

constexpr size_t kBlock = 16;
constexpr size_t kChunk = 4096;  // ciphertext is hex-encoded chunk by chunk while in cache

std::string openssl_error() {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "cipher failure";
  char buf[256];
  ERR_error_string_n(code, buf, sizeof buf);
  return buf;
}

AppError encryption_failed() { return AppError::encryption("Encryption failed: " + openssl_error()); }
AppError decryption_failed(std::string why) { return AppError::encryption("Decryption failed: " + why); }

const uint8_t* bytes_of(std::string_view s) { return reinterpret_cast<const uint8_t*>(s.data()); }

}  // namespace

struct FieldCipher::Engine {
  Result<FieldKey> key;
  EVP_CIPHER_CTX* enc = nullptr;
  // Decryption runs CBC by hand over AES-ECB: one context for every field, never restarted.
  EVP_CIPHER_CTX* ecb_dec = nullptr;
  std::vector<uint8_t> ciphertext;  // the field being decrypted, kept for the chaining
  std::vector<uint8_t> padded;      // its clear text before the padding goes

  explicit Engine(Result<FieldKey> k) : key(std::move(k)) {}
  ~Engine() {
    EVP_CIPHER_CTX_free(enc);
    EVP_CIPHER_CTX_free(ecb_dec);
  }

  bool start_ecb_decryption() {
    if (ecb_dec) return true;
    if ((ecb_dec = EVP_CIPHER_CTX_new()) == nullptr) return false;
    return EVP_CipherInit_ex(ecb_dec, EVP_aes_256_ecb(), nullptr, key->bytes().data(), nullptr, 0) == 1 &&
           EVP_CIPHER_CTX_set_padding(ecb_dec, 0) == 1;
  }

  // Starts a message under `iv`; the key schedule is made on the first use only. Padding is ours.
  bool start(EVP_CIPHER_CTX*& ctx, bool encrypting, const uint8_t* iv) {
    bool fresh = ctx == nullptr;
    if (fresh && (ctx = EVP_CIPHER_CTX_new()) == nullptr) return false;
    int ok = fresh ? EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key->bytes().data(), iv, encrypting)
                   : EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, iv, encrypting);
    // The padding switch outlives a restart under a new IV: set it once.
    return ok == 1 && (!fresh || EVP_CIPHER_CTX_set_padding(ctx, 0) == 1);
  }

  // Whole blocks, in place or not; lengths stay within int.
  static bool update(EVP_CIPHER_CTX* ctx, uint8_t* out, const uint8_t* in, size_t n) {
    while (n > 0) {
      size_t step = std::min<size_t>(n, size_t{1} << 20);
      int written = 0;
      if (EVP_CipherUpdate(ctx, out, &written, in, static_cast<int>(step)) != 1 ||
          written != static_cast<int>(step)) {
        return false;
      }
      out += step;
      in += step;
      n -= step;
    }
    return true;
  }
};

FieldCipher::FieldCipher(std::string_view key_material)
    : engine_(std::make_unique<Engine>(decode_field_key(key_material))) {}

FieldCipher::FieldCipher(std::unique_ptr<Engine> engine) : engine_(std::move(engine)) {}

Result<FieldCipher> FieldCipher::for_user(std::string_view user_id) {
  // The kept key is already decoded: binding costs no store read and no base64.
  auto kept = TRY(user_key(user_id));
  return FieldCipher(std::make_unique<Engine>(kept->field_key));
}

FieldCipher::FieldCipher(FieldCipher&&) noexcept = default;
FieldCipher& FieldCipher::operator=(FieldCipher&&) noexcept = default;
FieldCipher::~FieldCipher() = default;

Result<std::string> FieldCipher::encrypt(std::string_view clear_text) const {
  Engine& e = *engine_;
  if (!e.key) return fail(e.key.error());
  auto iv = platform::random_bytes<kBlock>();
  if (!e.start(e.enc, true, iv.data())) return fail(encryption_failed());

  const size_t whole = clear_text.size() / kBlock * kBlock;
  const size_t cipher_size = whole + kBlock;
  std::string out;
  out.reserve(2 * kBlock + 1 + 2 * cipher_size);
  hex_encode_append(out, iv);
  out.push_back(':');

  std::array<uint8_t, kChunk> buf;
  for (size_t done = 0; done < whole; done += kChunk) {
    size_t n = std::min(kChunk, whole - done);
    if (!Engine::update(e.enc, buf.data(), bytes_of(clear_text) + done, n)) return fail(encryption_failed());
    hex_encode_append(out, std::span<const uint8_t>(buf.data(), n));
  }
  // PKCS#7: 1 to 16 bytes, each holding the pad length; a whole block when the text fills its last.
  std::array<uint8_t, kBlock> last;
  const size_t rest = clear_text.size() - whole;
  std::copy_n(bytes_of(clear_text) + whole, rest, last.begin());
  std::fill(last.begin() + static_cast<ptrdiff_t>(rest), last.end(), static_cast<uint8_t>(kBlock - rest));
  if (!Engine::update(e.enc, buf.data(), last.data(), kBlock)) return fail(encryption_failed());
  hex_encode_append(out, std::span<const uint8_t>(buf.data(), kBlock));
  return out;
}

Result<std::string> FieldCipher::decrypt(std::string_view field) const {
  std::string clear;
  TRY(decrypt_into(field, clear));
  return clear;
}

Status FieldCipher::decrypt_or_empty_into(std::optional<std::string_view> field,
                                          std::string& out) const {
  if (!field || field->empty()) {
    out.clear();
    return {};
  }
  return decrypt_into(*field, out);
}

Status FieldCipher::decrypt_into(std::string_view field, std::string& out) const {
  out.clear();
  Engine& e = *engine_;
  size_t colon = field.find(':');
  if (colon == std::string_view::npos || field.find(':', colon + 1) != std::string_view::npos) {
    return fail(AppError::encryption("Invalid encrypted data format, expected 'iv:data'"));
  }
  std::string_view iv_hex = field.substr(0, colon);
  std::string_view data_hex = field.substr(colon + 1);

  // Any length is decoded (a bad digit is reported before a bad length); 16 bytes need no heap.
  std::array<uint8_t, kBlock> iv_bytes;
  std::vector<uint8_t> long_iv;
  const size_t iv_size = iv_hex.size() / 2;
  uint8_t* iv = iv_bytes.data();
  if (iv_size > kBlock) {
    long_iv.resize(iv_size);
    iv = long_iv.data();
  }
  if (auto r = hex_decode_into(iv_hex, iv); !r) {
    return fail(AppError::encryption("Invalid IV hex: " + r.error()));
  }
  std::vector<uint8_t>& in = e.ciphertext;
  in.resize(data_hex.size() / 2);
  if (auto r = hex_decode_into(data_hex, in.data()); !r) {
    return fail(AppError::encryption("Invalid encrypted hex: " + r.error()));
  }
  if (!e.key) return fail(e.key.error());
  if (iv_size != kBlock) return fail(AppError::encryption("Invalid IV length"));
  if (in.empty() || in.size() % kBlock != 0) return fail(decryption_failed("Unpad Error"));

  // Decrypted into the engine's buffer, so the answer is made once at its final size (a short
  // text then needs no allocation at all).
  e.padded.resize(in.size());
  uint8_t* data = e.padded.data();
  if (!e.start_ecb_decryption() || !Engine::update(e.ecb_dec, data, in.data(), in.size())) {
    return fail(decryption_failed(openssl_error()));
  }
  // CBC: each block is XORed with the ciphertext block before it, the first with the IV.
  auto xor_block = [](uint8_t* out, const uint8_t* with) {
    uint64_t a[2], b[2];
    std::memcpy(a, out, kBlock);
    std::memcpy(b, with, kBlock);
    a[0] ^= b[0];
    a[1] ^= b[1];
    std::memcpy(out, a, kBlock);
  };
  xor_block(data, iv);
  for (size_t i = kBlock; i < in.size(); i += kBlock) xor_block(data + i, in.data() + i - kBlock);
  const size_t n = in.size();
  const size_t pad = data[n - 1];
  if (pad < 1 || pad > kBlock || !std::all_of(data + n - pad, data + n, [pad](uint8_t b) { return b == pad; })) {
    return fail(decryption_failed("Unpad Error"));
  }
  std::string_view clear(reinterpret_cast<const char*>(data), n - pad);
  if (auto why = utf8_error(clear)) {
    return fail(AppError::encryption("Invalid UTF-8 after decryption: " + *why));
  }
  out.assign(clear);
  return {};
}

Result<std::string> FieldCipher::encrypt_non_empty(std::string_view clear_text) const {
  if (clear_text.empty()) return std::string();
  return encrypt(clear_text);
}

Result<std::optional<std::string>> FieldCipher::encrypt_optional(
    std::optional<std::string_view> clear_text) const {
  if (!clear_text) return std::optional<std::string>();
  return std::optional<std::string>(TRY(encrypt(*clear_text)));
}

Result<std::optional<std::string>> FieldCipher::encrypt_non_empty_optional(
    std::string_view clear_text) const {
  if (clear_text.empty()) return std::optional<std::string>();
  return std::optional<std::string>(TRY(encrypt(clear_text)));
}

Result<std::string> FieldCipher::decrypt_or_empty(std::optional<std::string_view> field) const {
  if (!field || field->empty()) return std::string();
  return decrypt(*field);
}

Result<std::optional<std::string>> FieldCipher::decrypt_optional(std::optional<std::string_view> field) const {
  if (!field) return std::optional<std::string>();
  return std::optional<std::string>(TRY(decrypt(*field)));
}

Result<std::optional<std::string>> FieldCipher::decrypt_non_empty_optional(
    std::optional<std::string_view> field) const {
  if (!field || field->empty()) return std::optional<std::string>();
  return std::optional<std::string>(TRY(decrypt(*field)));
}

}  // namespace pennox::helpers
